// Text helpers of the log processing hot path: ASCII case-insensitive compare
// and search, the leading-number reads of log columns and definition values,
// and the six-decimal fixed rendering of stored numbers. All work on
// std::string_view, allocate nothing (except the appending formatter) and are
// locale-independent. Re-entrant; no function fails or throws.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tallowmere::logproc {

// ASCII upper-casing (a-z only), as the "C" locale does.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when a and b hold the same bytes. Inline and without a library call:
// group keys and compared columns are short, and this runs for every record.
inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  auto load8 = [](const char* at) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    return v;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (load8(p + i) != load8(q + i)) return false;
    }
    return load8(p + n - 8) == load8(q + n - 8);  // the last 8 bytes, overlapping
  }
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// True when a and b are equal comparing ASCII letters ignoring case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// True when text starts with prefix, ignoring ASCII letter case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// True when pattern occurs in text ignoring ASCII letter case. An empty
// pattern never occurs.
bool ContainsNoCase(std::string_view text, std::string_view pattern);

// The leading decimal number of a column: optional white space, an optional
// sign, digits with an optional decimal point, an optional exponent. Reading
// stops at the first character that does not fit; no number reads as 0.
double LeadingNumber(std::string_view text);

// LeadingNumber, with the common case of a column of 1 to 15 digits and
// nothing else (byte counts, times, status codes) read inline.
inline double ColumnNumber(std::string_view text) {
  if (!text.empty() && text.size() <= 15) {
    uint64_t whole = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
      if (digit > 9) break;
      whole = whole * 10 + digit;
    }
    if (i == text.size()) return static_cast<double>(whole);
  }
  return LeadingNumber(text);
}

// The leading decimal integer of a definition value: optional white space, an
// optional sign, digits; stops at the first non-digit; no digits reads as 0.
// Values outside the 32-bit range saturate at its ends.
int32_t LeadingInteger(std::string_view text);

// Appends value as C's "%f" renders it (fixed point, six decimals).
void AppendFixed6(std::string& out, double value);

}  // namespace tallowmere::logproc
