// The StatsWriter of the shipped library: writes through the statistics
// store (values tree with PostofficeScope, flags tree under "System"), one
// batch per file. Keys the INI layer cannot keep are dropped before the batch
// so that one odd group key cannot cost the others; a group list is written
// without copying its keys or values. Thread-safe as the store.
#pragma once

#include "statslog/logproc/stats_writer.h"

namespace tallowmere::logproc {

class StoreStatsWriter : public StatsWriter {
 public:
  int SetValues(const std::string& server, const std::string& postoffice, const std::string& fileName,
                const std::string& section, const std::vector<StatsEntry>& entries) override;
  int MoveValues(const std::string& server, const std::string& postoffice, const std::string& fileName,
                 const std::string& section, std::vector<StatsEntry>&& entries) override;
  int SetValueList(const std::string& server, const std::string& postoffice, const std::string& fileName,
                   const std::string& section, const platform::IniValueSource& values) override;
  int SetFlag(const std::string& server, int32_t scope, const std::string& fileName, const std::string& section,
              const std::string& key, const std::string& value) override;
};

}  // namespace tallowmere::logproc
