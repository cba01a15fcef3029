/*
 * Maps StatsWriter calls onto the statistics store. Each call builds a StatsFile and hands its
 * whole batch to one store write: the values tree with scope 1 and the caller's postoffice, or the
 * flags tree under "System" with the given scope. SetValues copies its entries and goes through
 * MoveValues, which drops keys the store calls unstorable. Outcome turns the store's failure flag
 * into 0 or an error number.
 */
#include "statslog/logproc/store_stats_writer.h"

#include "platform/last_error.h"
#include "statslog/stats/stats_store.h"

namespace tallowmere::logproc {
namespace {

// 0 for a write done or refused; the reason of a failed one.
int Outcome(bool failed) {
  if (!failed) return 0;
  const int error = platform::LastError();
  // A failed write that left no error code still reports kErrorIo, so it is never read as success.
  return error != 0 ? error : platform::kErrorIo;
}

}  // namespace

int StoreStatsWriter::SetValues(const std::string& server, const std::string& postoffice,
                                const std::string& fileName, const std::string& section,
                                const std::vector<StatsEntry>& entries) {
  return MoveValues(server, postoffice, fileName, section, std::vector<StatsEntry>(entries));
}

int StoreStatsWriter::MoveValues(const std::string& server, const std::string& postoffice,
                                 const std::string& fileName, const std::string& section,
                                 std::vector<StatsEntry>&& entries) {
  std::vector<platform::IniEdit> edits;
  edits.reserve(entries.size());
  for (StatsEntry& entry : entries) {
    if (!stats::IsStorableKey(entry.key)) continue;
    edits.push_back(platform::IniEdit{std::move(entry.key), std::move(entry.value)});
  }
  // Swapping with an empty vector releases the caller's storage before the write. The moved-from
  // entries hold nothing more.
  std::vector<StatsEntry>().swap(entries);  // their texts now live in edits
  // An empty batch, or one whose keys were all dropped, writes nothing and counts as done.
  if (edits.empty()) return 0;
  const stats::StatsFile file{stats::StatsTree::kValues, server, 1, postoffice, fileName, section};
  bool failed = false;
  stats::WriteStatsStrings(file, edits, &failed);
  return Outcome(failed);
}

int StoreStatsWriter::SetValueList(const std::string& server, const std::string& postoffice,
                                   const std::string& fileName, const std::string& section,
                                   const platform::IniValueSource& values) {
  // An empty group list writes no file at all.
  if (values.size() == 0) return 0;
  const stats::StatsFile file{stats::StatsTree::kValues, server, 1, postoffice, fileName, section};
  bool failed = false;
  stats::WriteStatsValues(file, values, &failed);
  return Outcome(failed);
}

int StoreStatsWriter::SetFlag(const std::string& server, int32_t scope, const std::string& fileName,
                              const std::string& section, const std::string& key, const std::string& value) {
  const stats::StatsFile file{stats::StatsTree::kFlags, server, scope, "System", fileName, section};
  // A flag the store cannot hold (its path would be too long): the day must
  // not look processed, so this is a failure, not a silent refusal.
  if (!stats::IsValidStatsFile(file)) return platform::kErrorInvalidArgument;
  bool failed = false;
  stats::WriteStatsString(file, key, value.c_str(), &failed);
  return Outcome(failed);
}

}  // namespace tallowmere::logproc
