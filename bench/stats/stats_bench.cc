// Statistics store benchmark through build/lib/libstatslog.so, loaded with
// dlopen as a host loads it:
//   summary  GeneratePeriodSummary (every key) over a 31-day month with
//            KEYS keys per day file (cold: files just written; warm: again)
//   purge    PurgeStatsCacheBeforeDate over 10 postoffices x 3 servers x 400
//            day files (half of them due), and the walk when nothing is due
//   set/get  SetStatsString and GetStatsString calls per second, warm tree
// Usage: stats_bench LIBRARY WORKDIR [KEYS...]   (default keys 5000 10000 20000)
// Prints one Markdown table.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stats/export_lookup.h"
#include "tallowmere/statslog.h"

namespace fs = std::filesystem;

namespace {

// Function pointers resolved once from the opened library, each typed from the header's
// declaration so that every call below is checked against its prototype.
struct Exports {
  decltype(&::GetStatsString) get;
  decltype(&::SetStatsString) set;
  decltype(&::PurgeStatsCacheBeforeDate) purgeBefore;
  decltype(&::GeneratePeriodSummary) summary;
};

// Wall time since `start` in seconds, taken on the steady clock so that a change of the system
// clock does not bend the figure.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One Markdown row matching the header printed in main; the flush makes each row show as soon as
// its measurement ends.
void Row(const std::string& what, const std::string& size, double seconds, const std::string& rate) {
  std::printf("| %-44s | %-22s | %9.3f | %-18s |\n", what.c_str(), size.c_str(), seconds, rate.c_str());
  std::fflush(stdout);
}

// A rate rounded to whole units; a zero `seconds` prints as inf rather than failing.
std::string PerSecond(double count, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f /s", count / seconds);
  return text;
}

// Writes 31 day files, M2026M05D01.INI to M2026M05D31.INI, each a single [SMTP] section of `keys`
// lines. Key k gets the values k % 97, the day and (k % 13) * 1000, so user1 holds 1, day, 1000 in
// every file.
void WriteDayFiles(const fs::path& serverDirectory, int keys) {
  fs::create_directories(serverDirectory);
  for (int day = 1; day <= 31; ++day) {
    char name[32];
    std::snprintf(name, sizeof name, "M2026M05D%02d.INI", day);
    std::string text = "[SMTP]\r\n";
    // About 48 bytes per line is only an estimate; a longer line costs a regrowth of the string,
    // nothing more.
    text.reserve(static_cast<size_t>(keys) * 48);
    for (int k = 0; k < keys; ++k) {
      text += "user" + std::to_string(k) + "@example.com=" + std::to_string(k % 97) + "," +
              std::to_string(day) + "," + std::to_string(k % 13 * 1000) + "\r\n";
    }
    // Binary mode keeps the \r\n endings exactly as written.
    std::ofstream(serverDirectory / name, std::ios::binary) << text;
  }
}

// Runs the call with standard output (the summary's console lines) sent to
// /dev/null.
template <typename Call>
double TimedQuiet(Call call) {
  // Flushing first sends text already buffered from earlier rows to the real output, not to
  // /dev/null.
  std::fflush(stdout);
  // The duplicate keeps the original standard output so that it can be put back after the call.
  const int saved = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  const auto start = std::chrono::steady_clock::now();
  call();
  // This flush pushes the call's buffered lines into /dev/null before output is restored; it falls
  // inside the timed span.
  std::fflush(stdout);
  const double seconds = Seconds(start);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null);
  return seconds;
}

