// Memory of one log-processing call with many groups. Processes the day of
// DEFINITION-FILE (with "@LOGDIR@" and "@REPORT@" replaced) in this process,
// storing through the statistics store under MAILROOT, and prints one line:
//   groups key-bytes value-bytes start-KiB counted-KiB formatted-KiB peak-KiB
// key-bytes and value-bytes are the average lengths of the stored keys and
// value texts; start-KiB the resident set before the call; counted-KiB the
// peak resident set once the log is read and counted (when the first
// "Element:" line is printed); formatted-KiB the peak when the values, as
// texts, are handed to the store; peak-KiB the peak of the whole call,
// storing included.
//   bench_group_memory DEFINITION-FILE LOGDIR REPORT-FILE MAILROOT
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "bench/logproc/bench_setup.h"
#include "statslog/logproc/log_processor.h"
#include "statslog/logproc/store_stats_writer.h"

using namespace tallowmere::logproc;

namespace {

long PeakKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * 4;
}

// Notes the peak when the values reach the store (as texts, or as a group
// list that is formatted while it is written), and the texts' sizes.
class MeasuringWriter : public StoreStatsWriter {
 public:
  int MoveValues(const std::string& server, const std::string& postoffice, const std::string& fileName,
                 const std::string& section, std::vector<StatsEntry>&& entries) override {
    if (formattedKiB == 0) formattedKiB = PeakKiB();
    for (const StatsEntry& entry : entries) {
      keyBytes += entry.key.size();
      valueBytes += entry.value.size();
    }
    return StoreStatsWriter::MoveValues(server, postoffice, fileName, section, std::move(entries));
  }
  int SetValueList(const std::string& server, const std::string& postoffice, const std::string& fileName,
                   const std::string& section, const tallowmere::platform::IniValueSource& values) override {
    if (formattedKiB == 0) formattedKiB = PeakKiB();
    std::string value;
    for (size_t i = 0; i < values.size(); ++i) {
      keyBytes += values.Key(i).size();
      value.clear();
      values.AppendValue(i, value);
      valueBytes += value.size();
    }
    return StoreStatsWriter::SetValueList(server, postoffice, fileName, section, values);
  }
  long formattedKiB = 0;
  double keyBytes = 0;
  double valueBytes = 0;
};

// A console that notes the peak when the first "Element:" line arrives:
// the log is read and counted then, and nothing is formatted yet.
long countedKiB = 0;

ssize_t NoteElements(void*, const char* text, size_t size) {
  if (countedKiB == 0 && std::string_view(text, size).starts_with("Element: ")) countedKiB = PeakKiB();
  return static_cast<ssize_t>(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DEFINITION-FILE LOGDIR REPORT-FILE MAILROOT\n", argv[0]);
    return 2;
  }
  tallowmere::bench::UseMailRoot(argv[4]);
  const std::string text = tallowmere::bench::ReadDefinition(argv[1], argv[2], argv[3]);

  const long startKiB = ResidentKiB();
  char resultText[1024] = "";
  ResultText result(resultText, sizeof resultText);
  MeasuringWriter writer;
  ProcessOptions options;
  options.console = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, NoteElements, nullptr, nullptr});
  std::setvbuf(options.console, nullptr, _IONBF, 0);
  const ProcessSummary summary = ProcessLogFiles(text, result, writer, options);
  std::fclose(options.console);
  if (resultText[0] != '\0') std::fprintf(stderr, "result text: %s\n", resultText);
  const double groups = static_cast<double>(summary.groups);
  std::printf("%zu %.1f %.1f %ld %ld %ld %ld\n", summary.groups, groups > 0 ? writer.keyBytes / groups : 0.0,
              groups > 0 ? writer.valueBytes / groups : 0.0, startKiB, countedKiB, writer.formattedKiB, PeakKiB());
  return summary.resultsStored ? 0 : 1;
}
