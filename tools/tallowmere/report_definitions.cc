/*
 * Gathers report definition files from the paths given, runs a callback on each, and derives a
 * definition's period text and its summary targets. ReadDefinitionFiles carries read failures as
 * error text and an exit code rather than throwing. ForEachDefinition reports those failures
 * through the context and runs the callback on the rest. SummaryTargets uses
 * PostofficesWithStatistics to list the postoffices that get a month summary.
 */
#include "tools/tallowmere/report_definitions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/file_system.h"
#include "statslog/stats/mail_root.h"
#include "statslog/stats/stats_path.h"
#include "tallowmere/statslog.h"
#include "tools/tallowmere/host_error.h"

namespace tallowmere::host {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives exit code 2 and an error. The text read so far, possibly
// empty, is still kept.
DefinitionFile ReadOne(const std::string& path) {
  DefinitionFile file{path, {}, {}, 0};
  std::ifstream input(path, std::ios::binary);
  std::stringstream text;
  if (input) text << input.rdbuf();
  if (!input || input.bad()) {
    file.error = "cannot read the report definition " + path;
    file.exitCode = kExitUsage;
  }
  file.text = text.str();
  return file;
}

// Only visible names ending in .xml, in any letter case, count: "Daily.XML" does, but
// ".hidden.xml" and "notes.txt" do not.
bool IsDefinitionName(const fs::path& name) {
  const std::string text = name.filename().string();
  if (text.empty() || text[0] == '.') return false;
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return extension == ".xml";
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::vector<DefinitionFile> ReadDefinitionFiles(const std::vector<std::string>& paths) {
  std::vector<DefinitionFile> files;
  for (const std::string& path : paths) {
    std::error_code error;
    // Anything that is not a directory, a missing path included, is read as a file. A bad path
    // therefore shows up as ReadOne's read error.
    if (!fs::is_directory(path, error)) {
      files.push_back(ReadOne(path));
      continue;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path, error)) {
      std::error_code kind;
      if (IsDefinitionName(entry.path()) && entry.is_regular_file(kind)) names.push_back(entry.path().string());
    }
    if (error) {
      files.push_back({path, {}, "cannot read the directory " + path + ": " + error.message(), kExitUsage});
      continue;
    }
    if (names.empty()) {
      files.push_back({path, {}, "no report definitions (*.xml files) in " + path, kExitFailed});
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.push_back(ReadOne(name));
  }
  return files;
}

void ForEachDefinition(HostContext& context, const std::vector<std::string>& paths,
                       const std::function<void(const DefinitionFile&)>& run) {
  const std::vector<DefinitionFile> files = ReadDefinitionFiles(paths);
  int worst = kExitOk;
  for (const DefinitionFile& file : files) {
    // Headers are printed only in text mode and only for more than one file. Each header after the
    // first is set off by a blank line.
    if (files.size() > 1 && !context.json) {
      std::cout << (&file == &files.front() ? "" : "\n") << "definition: " << file.path << '\n';
    }
    if (!file.error.empty()) {
      context.ReportError(file.exitCode, file.error);
    } else {
      try {
        run(file);
      } catch (const HostError& error) {
        // A missing library would fail every remaining definition the same way, so it is passed on
        // and ends the loop.
        if (error.exitCode() == kExitNoLibrary) throw;
        context.ReportError(error.exitCode(), file.path + ": " + error.what());
      }
    }
    // context.exitCode is read after every file and the maximum is kept, so the final code is the
    // highest any file left, whatever later files set it to.
    worst = std::max(worst, context.exitCode);
  }
  context.exitCode = worst;
}

std::string WithPeriod(const std::string& text, const std::string& dayKey) {
  static const std::string open = "<PERIOD>", close = "</PERIOD>";
  const size_t start = text.find(open);
  // Only the first <PERIOD> is changed. Example: "<R><PERIOD>x</PERIOD></R>" with D2026M11D05
  // becomes "<R><PERIOD>D2026M11D05</PERIOD></R>". Without the element, a whole PERIOD element is
  // appended on a line of its own.
  if (start == std::string::npos) return text + "\n" + open + dayKey + close + "\n";
  const size_t valueStart = start + open.size();
  const size_t end = text.find(close, valueStart);
  if (end == std::string::npos) {
    throw HostError(kExitUsage, "the report definition has <PERIOD> without </PERIOD>");
  }
  return text.substr(0, valueStart) + dayKey + text.substr(end);
}

std::vector<std::string> PostofficesWithStatistics(const std::string& serverName) {
  const std::string root = platform::ToNativePath(stats::GetMailRoot());
  const std::string server = stats::ResolveServer(serverName);
  std::vector<std::string> postoffices;
  platform::DirectorySearch search;
  platform::DirectoryEntry entry;
  for (bool more = search.First(root + "/*", entry); more; more = search.Next(entry)) {
    // Plain files, dot names, System in any letter case, and names that stats::IsSafeComponent
    // rejects are all skipped before any path is built from them.
    if ((entry.attributes & platform::kAttrDirectory) == 0 || entry.name[0] == '.' ||
        EqualsNoCase(entry.name, "System") || !stats::IsSafeComponent(entry.name)) {
      continue;
    }
    if (platform::DirectoryExists(root + "/" + entry.name + "/STATSROOT/Servers/" + server)) {
      postoffices.push_back(entry.name);
    }
  }
  std::sort(postoffices.begin(), postoffices.end());
  return postoffices;
}

std::vector<SummaryTarget> SummaryTargets(const logproc::ReportDefinition& def, const std::string& monthKey) {
  // Example: STATSROOT "Totals" and month D2026M11 give "Totals\D2026M11"; without STATSROOT the
  // result is just "D2026M11".
  const std::string periodPath = def.statsRoot.empty() ? monthKey : def.statsRoot + "\\" + monthKey;
  // RESULTTYPE 1 gives one postoffice-scope target, in STATSROOT or else System. Any other type
  // gives every postoffice with statistics of the server and, last, the system scope with an empty
  // postoffice.
  if (def.resultType == 1) {
    const std::string postoffice = def.statsRoot.empty() ? std::string("System") : def.statsRoot;
    return {{def.server, TALLOWMERE_POSTOFFICE_SCOPE, postoffice, def.logSchema, periodPath}};
  }
  std::vector<SummaryTarget> targets;
  for (const std::string& postoffice : PostofficesWithStatistics(def.server)) {
    targets.push_back({def.server, TALLOWMERE_POSTOFFICE_SCOPE, postoffice, def.logSchema, periodPath});
  }
  targets.push_back({def.server, TALLOWMERE_SYSTEM_SCOPE, "", def.logSchema, periodPath});
  return targets;
}

}  // namespace tallowmere::host
