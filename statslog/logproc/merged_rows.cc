/*
 * Builds the merged entries in one pass over the rows. Each row's stored name is looked up in a
 * GroupIndex that ignores ASCII case. A new name starts an entry pointing at its row. A repeated
 * name turns that entry into a block of running sums in sums_, and values() returns either the
 * first row's numbers or that block.
 */
#include "statslog/logproc/merged_rows.h"

#include "statslog/logproc/group_index.h"

namespace tallowmere::logproc {

MergedRows::MergedRows(const Aggregator& rows, const StoredName& storedName) : rows_(rows) {
  const auto n = static_cast<size_t>(rows.fieldCount());
  GroupIndex index(/*ignoreAsciiCase=*/true);
  names_.reserve(rows.rowCount());
  firstRow_.reserve(rows.rowCount());
  summed_.reserve(rows.rowCount());
  std::string buffer;
  for (size_t r = 0; r < rows.rowCount(); ++r) {
    const std::string& key = rows.keys()[r];
    const std::string_view name = storedName(key, buffer);
    if (name.empty()) continue;
    bool inserted = false;
    const uint32_t e = index.FindOrInsert(name, names_, inserted);
    if (inserted) {
      // A name that points into the key itself stays a view. Text from buffer is copied into
      // renamed_, a deque, so earlier copies keep their place as it grows.
      names_.push_back(name.data() == key.data() ? name : std::string_view(renamed_.emplace_back(name)));
      firstRow_.push_back(static_cast<uint32_t>(r));
      summed_.push_back(kAlone);
      continue;
    }
    // A second row under this name: from now on the entry keeps sums,
    // added in row order.
    if (summed_[e] == kAlone) {
      // The block number is the count of blocks so far: with n = 3 and two summed entries, sums_
      // holds 6 numbers and this entry gets block 2.
      summed_[e] = static_cast<uint32_t>(sums_.size() / n);
      const double* first = rows.values(firstRow_[e]);
      sums_.insert(sums_.end(), first, first + n);
    }
    double* sums = sums_.data() + static_cast<size_t>(summed_[e]) * n;
    const double* values = rows.values(r);
    for (size_t i = 0; i < n; ++i) sums[i] += values[i];
  }
}

const double* MergedRows::values(size_t e) const {
  if (summed_[e] == kAlone) return rows_.values(firstRow_[e]);
  return sums_.data() + static_cast<size_t>(summed_[e]) * static_cast<size_t>(rows_.fieldCount());
}

}  // namespace tallowmere::logproc
