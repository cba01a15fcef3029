#include "statslog/logproc/log_line.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {

LineClass ClassifyLine(std::string_view text, bool tab) {
  if (text.empty()) return LineClass::kBlank;
  const char first = text[0];
  if (first == ' ' || first == '\t') {
    if (text.find_first_not_of(" \t") == std::string_view::npos) return LineClass::kBlank;
  }
  if (first == '#') {
    if (!tab && StartsWithNoCase(text, "#Fields: ")) return LineClass::kHeader;
    return LineClass::kDirective;
  }
  if (!tab) return LineClass::kRecord;
  return (first >= '0' && first <= '9') ? LineClass::kRecord : LineClass::kHeader;
}

namespace {

// Just past the quoted string that begins with the '"' at `open`: past the
// next '"' that is followed by the delimiter or by the end of the text.
// Without such a quote, the '"' is an ordinary character and the scan goes
// on right after it.
const char* PastQuoted(const char* open, const char* end, char delimiter) {
  for (const char* q = open + 1; q < end; ++q) {
    if (*q == '"' && (q + 1 == end || q[1] == delimiter)) return q + 1;
  }
  return open + 1;
}

// Splits the text [text, end) (no line end in it) into at most `count`
// columns; returns how many were written. kQuotes: the W3C quoting rule.
template <bool kQuotes>
size_t SplitText(const char* text, const char* end, char delimiter, size_t count, std::string_view* out) {
  if (count == 0 || text == end) return 0;
  size_t found = 0;
  const char* start = text;  // first byte of the current column
  const char* p = text;      // first byte not yet examined
  if (kQuotes && *p == '"') p = PastQuoted(p, end, delimiter);
#if defined(__SSE2__)
  // Records are split on the hot path: 16 bytes are tested at once and the
  // delimiters among them walked, rather than one library call per column.
  const __m128i wanted = _mm_set1_epi8(delimiter);
  while (end - p >= 16) {
    const char* chunk = p;
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk)), wanted)));
    p += 16;
    while (mask != 0) {
      const char* at = chunk + __builtin_ctz(mask);
      out[found++] = std::string_view(start, static_cast<size_t>(at - start));
      if (found == count) return found;
      start = at + 1;
      mask &= mask - 1;
      if (kQuotes && start < end && *start == '"') {
        // A quoted string: its delimiters are not column ends.
        p = PastQuoted(start, end, delimiter);
        break;
      }
    }
  }
#endif
  for (; p < end; ++p) {
    if (*p != delimiter) continue;
    out[found++] = std::string_view(start, static_cast<size_t>(p - start));
    if (found == count) return found;
    start = p + 1;
    if (kQuotes && start < end && *start == '"') p = PastQuoted(start, end, delimiter) - 1;
  }
  out[found++] = std::string_view(start, static_cast<size_t>(end - start));
  return found;
}

size_t SplitText(const char* text, const char* end, char delimiter, size_t count, std::string_view* out) {
  return delimiter == ' ' ? SplitText<true>(text, end, delimiter, count, out)
                          : SplitText<false>(text, end, delimiter, count, out);
}

}  // namespace

LineSplit SplitLine(const char* line, const char* end, char delimiter, size_t count, std::string_view* out) {
  const void* lf = std::memchr(line, '\n', static_cast<size_t>(end - line));
  const char* lineEnd = lf != nullptr ? static_cast<const char*>(lf) : end;
  const char* textEnd = lineEnd;
  if (textEnd > line && textEnd[-1] == '\r') --textEnd;
  return LineSplit{SplitText(line, textEnd, delimiter, count, out), lf != nullptr ? lineEnd + 1 : end};
}

void SplitColumns(std::string_view text, char delimiter, std::vector<std::string_view>& out) {
  out.resize(text.size() + 1);
  out.resize(SplitText(text.data(), text.data() + text.size(), delimiter, out.size(), out.data()));
}

void SplitColumnsUpTo(std::string_view text, char delimiter, size_t count, std::vector<std::string_view>& out) {
  out.resize(count);
  const size_t found = SplitText(text.data(), text.data() + text.size(), delimiter, count, out.data());
  for (size_t i = found; i < count; ++i) out[i] = std::string_view();
}

}  // namespace tallowmere::logproc
