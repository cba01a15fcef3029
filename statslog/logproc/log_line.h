// Line classes of the two log dialects and the splitting of a line into
// columns (views into the line; nothing is copied or allocated once the
// output has its size). Re-entrant; nothing fails.
//
// Columns are separated by single delimiters: consecutive delimiters give
// empty columns and blanks are kept. With the space delimiter (the W3C
// extended dialect) a column that begins with '"' is a quoted string: it
// runs to the next '"' that is followed by a space or the line end, blanks
// inside do not split it, and its text keeps the quotes; a '"' without such
// a closing quote is an ordinary character. The tab dialect has no quoting.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tallowmere::logproc {

enum class LineClass { kBlank, kHeader, kDirective, kRecord };

// W3C extended (tab == false): "#Fields: " in any case starts a header, any
// other "#" line is a directive, everything else a record. Tab-separated: "#"
// starts a directive, a digit a record, anything else a header. A line of
// nothing but blanks and tabs is blank in both.
LineClass ClassifyLine(std::string_view text, bool tab);

// True when a line that starts with `first` is a record whatever follows, so
// that it can be split without classifying the rest of it.
inline bool StartsRecord(char first, bool tab) {
  if (tab) return first >= '0' && first <= '9';
  return first != '#' && first != ' ' && first != '\t' && first != '\r' && first != '\n';
}

struct LineSplit {
  size_t columns;    // columns written, at most the count asked for; 0 for an empty line
  const char* next;  // where the next line starts: past the LF, or the end of the data
};

// Splits the line that starts at `line` and ends at the first LF before
// `end` (or at `end`); a CR right before that end is not part of the last
// column. Writes the first `count` columns to out (the rest of the line is
// not split) and says where the next line starts.
LineSplit SplitLine(const char* line, const char* end, char delimiter, size_t count, std::string_view* out);

// Splits text (one line, with or without its line end) at delimiter into
// out, every column (none for an empty text).
void SplitColumns(std::string_view text, char delimiter, std::vector<std::string_view>& out);

// As SplitColumns, but out gets exactly `count` entries: columns past the
// count are not looked at, and columns the text lacks are empty.
void SplitColumnsUpTo(std::string_view text, char delimiter, size_t count, std::vector<std::string_view>& out);

}  // namespace tallowmere::logproc
