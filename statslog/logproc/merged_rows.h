// The rows of an aggregation as the statistics store keeps them. The store
// compares INI keys and postoffice directory names ignoring the case of ASCII
// letters, so rows whose stored names differ only in letter case (or only
// beyond the part that is stored) would land on one name, and all but the
// last would be lost. They become one entry instead: the first row's name,
// with the sums of the rows' numbers. Entries keep the order in which their
// names first appeared. Not thread-safe; only std::bad_alloc escapes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "statslog/logproc/aggregation.h"

namespace tallowmere::logproc {

class MergedRows {
 public:
  // storedName(key): the name under which a row with that key is stored, or
  // the empty text for a row that is not stored.
  MergedRows(const Aggregator& rows, const std::function<std::string(std::string_view key)>& storedName);

  size_t size() const { return names_.size(); }
  // The stored name of entry e; TakeName leaves it empty.
  const std::string& name(size_t e) const { return names_[e]; }
  std::string TakeName(size_t e) { return std::move(names_[e]); }
  // The entry's fieldCount numbers: its row's, or the sums of its rows'.
  const double* values(size_t e) const;

 private:
  static constexpr uint32_t kAlone = UINT32_MAX;

  const Aggregator& rows_;
  std::vector<std::string> names_;
  std::vector<uint32_t> firstRow_;  // per entry
  std::vector<uint32_t> summed_;    // per entry: its place in sums_, or kAlone
  std::vector<double> sums_;        // fieldCount numbers per entry of several rows
};

}  // namespace tallowmere::logproc
