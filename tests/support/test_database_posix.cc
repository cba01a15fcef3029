// The POSIX side of the test database helpers: registry files named by
// TALLOWMERE_REGISTRY.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_database.h"

namespace tallowmere::testing {

// Saves any existing TALLOWMERE_REGISTRY so the destructor can restore it. It then points the
// variable at a file unique per process and instance and writes it at once, so with no entries the
// file holds only the REGEDIT4 header.
RegistryFile::RegistryFile() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("tallowmere_registry_" + std::to_string(TestProcessId()) + "_" + std::to_string(counter++) + ".reg");
  if (const char* previous = std::getenv("TALLOWMERE_REGISTRY")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  SetTestEnvironment("TALLOWMERE_REGISTRY", path_.c_str());
  Write();
}

RegistryFile::~RegistryFile() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  if (hadPrevious_) {
    SetTestEnvironment("TALLOWMERE_REGISTRY", previous_.c_str());
  } else {
    SetTestEnvironment("TALLOWMERE_REGISTRY", nullptr);
  }
}

// Rewrites the whole file from entries_ with CRLF line endings. Keys appear in first-set order:
// values set under A, B, A give section A with both of its values, then section B.
void RegistryFile::Write() const {
  std::ostringstream out;
  out << "REGEDIT4\r\n\r\n";
  // One section per key, values in the order they were set.
  std::vector<std::string> keys;
  for (const Entry& e : entries_) {
    if (std::find(keys.begin(), keys.end(), e.key) == keys.end()) keys.push_back(e.key);
  }
  for (const std::string& key : keys) {
    out << "[HKEY_LOCAL_MACHINE\\" << key << "]\r\n";
    for (const Entry& e : entries_) {
      if (e.key == key) out << "\"" << e.name << "\"=" << e.data << "\r\n";
    }
    out << "\r\n";
  }
  std::ofstream file(path_, std::ios::binary | std::ios::trunc);
  file << out.str();
}

}  // namespace tallowmere::testing
