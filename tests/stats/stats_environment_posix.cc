/*
 * The POSIX side of the test environment: scratch directories come from mkdtemp under /tmp, and
 * the registry is a REGEDIT4 text file whose path goes through TALLOWMERE_REGISTRY.
 */
#include "tests/stats/stats_environment.h"

#include <stdlib.h>

#include <fstream>

#include "support/test_process.h"

namespace tallowmere::stats::testing {

std::string NewScratchDirectory() {
  char pattern[] = "/tmp/tallowmere-stats-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the created path.
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

void WriteTallowmereKey(const std::string& base, const std::string& values) {
  const std::string file = base + "/registry.reg";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n" << values << "\r\n";
  tallowmere::testing::SetTestEnvironment("TALLOWMERE_REGISTRY", file.c_str());
}

}  // namespace tallowmere::stats::testing
