#include "statslog/logproc/text_util.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallowmere::logproc {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || text.size() < pattern.size()) return false;
  const char upper = UpperAscii(pattern[0]);
  const char lower = (upper >= 'A' && upper <= 'Z') ? static_cast<char>(upper + 32) : upper;
  const std::string_view rest = pattern.substr(1);
  const size_t candidates = text.size() - pattern.size() + 1;  // positions where the pattern may start
  auto matchesAt = [&](size_t i) { return EqualsNoCase(text.substr(i + 1, rest.size()), rest); };
  size_t i = 0;
#if defined(__SSE2__)
  // Log columns such as queries and user agents are long: look for the
  // pattern's first letter 16 positions at a time.
  const __m128i wantedUpper = _mm_set1_epi8(upper);
  const __m128i wantedLower = _mm_set1_epi8(lower);
  for (; i + 16 <= candidates; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, wantedUpper), _mm_cmpeq_epi8(chunk, wantedLower))));
    while (mask != 0) {
      if (matchesAt(i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
      mask &= mask - 1;
    }
  }
#endif
  for (; i < candidates; ++i) {
    const char c = text[i];
    if ((c == upper || c == lower) && matchesAt(i)) return true;
  }
  return false;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  // Fast path: a plain run of digits, the common case of byte counts.
  uint64_t whole = 0;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) {
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    ++i;
    ++digits;
  }
  const bool more = i < n && (text[i] == '.' || text[i] == 'e' || text[i] == 'E');
  if (!more && digits <= 15) {
    const double v = static_cast<double>(whole);
    return negative ? -v : v;
  }
  // General form: digits, optional fraction, optional exponent with digits.
  size_t end = i;
  size_t fractionDigits = 0;
  if (end < n && text[end] == '.') {
    size_t j = end + 1;
    while (j < n && IsDigit(text[j])) ++j;
    fractionDigits = j - end - 1;
    if (digits + fractionDigits > 0) end = j;
  }
  if (digits + fractionDigits == 0) return 0.0;
  if (end < n && (text[end] == 'e' || text[end] == 'E')) {
    size_t j = end + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t expStart = j;
    while (j < n && IsDigit(text[j])) ++j;
    if (j > expStart) end = j;
  }
  double value = 0.0;
  const auto result = std::from_chars(text.data() + start, text.data() + end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: from_chars leaves value untouched. Decide by the
    // exponent's sign whether the number is huge or tiny.
    const std::string_view rest = text.substr(start, end - start);
    const size_t e = rest.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < rest.size() && rest[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

int32_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (i < n && IsDigit(text[i])) {
    if (value <= kLimit) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void AppendFixed6(std::string& out, double value) {
  // Counts and byte sums are whole numbers: their digits and ".000000" are
  // what "%f" gives, without the general conversion. (-0.0 takes the general
  // path, which keeps its sign.)
  if (value > -9007199254740992.0 && value < 9007199254740992.0 && value != 0.0 &&
      value == static_cast<double>(static_cast<int64_t>(value))) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value));
    out.append(digits, result.ptr);
    out.append(".000000");
    return;
  }
  if (value == 0.0 && !std::signbit(value)) {
    out.append("0.000000");
    return;
  }
  // The largest double in fixed notation has 309 integer digits.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

}  // namespace tallowmere::logproc
