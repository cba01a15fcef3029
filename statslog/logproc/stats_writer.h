// Where the log processing stores what it computed: the values tree and the
// flags tree of the statistics store. A refusal (a postoffice without a
// directory, a key the INI layer cannot keep) is no failure: the log
// processing skips such values. A write that was attempted and failed (disk
// full, no permission, the writers' lock not obtained) returns its error
// number, so that the day is not flagged complete without its values.
// Implementations say their own thread-safety; the log processing uses one
// writer per call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace tallowmere::logproc {

struct StatsEntry {
  std::string key;
  std::string value;
};

class StatsWriter {
 public:
  virtual ~StatsWriter() = default;

  // Values tree, PostofficeScope: every entry into one section of one file
  // {postoffice}\STATSROOT\Servers\{server}\{fileName}.INI, in one rewrite.
  // An empty server means the computer's name. 0 when written or refused,
  // else the error number of the failed write.
  virtual int SetValues(const std::string& server, const std::string& postoffice, const std::string& fileName,
                         const std::string& section, const std::vector<StatsEntry>& entries) = 0;

  // As SetValues, for a caller that is done with the entries: a writer may
  // take their texts rather than copy them (a group list can hold a million).
  virtual int MoveValues(const std::string& server, const std::string& postoffice, const std::string& fileName,
                         const std::string& section, std::vector<StatsEntry>&& entries) {
    return SetValues(server, postoffice, fileName, section, entries);
  }

  // As SetValues for a group list, whose entries (a million, perhaps) are
  // produced on demand; keys are stored keys (see IsStorableKey). The default
  // hands them to SetValues.
  virtual int SetValueList(const std::string& server, const std::string& postoffice, const std::string& fileName,
                           const std::string& section, const platform::IniValueSource& values) {
    std::vector<StatsEntry> entries(values.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].key = values.Key(i);
      values.AppendValue(i, entries[i].value);
    }
    return SetValues(server, postoffice, fileName, section, entries);
  }

  // Flags tree, postoffice "System": one flag. Returns as SetValues.
  virtual int SetFlag(const std::string& server, int32_t scope, const std::string& fileName,
                       const std::string& section, const std::string& key, const std::string& value) = 0;
};

}  // namespace tallowmere::logproc
