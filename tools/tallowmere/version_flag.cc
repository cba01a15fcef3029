// tallowmere --version: the program's version (the project's, from CMake)
// and that of each library it loads, read from the loaded library's file.
#include <iostream>

#include "tools/tallowmere/commands.h"

#ifndef TALLOWMERE_VERSION
#error "TALLOWMERE_VERSION must be defined by the build (tools/tallowmere/CMakeLists.txt)"
#endif

namespace tallowmere::host {
namespace {

// Each library is loaded on its own try block, so one failure is recorded in both the JSON and the
// text and the loop goes on to the others.
void PrintVersions(HostContext& context) {
  nlohmann::json libraries = nlohmann::json::object();
  std::string text = std::string("tallowmere ") + TALLOWMERE_VERSION + "\n";
  bool allLoaded = true;
  for (const char* name : {"listprov", "smtpprov", "statslog"}) {
    try {
      const std::string file = context.Load(name).RealPath();
      std::string version = VersionFromFileName(file);
      if (version.empty()) version = "(no version in the file name)";
      libraries[name] = {{"version", version}, {"file", file}};
      text += std::string("lib") + name + " " + version + " (" + file + ")\n";
    } catch (const HostError& error) {
      allLoaded = false;
      libraries[name] = {{"error", error.what()}};
      text += std::string("lib") + name + ": not loaded: " + error.what() + "\n";
    }
  }
  // Removes the last newline. The text is never empty because it starts with the program's own
  // line.
  text.pop_back();
  context.Report(allLoaded, {{"version", TALLOWMERE_VERSION}, {"libraries", libraries}}, text);
  // The exit code is set only after the report, and only when some library failed to load.
  if (!allLoaded) context.exitCode = kExitNoLibrary;
}

}  // namespace

void RegisterVersionFlag(CLI::App& app, HostContext& context) {
  app.add_flag_callback(
      "--version",
      [&context] {
        PrintVersions(context);
        // CLI::Success stops parsing at once, so no command runs after the versions are printed.
        throw CLI::Success();
      },
      "Print the version of the program and of each library it loads, then exit");
}

}  // namespace tallowmere::host