// 10 postoffices (po0 to po9) x 3 servers (MX0 to MX2) x 400 day files, 12,000 files in all, each
// holding one tiny section.
void BuildPurgeTree(const fs::path& mailRoot) {
  for (int p = 0; p < 10; ++p) {
    for (int s = 0; s < 3; ++s) {
      const fs::path directory =
          mailRoot / ("po" + std::to_string(p)) / "STATSROOT" / "Servers" / ("MX" + std::to_string(s));
      fs::create_directories(directory);
      // 400 consecutive days from 2025-01-01.
      int year = 2025, month = 1, day = 1;
      // February always has 28 days; the 400 days from 2025-01-01 end on 2026-02-04, and neither
      // year is a leap year.
      static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      for (int i = 0; i < 400; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "M%04dM%02dD%02d.INI", year, month, day);
        std::ofstream(directory / name, std::ios::binary) << "[SMTP]\r\nk=1\r\n";
        // Rolls the day over into the next month, and December over into January of the next year.
        if (++day > kDays[month - 1]) {
          day = 1;
          if (++month > 12) {
            month = 1;
            ++year;
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s libstatslog.so WORKDIR [KEYS...]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[2]);
  // Everything under WORKDIR is deleted first so that each run starts from an empty tree.
  fs::remove_all(work);
  const fs::path mailRoot = work / "mail";
  fs::create_directories(mailRoot);
  std::ofstream(work / "registry.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n\"Mail Root\"=\"" << mailRoot.string()
      << "\"\r\n";
  // Both variables are set before the library is opened below.
  setenv("TALLOWMERE_REGISTRY", (work / "registry.reg").c_str(), 1);
  setenv("TALLOWMERE_EVENTLOG", (work / "events.jsonl").c_str(), 1);

  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
  // partway through a measurement.
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  const Exports lib{Lookup<decltype(&::GetStatsString)>(library, "GetStatsString"),
                    Lookup<decltype(&::SetStatsString)>(library, "SetStatsString"),
                    Lookup<decltype(&::PurgeStatsCacheBeforeDate)>(library, "PurgeStatsCacheBeforeDate"),
                    Lookup<decltype(&::GeneratePeriodSummary)>(library, "GeneratePeriodSummary")};

  std::vector<int> keyCounts;
  // A non-numeric argument gives 0 keys for that pass.
  for (int i = 3; i < argc; ++i) keyCounts.push_back(std::atoi(argv[i]));
  if (keyCounts.empty()) keyCounts = {5000, 10000, 20000};

  std::printf("| %-44s | %-22s | %9s | %-18s |\n", "operation", "size", "seconds", "rate");
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
              std::string(11, '-').c_str(), std::string(20, '-').c_str());

  for (int keys : keyCounts) {
    const fs::path server = mailRoot / "System" / "STATSROOT" / "Servers" / "MX1";
    // Removing the whole System tree makes each key count start from only the files written just
    // now, which is what makes the first summary cold.
    fs::remove_all(mailRoot / "System");
    WriteDayFiles(server, keys);
    int32_t state = 0;
    // The cold and warm calls are identical; only the warm call's state survives to the check
    // below.
    const double cold = TimedQuiet([&] { state = lib.summary("MX1", 0, "", "SMTP", "M2026M05", 0, "", 0); });
    const double warm = TimedQuiet([&] { state = lib.summary("MX1", 0, "", "SMTP", "M2026M05", 0, "", 0); });
    if (state != 1) std::fprintf(stderr, "unexpected summary state %d\n", state);
    char check[64];
    lib.get("MX1", 0, "", "SMTP", "M2026M05", "user1@example.com", check, sizeof check);
    // user1's values are 1, day and 1000 per day, so the month's sums must start with 31 (31 x 1)
    // and 496 (1 + 2 + ... + 31).
    if (std::string(check).rfind("31.000000,496.000000,", 0) != 0) std::fprintf(stderr, "unexpected sum %s\n", check);
    const std::string size = "31 days x " + std::to_string(keys) + " keys";
    // Rates count every value read: 31 files x `keys` lines.
    Row("GeneratePeriodSummary, every key (cold)", size, cold, PerSecond(31.0 * keys, cold) + " values");
    Row("GeneratePeriodSummary, every key (again)", size, warm, PerSecond(31.0 * keys, warm) + " values");
  }
  fs::remove_all(mailRoot / "System");

  BuildPurgeTree(mailRoot);
  double nothing = 0;
  {
    const auto start = std::chrono::steady_clock::now();
    // This date falls before every file in the tree, which begins at 2025-01-01, so this call
    // times the walk alone.
    lib.purgeBefore("X2024X12D31");
    nothing = Seconds(start);
  }
  const auto start = std::chrono::steady_clock::now();
  lib.purgeBefore("X2025X07D19");  // day 200 of the 400
  const double purge = Seconds(start);
  size_t left = 0;
  // The check expects 200 files left in each of the 30 server directories, 6,000 in all.
  for (const auto& entry : fs::recursive_directory_iterator(mailRoot)) left += entry.is_regular_file();
  if (left != 10 * 3 * 200) std::fprintf(stderr, "unexpected files left: %zu\n", left);
  // Both rates are over all 12,000 files walked, not over the files removed.
  Row("PurgeStatsCacheBeforeDate, nothing due", "10 x 3 x 400 files", nothing, PerSecond(12000, nothing) + " files");
  Row("PurgeStatsCacheBeforeDate, half due", "10 x 3 x 400 files", purge, PerSecond(12000, purge) + " files");
  fs::remove_all(mailRoot);
  // The directory for the postoffice used at scope 1.
  fs::create_directories(mailRoot / "acme");

  constexpr int kCalls = 20000;
  constexpr int kKeys = 100;
  std::vector<std::string> keyNames;
  for (int k = 0; k < kKeys; ++k) keyNames.push_back("key" + std::to_string(k));
  for (int32_t scope : {0, 1}) {
    const char* postoffice = scope == 0 ? "" : "acme";
    const std::string where = std::string(scope == 0 ? "system" : "postoffice") + ", 100 keys";
    // Each of the 100 keys is written once before timing, so the timed sets overwrite existing
    // keys. SetStatsString takes the period before the schema, while GetStatsString takes the
    // schema first.
    for (int k = 0; k < kKeys; ++k) lib.set("MX1", scope, postoffice, "M2026M05D01", "SMTP", keyNames[k].data(), "0");
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
      const std::string value = std::to_string(i);
      // i % kKeys cycles through the 100 keys, so each key is set 200 times.
      lib.set("MX1", scope, postoffice, "M2026M05D01", "SMTP", keyNames[i % kKeys].data(), value.c_str());
    }
    const double setSeconds = Seconds(begin);
    char buffer[64];
    int found = 0;
    begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
      // A hit adds 1 to `found`, so 20,000 hits mean no misses.
      found += lib.get("MX1", scope, postoffice, "SMTP", "M2026M05D01", keyNames[i % kKeys].c_str(), buffer, 64);
    }
    const double getSeconds = Seconds(begin);
    if (found != kCalls) std::fprintf(stderr, "unexpected misses: %d\n", kCalls - found);
    Row("SetStatsString, warm tree", where + ", " + std::to_string(kCalls), setSeconds, PerSecond(kCalls, setSeconds));
    Row("GetStatsString, warm tree", where + ", " + std::to_string(kCalls), getSeconds, PerSecond(kCalls, getSeconds));
  }
  // The library is closed before its work tree is removed.
  dlclose(library);
  fs::remove_all(work);
  return 0;
}
