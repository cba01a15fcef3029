/*
 * Implements HostContext. Load keeps each library loaded once per name and attaches it to the
 * process-wide LibraryLog. Report turns a command's result, together with the library log lines
 * written since the previous Report, into stdout and stderr output and the exit code. Because
 * Report advances its mark on every call, each log line is judged by exactly one Report.
 */
#include "tools/tallowmere/host_context.h"

#include <iostream>
#include <utility>

#include "tools/tallowmere/library_log.h"

namespace tallowmere::host {
namespace {

void PrintJson(const nlohmann::json& object) {
  // The replace error handler substitutes invalid UTF-8 coming from library text instead of
  // throwing, and -1 gives the single-line form the --json output needs.
  std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

Library& HostContext::Load(const std::string& name) {
  // operator[] inserts an empty slot on first use. If the Library constructor throws, the slot
  // stays empty and the next Load of that name tries again.
  auto& slot = libraries_[name];
  if (!slot) {
    slot = std::make_unique<Library>(LibraryFile(LibraryDirectory(libraryDir), name));
    LibraryLog::Instance().SetEcho(verbose);
    LibraryLog::Instance().Attach(*slot, name);
  }
  return *slot;
}

void HostContext::Report(bool ok, nlohmann::json object, const std::string& text) {
  const LibraryLog& log = LibraryLog::Instance();
  // std::exchange stores the current mark for the next Report and returns the previous one, so
  // only lines in [since, mark) are examined.
  const size_t since = std::exchange(reportedLines_, log.Mark());
  const auto failures = log.LinesSince(since, LibraryLog::Kind::kFailure);
  const auto refusals = log.LinesSince(since, LibraryLog::Kind::kRefused);
  // When both kinds are present, failures are shown and refusals are left out.
  const auto& shown = failures.empty() ? refusals : failures;
  if (!shown.empty()) {
    nlohmann::json lines = nlohmann::json::array();
    std::cerr << "tallowmere: " << (failures.empty() ? "the library refused the operation" : "the database failed")
              << (verbose ? " (the library's lines are above)\n" : ":\n");
    for (const LibraryLog::Line& line : shown) {
      if (!verbose) std::cerr << "  lib" << line.library << ": " << line.text << '\n';  // else echoed already
      lines.push_back("lib" + line.library + ": " + line.text);
    }
    object["libraryLines"] = lines;
  }
  // A logged failure overrides both `ok` and `text`: the exit code becomes kExitDatabase and text
  // mode prints nothing on stdout.
  if (!failures.empty()) {
    exitCode = kExitDatabase;
    object["error"] = "the database failed";
    object["exitCode"] = exitCode;
    object["ok"] = false;
    if (json) PrintJson(object);
    return;
  }
  exitCode = ok ? kExitOk : kExitFailed;
  if (json) {
    object["ok"] = ok;
    PrintJson(object);
  } else if (!text.empty()) {
    std::cout << text << '\n';
  }
}

void HostContext::ReportError(int code, const std::string& message, bool onStderr) {
  exitCode = code;
  if (onStderr) std::cerr << "tallowmere: " << message << '\n';
  if (json) PrintJson({{"ok", false}, {"error", message}, {"exitCode", code}});
}

}  // namespace tallowmere::host
