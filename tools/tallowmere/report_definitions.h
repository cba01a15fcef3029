// Report definition files as `stats process` and `stats summary` take them:
// files, or directories of which every *.xml file counts (in name order;
// other files, such as editor backups or a README, are ignored). Also the
// day a definition is run for, and the month summaries that match where a
// definition stores its results. Not thread-safe (one command per run).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "statslog/logproc/report_definition.h"
#include "tools/tallowmere/host_context.h"

namespace tallowmere::host {

struct DefinitionFile {
  std::string path;
  std::string text;
  std::string error;  // non-empty: this entry could not be read
  int exitCode = 0;   // with an error: 2 (cannot read) or 1 (nothing found)
};

// The definitions named by `paths`, in order, each directory expanded.
std::vector<DefinitionFile> ReadDefinitionFiles(const std::vector<std::string>& paths);

// Runs `run` on every definition named, each on its own: one that cannot be
// read, or whose run throws HostError, is reported (context.ReportError) and
// the others still run; a missing library (exit code 3) ends them all. With
// several definitions each one's text output starts with "definition: PATH".
// The exit code ends as the highest of all.
void ForEachDefinition(HostContext& context, const std::vector<std::string>& paths,
                       const std::function<void(const DefinitionFile&)>& run);

// `text` with the value of its PERIOD element replaced by `dayKey` (the
// element is added when absent). Throws HostError (exit code 2) for a
// "<PERIOD>" without "</PERIOD>" after it.
std::string WithPeriod(const std::string& text, const std::string& dayKey);

// The postoffices under the mail root (not System) that hold statistics of
// `server` (empty: this computer), sorted by name.
std::vector<std::string> PostofficesWithStatistics(const std::string& server);

// One month summary (GeneratePeriodSummary's arguments).
struct SummaryTarget {
  std::string server;      // empty: this computer's name
  int32_t scope = 0;
  std::string postoffice;
  std::string section;
  std::string periodPath;  // [folder\]month key
};

// The summaries of `monthKey` over the day files `def` writes: its group
// list (RESULTTYPE 1) in STATSROOT or System; for per-postoffice totals,
// every postoffice under the mail root that has statistics of the server,
// then System (last, so that the month's flags tell System's completeness).
// The flags go to the STATSROOT folder, as the day's flags do.
std::vector<SummaryTarget> SummaryTargets(const logproc::ReportDefinition& def, const std::string& monthKey);

}  // namespace tallowmere::host
