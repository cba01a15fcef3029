/*
 * The Windows side of the test environment: each scratch directory is named from the temp path,
 * the process id and a per-process counter, and WriteTallowmereKey ignores base and rebuilds a
 * private HKEY_LOCAL_MACHINE on each call. It then fills the Tallowmere key from the "Name"="text"
 * lines.
 */
#include "platform/win32/windows_api.h"

#include "tests/stats/stats_environment.h"

#include <atomic>
#include <memory>
#include <sstream>

#include "tests/windows/private_hklm.h"

namespace tallowmere::stats::testing {

std::string NewScratchDirectory() {
  static std::atomic<int> counter{0};
  char base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof base, base);
  const std::string path = std::string(base, length) + "tallowmere-stats-" +
                           std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
  return ::CreateDirectoryA(path.c_str(), nullptr) ? path : "";
}

void WriteTallowmereKey(const std::string&, const std::string& values) {
  static std::unique_ptr<tallowmere::testing::PrivateHklm> hklm;
  // Resetting first destroys the previous private hive before the next one is built, so two never
  // exist at once.
  hklm.reset();
  hklm = std::make_unique<tallowmere::testing::PrivateHklm>();
  // The key exists even without values (an empty default value reads as
  // absent).
  hklm->Raw("SOFTWARE\\Tallowmere\\Tallowmere", "", REG_NONE, "");
  std::istringstream lines(values);
  for (std::string line; std::getline(lines, line);) {
    // "Name"="text", with \\ and \" escaped in the text.
    const size_t nameEnd = line.find("\"=\"");
    if (line.size() < 5 || line[0] != '"' || nameEnd == std::string::npos || line.back() != '"') continue;
    std::string text;
    for (size_t i = nameEnd + 3; i + 1 < line.size(); ++i) {
      // A backslash makes the next character literal, so a line's "C:\\m" is stored as C:\m; the i
      // + 2 bound keeps the closing quote out of the text.
      if (line[i] == '\\' && i + 2 < line.size()) ++i;
      text += line[i];
    }
    hklm->Text("SOFTWARE\\Tallowmere\\Tallowmere", line.substr(1, nameEnd - 1), text);
  }
}

}  // namespace tallowmere::stats::testing
