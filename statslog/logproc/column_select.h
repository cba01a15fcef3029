// Picks out of a record line only the columns a header mapping needs, in one
// pass that finds the line end too: the line is read 64 bytes at a time into
// bit masks of its delimiters, and the delimiters that bound each needed
// column are selected from the masks directly (AVX2 and BMI2, when the
// processor has them). It declines the lines that the general split
// (SplitLine) must take. Re-entrant; nothing fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tallowmere::logproc {

// Sets out[c] for every c in `needed` (ascending column positions; columns
// the line lacks are empty) to what SplitLine would give, and returns where
// the next line starts. Returns nullptr, with out unchanged, for a line the
// general split must take: a processor without AVX2 and BMI2, a line whose
// needed columns do not all end within its first 512 bytes and at least 64
// bytes before `end`, or, with the space delimiter, a column that starts
// with '"' among those looked at.
const char* SelectColumns(const char* line, const char* end, char delimiter, const std::vector<uint32_t>& needed,
                          std::string_view* out);

}  // namespace tallowmere::logproc
