/*
 * Counts log records into rows keyed by group item and adds up the numbered fields per row and in
 * totals_. Each record goes from AggregateRecord, which splits the filtered group value into
 * items, to CountItem once per item, which builds the row key (BuildKey), finds or adds the row
 * through index_, and applies each mapped field. values_ is one flat array holding fieldCount_
 * doubles per row, in the same order as keys_, and field 0 of every row is its item count. The
 * ColumnMap must come from MapHeader for the current header, and columns must cover every position
 * it maps.
 */
#include "statslog/logproc/aggregation.h"

#include <algorithm>

#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {

std::string_view FilterGroupValue(std::string_view value, GroupValueFilter filter) {
  switch (filter) {
    case GroupValueFilter::kUrl:
      return value.substr(0, value.find('?'));
    case GroupValueFilter::kDomain: {
      value = value.substr(0, 200);
      if (StartsWithNoCase(value, "http://")) {
        value.remove_prefix(7);
      } else if (StartsWithNoCase(value, "https://")) {
        value.remove_prefix(8);
      }
      const size_t slash = value.find('/');
      // When a slash is present, any '?' before it stays in the value: "a?b/c" gives "a?b".
      return value.substr(0, slash != std::string_view::npos ? slash : value.find('?'));
    }
    case GroupValueFilter::kNone:
      break;
  }
  return value;
}

Aggregator::Aggregator(const ReportDefinition& def) : def_(def), fieldCount_(def.fieldCount) {
  totals_.assign(static_cast<size_t>(fieldCount_), 0.0);
}

void Aggregator::AggregateRecord(std::vector<std::string_view>& columns, const ColumnMap& map) {
  if (map.group < 0) {
    // No group in the definition or no group column in the header: every
    // record counts once under the STATSROOT text.
    CountItem(def_.statsRoot, columns, map);
    return;
  }
  const size_t g = static_cast<size_t>(map.group);
  // value views the record's own text, not the columns entry, so CountItem's rewriting of
  // columns[g] does not disturb this split.
  const std::string_view value = FilterGroupValue(columns[g], def_.groupFilter);
  // Every non-empty ","-separated item counts the record once; empty items
  // (",a", "a,,b", a value of commas) count nothing.
  size_t start = 0;
  // Using <= visits the item after the last comma. For "a,,b" the items are "a", an empty one that
  // is skipped, and "b". start then reaches size + 1 and the loop ends.
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    if (comma > start) CountItem(value.substr(start, comma - start), columns, map);
    start = comma + 1;
  }
}

// The key is the group item itself when field 0 has no operands. Otherwise operands are joined in
// order: a literal adds its text without its first and last character, and a mapped column adds
// its text. The returned view points into keyBuffer_ and holds only until the next call.
std::string_view Aggregator::BuildKey(std::string_view groupValue, const std::vector<std::string_view>& columns,
                                      const ColumnMap& map) {
  const auto& operands = def_.fields[0].operands;
  if (operands.empty()) return groupValue;
  keyBuffer_.clear();
  for (size_t j = 0; j < operands.size(); ++j) {
    if (IsLiteral(operands[j])) {
      keyBuffer_.append(operands[j].name, 1, operands[j].name.size() - 2);
    } else if (map.keyParts[j] >= 0) {
      keyBuffer_.append(columns[static_cast<size_t>(map.keyParts[j])]);
    }
    // An operand column missing from the header adds nothing.
  }
  return keyBuffer_;
}

void Aggregator::CountItem(std::string_view groupValue, std::vector<std::string_view>& columns,
                           const ColumnMap& map) {
  // The group column first holds the single item, so key operands read the item and not the whole
  // comma list. It then holds the key, so field terms on the group column test the key.
  if (map.group >= 0) columns[static_cast<size_t>(map.group)] = groupValue;
  const std::string_view key = BuildKey(groupValue, columns, map);
  if (map.group >= 0) columns[static_cast<size_t>(map.group)] = key;

  bool inserted = false;
  // On insertion the key is copied into keys_ and a zeroed block of fieldCount_ values is
  // appended, so keys_ and values_ grow together by one row.
  const uint32_t row = index_.FindOrInsert(key, keys_, inserted);
  if (inserted) {
    keys_.emplace_back(key);
    values_.resize(values_.size() + static_cast<size_t>(fieldCount_), 0.0);
  }
  double* values = values_.data() + static_cast<size_t>(row) * static_cast<size_t>(fieldCount_);
  hasTotals_ = true;
  values[0] += 1;
  totals_[0] += 1;

  // A COUNT adds 1 only when every term holds, and one without terms always adds 1. A sum adds
  // ColumnNumber of each term's column.
  for (const MappedField& field : map.fields) {
    double add = 0.0;
    switch (field.kind) {
      case FieldKind::kCountEqual:
      case FieldKind::kCountContains: {
        const bool contains = field.kind == FieldKind::kCountContains;
        add = 1.0;
        for (const FieldTerm& term : field.terms) {
          const std::string_view column = columns[term.column];
          if (!(contains ? ContainsNoCase(column, term.value) : SameText(column, term.value))) {
            add = 0.0;
            break;
          }
        }
        break;
      }
      default:  // kSum
        for (const FieldTerm& term : field.terms) add += ColumnNumber(columns[term.column]);
        break;
    }
    // An add of 0 changes nothing, so neither the row nor totals_ is touched.
    if (add != 0.0) {
      values[field.index] += add;
      totals_[field.index] += add;
    }
  }
}

}  // namespace tallowmere::logproc
