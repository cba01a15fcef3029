// tallowmere: a command-line host for the project's libraries. It loads them
// with dlopen, as the mail server's services do, and calls their exports.
// Exit codes (also in --help): 0 done, 1 refused or nothing found, 2 bad
// command line, 3 library or export missing, 4 the database failed.
#include <cstring>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/tallowmere/commands.h"
#include "tools/tallowmere/product_commands.h"

int main(int argc, char** argv) {
  using tallowmere::host::HostContext;
  using tallowmere::host::HostError;

  HostContext context;
  // Errors found before the option itself is parsed are JSON too.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) context.json = true;
  }
  CLI::App app{"tallowmere: administer the mail server's statistics and stores through its libraries"};
  app.fallthrough();
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 done; 1 the library refused or found nothing; 2 bad command line; 3 a library or one of its "
      "exports missing; 4 the database failed (the library's lines are on standard error).");
  app.add_flag("--json", context.json, "Print each result as one JSON object (errors too)");
  app.add_flag("--verbose", context.verbose,
               "Show every line the libraries log or print (connections, statements, console lines) on standard "
               "error");
  app.add_option("--library-dir", context.libraryDir,
                 "Directory of the lib*.so files (default: $TALLOWMERE_LIBRARY_DIR, else ../lib beside this "
                 "program)");
  tallowmere::host::RegisterVersionFlag(app, context);

  CLI::App* stats = tallowmere::host::RegisterStatsCommands(app, context);
  tallowmere::host::RegisterLogProcessingCommands(*stats, context);
  tallowmere::host::RegisterStoreCommands(app, context);
  tallowmere::host::RegisterProductCommands(app, stats, context);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (app.exit(error) == 0) return context.exitCode;  // --help, --version
    context.ReportError(tallowmere::host::kExitUsage, error.what(), false);  // CLI11 printed it
  } catch (const HostError& error) {
    context.ReportError(error.exitCode(), error.what());
  } catch (const std::exception& error) {
    context.ReportError(tallowmere::host::kExitFailed, error.what());
  }
  return context.exitCode;
}
