#include "tests/stats/stats_environment.h"

#include <stdlib.h>

#include <fstream>

namespace tallowmere::stats::testing {

std::string NewScratchDirectory() {
  char pattern[] = "/tmp/tallowmere-stats-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

void SetEnvironment(const char* name, const std::string& value) {
  if (value.empty()) {
    unsetenv(name);
  } else {
    setenv(name, value.c_str(), 1);
  }
}

void WriteTallowmereKey(const std::string& base, const std::string& values) {
  const std::string file = base + "/registry.reg";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n" << values << "\r\n";
  SetEnvironment("TALLOWMERE_REGISTRY", file);
}

}  // namespace tallowmere::stats::testing
