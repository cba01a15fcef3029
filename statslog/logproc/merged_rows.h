// The rows of an aggregation as the statistics store keeps them. The store
// compares INI keys and postoffice directory names ignoring the case of ASCII
// letters, so rows whose stored names differ only in letter case (or only
// beyond the part that is stored) would land on one name, and all but the
// last would be lost. They become one entry instead: the first row's name,
// with the sums of the rows' numbers. Entries keep the order in which their
// names first appeared. A name that is the row's key as it stands is not
// copied: the entries refer to the rows, which must outlive them. Not
// thread-safe; only std::bad_alloc escapes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "statslog/logproc/aggregation.h"

namespace tallowmere::logproc {

class MergedRows {
 public:
  // storedName(key, buffer): the name under which a row with that key is
  // stored: the key itself, or a text the function puts into buffer; the
  // empty text for a row that is not stored.
  using StoredName = std::function<std::string_view(std::string_view key, std::string& buffer)>;
  MergedRows(const Aggregator& rows, const StoredName& storedName);

  size_t size() const { return names_.size(); }
  // The stored name of entry e.
  std::string_view name(size_t e) const { return names_[e]; }
  // The entry's fieldCount numbers: its row's, or the sums of its rows'.
  const double* values(size_t e) const;

 private:
  static constexpr uint32_t kAlone = UINT32_MAX;

  const Aggregator& rows_;
  std::vector<std::string_view> names_;  // into the rows' keys or into renamed_
  std::deque<std::string> renamed_;      // names that are not their row's key
  std::vector<uint32_t> firstRow_;       // per entry
  std::vector<uint32_t> summed_;         // per entry: its place in sums_, or kAlone
  std::vector<double> sums_;             // fieldCount numbers per entry of several rows
};

}  // namespace tallowmere::logproc
