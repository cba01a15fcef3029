// Where the definition's fields and operands stand in the current log header.
// MapHeader maps one header line: names are compared ignoring ASCII case and
// a repeated column name maps to its last position. Every header remaps every
// field and operand, so a name missing from this header maps to −1 even when
// an earlier header had it. The numbered fields come out ready to evaluate.
// Not thread-safe; never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statslog/logproc/report_definition.h"

namespace tallowmere::logproc {

inline constexpr int32_t kNotInHeader = -1;
inline constexpr int32_t kNoGroup = -10;  // group entry: the definition has no GROUP

// A column a numbered field reads and, for a COUNT, the value it tests for.
struct FieldTerm {
  uint32_t column;
  std::string value;
};

// A numbered field under this header: a COUNT whose terms must all hold
// (equal, or contained ignoring case), or a sum of its terms' numbers (a
// Plain field is a sum of one column). Fields that can add nothing under
// this header (a COUNT on a column it lacks or with a malformed operand, a
// sum of no column, CONCAT) are left out.
struct MappedField {
  uint32_t index;  // the field's number, 1 to 9
  FieldKind kind;  // kCountEqual, kCountContains or kSum
  std::vector<FieldTerm> terms;
};

struct ColumnMap {
  bool mapped = false;  // a header line has been mapped
  int32_t group = kNotInHeader;
  std::vector<int32_t> keyParts;     // per operand of field 0 (CONCAT): its column, or −1 (a literal, or absent)
  std::vector<MappedField> fields;   // the numbered fields that can add something, in field order
  size_t neededColumns = 0;          // record columns worth splitting: highest mapped position + 1
  std::vector<uint32_t> needed;      // every mapped position, ascending, each once
};

void MapHeader(const ReportDefinition& def, const std::vector<std::string_view>& header, ColumnMap& map);

}  // namespace tallowmere::logproc
