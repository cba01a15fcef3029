// tallowmere stats ...: values and status flags of the statistics tree, the
// period summary and the purges, through libstatslog's exports. The summary
// runs for the --server/--section given, or for where report definitions
// store their results (report_definitions.h).
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tallowmere/statslog.h"
#include "tools/tallowmere/commands.h"
#include "tools/tallowmere/period_option.h"
#include "tools/tallowmere/report_definitions.h"

namespace tallowmere::host {
namespace {

// Where a value lives, as given on the command line.
struct Address {
  std::string server;
  // Scope as typed; ParseScope turns it, together with postoffice, into the library's number.
  std::string scope;
  std::string postoffice;
  std::string section;
  // The file name, usually a period key. It stays empty for summary, which takes no --file.
  std::string file;
};


// An empty --server is passed to the library as a null pointer, not as an empty string.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// `sectionRequired` is false only for summary, where report definitions can take the place of
// --section. `withFile` adds a required --file.
void AddAddressOptions(CLI::App* command, Address& address, bool withFile, bool sectionRequired = true) {
  command->add_option("--server", address.server, "Mail server name (default: this computer's name)");
  command->add_option("--scope", address.scope,
                      "system, postoffice or nested (or the number); default: postoffice when "
                      "--postoffice is given, else system");
  command->add_option("--postoffice", address.postoffice,
                      "Postoffice (branch) name; for --scope nested \"postoffice\\level\"");
  command->add_option("--section", address.section, "INI section (the report's log schema)")
      ->required(sectionRequired);
  if (withFile) {
    command->add_option("--file", address.file, "File name without .INI, usually a period key; may be folder\\name")
        ->required();
  }
}

using GetFunction = decltype(&::GetStatsString);
using SetFunction = decltype(&::SetStatsString);

// Reads a whole value (or the key list, key empty), growing the buffer until
// it fits. nullopt when nothing was found.
std::optional<std::string> ReadWhole(GetFunction get, const Address& address, const std::string& key,
                                     std::vector<std::string>* keyList) {
  // The scope is parsed before the first library call, so a bad --scope throws without reaching
  // the library.
  const int32_t scope = ParseScope(address.scope, address.postoffice);
  // The buffer starts at 1024 bytes and grows fourfold (1024, 4096, ... 268435456) whenever the
  // result may have been cut. Once the size reaches 1 << 28, whatever was read is returned.
  for (int32_t size = 1024;; size *= 4) {
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    const int32_t found = get(OrNull(address.server), scope, address.postoffice.c_str(), address.section.c_str(),
                              address.file.c_str(), key.c_str(), buffer.data(), size);
    // Any result other than 1 means nothing was found, and there is no retry.
    if (found != 1) return std::nullopt;
    if (keyList == nullptr) {
      const size_t length = strnlen(buffer.data(), buffer.size());
      // A value is complete when its NUL comes before the last byte. At 1024 bytes a
      // 1022-character value returns, while a 1023-character one fills the buffer and is read
      // again at 4096.
      if (length + 1 < buffer.size() || size >= (1 << 28)) return std::string(buffer.data(), length);
      continue;
    }
    // The list is cut (ending in two NULs at size - 2) when it did not fit.
    keyList->clear();
    size_t position = 0;
    // The list is a run of NUL-separated names that ends at an empty name. Each name is copied
    // into keyList, and position moves past its NUL.
    while (position < buffer.size() && buffer[position] != '\0') {
      const size_t length = strnlen(buffer.data() + position, buffer.size() - position);
      keyList->emplace_back(buffer.data() + position, length);
      position += length + 1;
    }
    // More than two bytes to spare means the list was not cut. The names are in keyList; the empty
    // string returned only marks that something was found.
    if (position + 2 < buffer.size() || size >= (1 << 28)) return std::string();
  }
}

void RunGet(HostContext& context, GetFunction get, const Address& address, const std::string& key) {
  nlohmann::json result{{"section", address.section}, {"file", address.file}};
  // An empty key asks the library for the section's key names. In text mode they are printed one
  // per line.
  if (key.empty()) {
    std::vector<std::string> keys;
    const bool found = ReadWhole(get, address, key, &keys).has_value();
    result["keys"] = keys;
    std::string text;
    for (const std::string& name : keys) text += (text.empty() ? "" : "\n") + name;
    context.Report(found, result, text);
    return;
  }
  result["key"] = key;
  const auto value = ReadWhole(get, address, key, nullptr);
  result["value"] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  context.Report(value.has_value(), result, value.value_or(""));
  // In JSON mode the null value already shows that nothing was found, so this message goes out
  // only in text mode.
  if (!value && !context.json) std::cerr << "tallowmere: no value for " << key << '\n';
}

void RunSet(HostContext& context, SetFunction set, const Address& address, const std::string& key,
            const std::optional<std::string>& value) {
  // The key is passed in a writable copy, and the reported key is read back from that copy after
  // the call. The report therefore shows whatever the buffer holds at that point.
  std::vector<char> keyBuffer(key.begin(), key.end());
  keyBuffer.push_back('\0');
  // A removal passes a null value pointer.
  const int32_t ok = set(OrNull(address.server), ParseScope(address.scope, address.postoffice), address.postoffice.c_str(),
                         address.file.c_str(), address.section.c_str(), keyBuffer.data(),
                         value ? value->c_str() : nullptr);
  nlohmann::json result{{"section", address.section}, {"file", address.file}, {"key", keyBuffer.data()}};
  context.Report(ok == 1, result, "");
  if (ok != 1 && !context.json) {
    std::cerr << "tallowmere: the library refused the write (unsafe or missing postoffice, unsafe name, "
                 "unstorable key or value, or the file could not be written)\n";
  }
}

// "get" and "set" for one tree, under `parent`.
void AddGetSet(CLI::App* parent, HostContext& context, const char* what, const char* getName,
               const char* setName) {
  // Options are bound to heap objects that the callbacks own jointly, so the bound storage
  // outlives this function. `context` is captured by reference and must outlive parsing.
  auto address = std::make_shared<Address>();
  auto key = std::make_shared<std::string>();
  CLI::App* get = parent->add_subcommand("get", std::string("Read a ") + what + " (or, without --key, the keys of the section)");
  AddAddressOptions(get, *address, true);
  get->add_option("--key", *key, "Key to read; omitted: list the section's keys");
  get->callback([&context, address, key, getName] {
    RunGet(context, context.Load("statslog").Function<GetFunction>(getName), *address, *key);
  });

  // set has its own address and key, so its options share no storage with get's.
  auto setAddress = std::make_shared<Address>();
  auto setKey = std::make_shared<std::string>();
  auto value = std::make_shared<std::string>();
  auto remove = std::make_shared<bool>(false);
  CLI::App* set = parent->add_subcommand("set", std::string("Write (or remove) a ") + what);
  AddAddressOptions(set, *setAddress, true);
  set->add_option("--key", *setKey, "Key to write (\"=\" is stored as \":\")")->required();
  // The option group makes CLI11 refuse a command line that has both or neither of --value and
  // --remove.
  auto* choice = set->add_option_group("value", "exactly one of --value and --remove");
  choice->add_option("--value", *value, "Text to store");
  choice->add_flag("--remove", *remove, "Remove the key");
  choice->require_option(1);
  set->callback([&context, setAddress, setKey, value, remove, setName] {
    // --remove sends no value. Otherwise the --value text is sent, even when it is empty.
    const std::optional<std::string> text = *remove ? std::nullopt : std::optional<std::string>(*value);
    RunSet(context, context.Load("statslog").Function<SetFunction>(setName), *setAddress, *setKey, text);
  });
}

// Maps a summary state to its name. Any number not listed, 0 included, is named none.
const char* StateName(int32_t state) {
  switch (state) {
    case 1: return "complete";
    case -1: return "partial";
    case -2: return "nodata";
    default: return "none";
  }
}

struct SummaryOptions {
  Address address;
  std::string period;
  std::string key;
  std::vector<std::string> definitions;
};

// One GeneratePeriodSummary call; the library's "Section:" lines are shown
// (on stderr) only with --verbose.
int32_t Summarise(HostContext& context, const SummaryTarget& target, const std::string& key) {
  // The export is looked up on every call. The two fixed arguments are always 0.
  const auto generate =
      context.Load("statslog").Function<decltype(&::GeneratePeriodSummary)>("GeneratePeriodSummary");
  const auto call = [&] {
    return generate(OrNull(target.server), target.scope, target.postoffice.c_str(), target.section.c_str(),
                    target.periodPath.c_str(), 0, key.c_str(), 0);
  };
  return context.verbose ? WithConsoleOnStderr(call) : WithConsoleDiscarded(call);
}

// --period: a month (period_option.h), optionally after "folder\" (the
// folder of the flag file).
std::string SummaryPeriod(const std::string& text) {
  // Only the text after the last backslash is parsed as a month; everything before it, the
  // backslash included, is kept as the folder. Example: "Totals\2026-11" gives "Totals\D2026M11".
  const size_t slash = text.rfind('\\');
  const std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  return folder + ParseMonthPeriod(text.substr(folder.size()), "--period", Today());
}

void SummariseAddress(HostContext& context, const SummaryOptions& o, const std::string& period) {
  const Address& a = o.address;
  // This is checked here rather than by CLI11 because --section is optional when definitions are
  // named.
  if (a.section.empty()) throw HostError(kExitUsage, "summary: --section is required (or name report definitions)");
  const SummaryTarget target{a.server, ParseScope(a.scope, a.postoffice), a.postoffice, a.section, period};
  const int32_t state = Summarise(context, target, o.key);
  nlohmann::json result{{"section", a.section}, {"period", period}};
  // With --key, the library's return is not read as a state. The result is reported as done, with
  // no state fields.
  if (!o.key.empty()) {
    result["key"] = o.key;
    context.Report(true, result, "");
    return;
  }
  result["state"] = state;
  result["stateName"] = StateName(state);
  // Only state 0 counts as failure; partial and nodata still count as done.
  context.Report(state != 0, result, StateName(state));
  if (state == 0 && !context.json) {
    std::cerr << "tallowmere: the month was not summarised (a day file that cannot be read, a month file that "
                 "cannot be written, or a refused name)\n";
  }
}

// The month summaries matching every report definition named, one line (or
// JSON object) each; the exit code is the highest of them.
void SummariseDefinitions(HostContext& context, const SummaryOptions& o, const std::string& month) {
  const Address& a = o.address;
  // With definitions, any address option or --key is refused, because each definition supplies its
  // own server, section and postoffices.
  if (!a.section.empty() || !a.server.empty() || !a.postoffice.empty() || !a.scope.empty() || !o.key.empty()) {
    throw HostError(kExitUsage, "summary: with report definitions, server, section and postoffices come from them "
                                "(leave out --section, --server, --postoffice, --scope and --key)");
  }
  if (month.find('\\') != std::string::npos) {
    throw HostError(kExitUsage, "summary: with report definitions the flag folder is their STATSROOT; give "
                                "--period a month only");
  }
  ForEachDefinition(context, o.definitions, [&](const DefinitionFile& file) {
    const logproc::ReportDefinition def = logproc::ParseReportDefinition(file.text);
    int worst = kExitOk;
    // Each target is reported on its own. The highest exit code among them is kept for the
    // definition, as ForEachDefinition keeps it across definitions.
    for (const SummaryTarget& target : SummaryTargets(def, month)) {
      const int32_t state = Summarise(context, target, "");
      // An empty postoffice (system scope) and an empty server are shown by name in the output.
      const std::string postoffice = target.postoffice.empty() ? "System" : target.postoffice;
      const std::string server = target.server.empty() ? "(this computer)" : target.server;
      context.Report(state != 0,
                     {{"definition", file.path}, {"server", target.server}, {"postoffice", postoffice},
                      {"section", target.section}, {"period", target.periodPath}, {"state", state},
                      {"stateName", StateName(state)}},
                     server + " " + postoffice + " [" + target.section + "] " + target.periodPath + ": " +
                         (state == 0 ? "not summarised" : StateName(state)));
      worst = std::max(worst, context.exitCode);
    }
    context.exitCode = worst;
  });
}

}  // namespace

int32_t ParseScope(const std::string& scopeText, const std::string& postoffice) {
  std::string scope = scopeText;
  // Without --scope, the scope is postoffice when a postoffice is named, else system. Example:
  // --postoffice Sales alone gives the postoffice scope.
  if (scope.empty()) scope = postoffice.empty() ? "system" : "postoffice";
  if (scope == "system") return TALLOWMERE_SYSTEM_SCOPE;
  if (scope == "postoffice") return TALLOWMERE_POSTOFFICE_SCOPE;
  if (scope == "nested") return TALLOWMERE_NESTED_SCOPE;
  int32_t number = 0;
  // Any other text must be a whole decimal int32. Example: "7" gives 7, while "7x" and "nested2"
  // are refused with exit code 2.
  const auto [end, error] = std::from_chars(scope.data(), scope.data() + scope.size(), number);
  if (error != std::errc() || end != scope.data() + scope.size()) {
    throw HostError(kExitUsage, "--scope: expected system, postoffice, nested or a number, got \"" + scope + "\"");
  }
  return number;
}

CLI::App* RegisterStatsCommands(CLI::App& app, HostContext& context) {
  CLI::App* stats = app.add_subcommand("stats", "Statistics values, status flags, month summaries and purges (libstatslog)");
  // A bare "stats" with no subcommand is a usage error.
  stats->require_subcommand(1);

  AddGetSet(stats, context, "statistics value", "GetStatsString", "SetStatsString");
  CLI::App* flag = stats->add_subcommand("flag", "Status flags (LastModified, State) of the statistics files");
  flag->require_subcommand(1);
  // The same get/set pair sits under "flag", bound to the status-string exports.
  AddGetSet(flag, context, "status flag", "GetStatsStatusString", "SetStatsStatusString");

  auto summary = std::make_shared<SummaryOptions>();
  CLI::App* summaryCommand = stats->add_subcommand(
      "summary",
      "Add up the day files of a month into the month file (all keys, or one with --key), for --section (and "
      "--server, --postoffice) or for every report definition named");
  // There is no --file, since the period names the file, and --section is optional because
  // definitions may stand in for it.
  AddAddressOptions(summaryCommand, summary->address, false, false);
  summaryCommand->add_option("DEFINITION", summary->definitions,
                             "Report definition file or directory (*.xml): summarise where each stores its results "
                             "(its SERVER and LOGSCHEMA; System, and every postoffice with statistics of the "
                             "server, or its STATSROOT)");
  summaryCommand
      ->add_option("--period", summary->period,
                   "The month: a month key (D2026M11), 2026-11, last-month or this-month (local time); "
                   "\"folder\\month\" puts the flag file into the folder")
      ->required();
  summaryCommand->add_option("--key", summary->key, "Summarise only this key (no flags are written)");
  summaryCommand->callback([&context, summary] {
    const std::string period = SummaryPeriod(summary->period);
    if (summary->definitions.empty()) {
      SummariseAddress(context, *summary, period);
    } else {
      SummariseDefinitions(context, *summary, period);
    }
  });

  // -1 marks --older-than as not given. CLI::NonNegativeNumber keeps any value that is given at 0
  // or more.
  auto all = std::make_shared<bool>(false);
  auto before = std::make_shared<std::string>();
  auto olderThan = std::make_shared<int>(-1);
  CLI::App* purge = stats->add_subcommand("purge", "Remove statistics: everything, or the values files up to a day");
  auto* what = purge->add_option_group("what", "exactly one of --all, --before and --older-than");
  what->add_flag("--all", *all, "Remove every branch's STATSROOT (values and flags)");
  what->add_option("--before", *before,
                   "Day key: remove the values files of that day and every earlier period");
  what->add_option("--older-than", *olderThan,
                   "Days: remove the values files of the days more than DAYS days before today (and of the "
                   "months wholly before them)")
      ->check(CLI::NonNegativeNumber);
  what->require_option(1);
  purge->callback([&context, all, before, olderThan] {
    auto& library = context.Load("statslog");
    // --older-than N becomes a --before day key N + 1 days back, so the N days before today are
    // kept. Example: today 2026-11-05 and N = 3 give D2026M11D01, which leaves 2 to 5 November.
    if (*olderThan >= 0) *before = DayKey(AddDays(Today(), -(*olderThan + 1)));
    // --all calls PurgeEntireStatsCache. Otherwise the day key, typed or derived, goes to
    // PurgeStatsCacheBeforeDate.
    const int32_t ok = *all ? library.Function<decltype(&::PurgeEntireStatsCache)>("PurgeEntireStatsCache")()
                            : library.Function<decltype(&::PurgeStatsCacheBeforeDate)>(
                                  "PurgeStatsCacheBeforeDate")(before->c_str());
    nlohmann::json result{{"purge", *all ? "all" : "before"}};
    if (!*all) result["before"] = *before;
    // The text output is empty on failure, and the reason goes to standard error below.
    context.Report(ok == 1, result,
                   ok != 1 ? "" : *all ? "removed every STATSROOT" : "removed the values files up to " + *before);
    if (ok != 1 && !context.json) std::cerr << "tallowmere: purge failed (bad day key?)\n";
  });
  return stats;
}

}  // namespace tallowmere::host
