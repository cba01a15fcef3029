#include "statslog/logproc/column_select.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TALLOWMERE_COLUMN_SELECT 1
#endif

namespace tallowmere::logproc {
namespace {

#if defined(TALLOWMERE_COLUMN_SELECT)

constexpr size_t kMaxWindows = 8;  // lines up to 512 bytes

// The masks of one 64-byte window: bit i stands for byte i.
struct WindowMasks {
  uint64_t delimiters;
  uint64_t lineFeeds;
  uint64_t quotes;
};

__attribute__((target("avx2"))) inline uint64_t Matches(__m256i low, __m256i high, __m256i byte) {
  const auto lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, byte)));
  const auto highBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, byte)));
  return lowBits | (static_cast<uint64_t>(highBits) << 32);
}

// kQuotes: also the mask of '"' (only the W3C dialect has quoted strings).
template <bool kQuotes>
__attribute__((target("avx2"))) inline WindowMasks Scan(const char* p, __m256i delimiter) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return WindowMasks{Matches(low, high, delimiter), Matches(low, high, _mm256_set1_epi8('\n')),
                     kQuotes ? Matches(low, high, _mm256_set1_epi8('"')) : 0};
}

// Finds delimiters by their number in the line; numbers asked for must not
// decrease from call to call.
struct DelimiterCursor {
  const char* line;
  const uint64_t* delimiters;  // per window
  const uint32_t* before;      // delimiters before each window
  size_t window = 0;

  __attribute__((target("bmi,bmi2"))) const char* At(uint32_t k) {
    while (before[window + 1] <= k) ++window;
    const uint64_t bit = _pdep_u64(uint64_t{1} << (k - before[window]), delimiters[window]);
    return line + 64 * window + _tzcnt_u64(bit);
  }
};

template <bool kQuotes>
__attribute__((target("avx2,bmi,bmi2,popcnt"))) const char* SelectAvx2(const char* line, const char* end,
                                                                        char delimiter,
                                                                        const std::vector<uint32_t>& needed,
                                                                        std::string_view* out) {
  // Once this many delimiters are seen, every needed column is bounded and
  // only the line end is still to be found.
  const uint32_t enough = needed.empty() ? 0 : needed.back() + 1;
  const __m256i wanted = _mm256_set1_epi8(delimiter);
  uint64_t delimiters[kMaxWindows];
  uint32_t before[kMaxWindows + 1];  // delimiters in the windows before window w
  before[0] = 0;
  uint64_t columnStarts = 1;  // bit i: byte i of the window starts a column
  uint64_t quotedStarts = 0;
  const char* lineEnd = nullptr;
  size_t windows = 0;
  const char* p = line;
  for (; lineEnd == nullptr && before[windows] < enough; p += 64) {
    if (windows == kMaxWindows || end - p < 64) return nullptr;
    WindowMasks masks = Scan<kQuotes>(p, wanted);
    if (masks.lineFeeds != 0) {
      const uint64_t lf = _tzcnt_u64(masks.lineFeeds);
      const uint64_t inLine = _bzhi_u64(~uint64_t{0}, static_cast<uint32_t>(lf));
      masks.delimiters &= inLine;
      masks.quotes &= inLine;
      lineEnd = p + lf;
    }
    if (kQuotes) quotedStarts |= masks.quotes & (columnStarts | (masks.delimiters << 1));
    columnStarts = masks.delimiters >> 63;  // a delimiter ending this window starts a column in the next
    delimiters[windows] = masks.delimiters;
    before[windows + 1] = before[windows] + static_cast<uint32_t>(_mm_popcnt_u64(masks.delimiters));
    ++windows;
  }
  // A column that starts with '"' is a quoted string, whose blanks the
  // general split handles.
  if (kQuotes && quotedStarts != 0) return nullptr;
  const char* next;
  const char* textEnd = nullptr;  // where the line's last column ends, when the line end was reached
  if (lineEnd != nullptr) {
    next = lineEnd + 1;
    textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
  } else {
    // Every needed column ends at a delimiter already seen.
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    next = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
  }
  const uint32_t total = before[windows];  // delimiters in the part of the line looked at
  DelimiterCursor cursor{line, delimiters, before};
  uint32_t previous = 0;       // the column before the last one picked, once picked
  const char* previousStop = nullptr;
  for (const uint32_t c : needed) {
    if (c > total) {
      out[c] = std::string_view();  // the line has fewer columns
      continue;
    }
    // Adjacent columns share a delimiter: the one before ends where this starts.
    const char* shared = previousStop != nullptr && previous + 1 == c ? previousStop : nullptr;
    const char* start = c == 0 ? line : (shared != nullptr ? shared : cursor.At(c - 1)) + 1;
    const char* stop = c < total ? cursor.At(c) : textEnd;
    out[c] = std::string_view(start, static_cast<size_t>(stop - start));
    previous = c;
    previousStop = stop;
  }
  return next;
}

bool HasAvx2AndBmi2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

}  // namespace

const char* SelectColumns(const char* line, const char* end, char delimiter, const std::vector<uint32_t>& needed,
                          std::string_view* out) {
#if defined(TALLOWMERE_COLUMN_SELECT)
  static const bool available = HasAvx2AndBmi2();
  if (available) {
    return delimiter == ' ' ? SelectAvx2<true>(line, end, delimiter, needed, out)
                            : SelectAvx2<false>(line, end, delimiter, needed, out);
  }
#else
  (void)line, (void)end, (void)delimiter, (void)needed, (void)out;
#endif
  return nullptr;
}

}  // namespace tallowmere::logproc
