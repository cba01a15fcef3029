// Set-up shared by the log processing benchmark programs: a registry file
// that points "Mail Root" at a directory, and a definition file read with
// its placeholders filled in. Benchmark-only; not thread-safe.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tallowmere::bench {

// Writes MAILROOT.reg naming mailRoot as the mail root and points
// TALLOWMERE_REGISTRY at it, for this process and the libraries it loads.
inline void UseMailRoot(const std::string& mailRoot) {
  const std::string registry = mailRoot + ".reg";
  std::ofstream(registry) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n"
                          << "\"Mail Root\"=\"" << mailRoot << "\"\r\n";
  setenv("TALLOWMERE_REGISTRY", registry.c_str(), 1);
}

// The definition file's text with every "@LOGDIR@" and "@REPORT@" replaced.
inline std::string ReadDefinition(const std::string& file, const std::string& logDir, const std::string& report) {
  std::stringstream stream;
  stream << std::ifstream(file).rdbuf();
  std::string text = stream.str();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"@LOGDIR@", logDir}, {"@REPORT@", report}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

}  // namespace tallowmere::bench
