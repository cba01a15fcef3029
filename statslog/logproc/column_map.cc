/*
 * Maps a report definition onto one header line: the group column, the column of each CONCAT key
 * operand, and every numbered field as a MappedField with resolved column positions. It also
 * yields the ascending, duplicate-free list of positions a record line must provide. LastPosition
 * searches from the end, so a repeated name resolves to its last column. MapHeader clears every
 * list in the map before filling it, so a ColumnMap reused across headers keeps nothing from
 * earlier headers.
 */
#include "statslog/logproc/column_map.h"

#include <algorithm>
#include <optional>

#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {
namespace {

// Last header position whose text equals name ignoring case; an empty name
// matches nothing.
int32_t LastPosition(std::string_view name, const std::vector<std::string_view>& header) {
  if (name.empty()) return kNotInHeader;
  // Counting down with c-- > 0 visits size−1 down to 0 and never wraps, even for an empty header.
  for (size_t c = header.size(); c-- > 0;) {
    if (EqualsNoCase(header[c], name)) return static_cast<int32_t>(c);
  }
  return kNotInHeader;
}

// Field i under this header, or nothing when it can add nothing.
std::optional<MappedField> MapField(const FieldDefinition& field, uint32_t index,
                                    const std::vector<std::string_view>& header) {
  if (field.malformed) return std::nullopt;
  // A Plain field becomes kSum, so Aggregator only has to handle COUNT and sum.
  MappedField mapped{index, field.kind == FieldKind::kPlain ? FieldKind::kSum : field.kind, {}};
  switch (field.kind) {
    case FieldKind::kCountEqual:
    case FieldKind::kCountContains:
      // A COUNT needs every operand's column. One missing column or malformed operand drops the
      // whole field, because its condition could never hold.
      for (const Operand& op : field.operands) {
        const int32_t column = LastPosition(op.name, header);
        // A condition on a column this header lacks never holds.
        if (op.malformed || column < 0) return std::nullopt;
        mapped.terms.push_back(FieldTerm{static_cast<uint32_t>(column), op.value});
      }
      return mapped;
    case FieldKind::kSum:
      // A sum keeps the operand columns it finds and skips the rest. The field is dropped at the
      // end only when no column was found.
      for (const Operand& op : field.operands) {
        const int32_t column = LastPosition(op.name, header);
        if (column >= 0) mapped.terms.push_back(FieldTerm{static_cast<uint32_t>(column), {}});
      }
      break;
    case FieldKind::kPlain:
      if (const int32_t column = LastPosition(field.name, header); column >= 0) {
        mapped.terms.push_back(FieldTerm{static_cast<uint32_t>(column), {}});
      }
      break;
    case FieldKind::kConcat:
      return std::nullopt;  // no number
  }
  if (mapped.terms.empty()) return std::nullopt;
  return mapped;
}

}  // namespace

void MapHeader(const ReportDefinition& def, const std::vector<std::string_view>& header, ColumnMap& map) {
  map.needed.clear();
  auto need = [&map](int32_t position) {
    if (position >= 0) map.needed.push_back(static_cast<uint32_t>(position));
  };

  const FieldDefinition& group = def.fields[0];
  // Without GROUP text the group is kNoGroup (−10). Otherwise it is field 0's last header
  // position, or −1 when absent. Both are negative, so records then count under the STATSROOT
  // text.
  map.group = def.groupText.empty() ? kNoGroup : LastPosition(group.name, header);
  need(map.group);
  map.keyParts.clear();
  for (const Operand& op : group.operands) {
    // Quoted CONCAT literals are not columns.
    map.keyParts.push_back(IsLiteral(op) ? kNotInHeader : LastPosition(op.name, header));
    need(map.keyParts.back());
  }

  map.fields.clear();
  // Numbering starts at 1 because field 0 is the group and is mapped above.
  for (int32_t f = 1; f < def.fieldCount; ++f) {
    std::optional<MappedField> mapped =
        MapField(def.fields[static_cast<size_t>(f)], static_cast<uint32_t>(f), header);
    if (!mapped) continue;
    for (const FieldTerm& term : mapped->terms) need(static_cast<int32_t>(term.column));
    map.fields.push_back(std::move(*mapped));
  }

  // Sorting and removing duplicates turn positions {5, 2, 5} into {2, 5}, and neededColumns
  // becomes 6.
  std::sort(map.needed.begin(), map.needed.end());
  map.needed.erase(std::unique(map.needed.begin(), map.needed.end()), map.needed.end());
  map.neededColumns = map.needed.empty() ? 0 : map.needed.back() + size_t{1};
  map.mapped = true;
}

}  // namespace tallowmere::logproc
