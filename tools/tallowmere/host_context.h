// What every command of the tallowmere program shares: the global options,
// the libraries loaded so far, the exit code, and the output in text or JSON.
// A run executes one command; what the store libraries log during it decides
// whether it ends as a database failure (exit code 4, see Report).
// Not thread-safe (one per run). Library loading failures throw HostError.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/tallowmere/host_error.h"
#include "tools/tallowmere/library.h"

namespace tallowmere::host {

class HostContext {
 public:
  bool json = false;           // --json: one JSON object per command on stdout
  bool verbose = false;        // --verbose: every library line on stderr
  std::string libraryDir;      // --library-dir
  int exitCode = kExitOk;

  // lib<name>.so from the library directory, loaded on first use; a store
  // library gets the program's logging callback (library_log.h).
  Library& Load(const std::string& name);

  // Prints the result: `object` as one JSON line with --json, else `text`
  // (nothing when empty). Sets the exit code from `ok`; but when a store
  // library logged a database failure since the previous Report, the result
  // is that failure: exit code 4, the library's lines on stderr (and in the JSON
  // object as "libraryLines", with "error"), `text` not printed. Lines of a
  // refused operation go to stderr beside the result.
  void Report(bool ok, nlohmann::json object, const std::string& text);

  // An error of the command (HostError): on stderr (unless `onStderr` is
  // false: already printed there), and with --json also as
  // {"ok":false,"error":...,"exitCode":...} on stdout. Sets the exit code.
  void ReportError(int code, const std::string& message, bool onStderr = true);

 private:
  std::map<std::string, std::unique_ptr<Library>> libraries_;
  size_t reportedLines_ = 0;  // library log lines already accounted for by a Report
};

// Runs `call` with the library's standard output sent to standard error, so
// that the library's console lines never mix with the program's result.
template <typename Call>
auto WithConsoleOnStderr(Call call) -> decltype(call());
// The same with the library's standard output discarded.
template <typename Call>
auto WithConsoleDiscarded(Call call) -> decltype(call());

}  // namespace tallowmere::host

#include "tools/tallowmere/console_redirect.h"
