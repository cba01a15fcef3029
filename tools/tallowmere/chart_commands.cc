// tallowmere stats chart / stats report: pictures of a month of statistics.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "statslog/logproc/report_definition.h"
#include "tallowmere/statslog.h"
#include "tools/tallowmere/commands.h"
#include "tools/tallowmere/html_report.h"
#include "tools/tallowmere/period_option.h"
#include "tools/tallowmere/product_commands.h"
#include "tools/tallowmere/report_definitions.h"
#include "tools/tallowmere/svg_chart.h"

namespace tallowmere::host {
namespace {

// Option values shared by the chart and report subcommands. Each subcommand gets its own instance
// behind a shared_ptr, so its callback can read the parsed values after registration returns. An
// output of "-" means standard output. The report command clears it and requires --output.
// combine, allPostoffices and top are set only by report's own flags.
struct MonthOptions {
  std::string server;
  std::string scope;
  std::string postoffice;
  std::string section;
  std::string month;
  std::vector<std::string> keys;
  int item = 1;
  std::string statusFolder;
  std::string output = "-";
  std::string title;
  std::string definition;
  std::vector<std::string> bytes;
  std::string codePage = "auto";
  // report only
  bool combine = false;
  bool allPostoffices = false;
  int top = 20;
};

// Adds only the options both subcommands share. Each caller adds --output itself, because chart
// defaults to standard output while report requires a file.
void AddOptions(CLI::App* command, MonthOptions& o) {
  command->add_option("--section", o.section,
                      "INI section (the report's log schema), e.g. SMTP (default: the definition's LOGSCHEMA)");
  command->add_option("--month,--period", o.month,
                      "The month: a month key (D2026M11), 2026-11, last-month or this-month")
      ->required();
  command->add_option("--server", o.server, "Mail server name (default: the definition's SERVER, else this computer's name)");
  command->add_option("--scope", o.scope, "system, postoffice or nested (default: postoffice when --postoffice is given)");
  command->add_option("--postoffice", o.postoffice, "Postoffice whose statistics to draw (default: System)");
  command->add_option("--key", o.keys, "Key to draw (repeat for several; default: every key of the month)");
  command->add_option("--item", o.item, "Which number of a value list to draw (1 = the first)")
      ->check(CLI::Range(1, 1000));
  command->add_option("--status-folder", o.statusFolder,
                      "Folder of the flag files (default: the definition's STATSROOT, else none)");
  command->add_option("--definition", o.definition,
                      "Report definition that stored the section: its section, server, whether the values are "
                      "group lists and the names of their fields");
  command->add_option("--bytes", o.bytes, "Key (or field) that holds byte counts (repeat; keys whose name contains "
                                          "\"byte\" are taken as bytes anyway)");
  command->add_option("--code-page", o.codePage,
                      "How names with bytes above 127 are read: auto (UTF-8 where well formed, else 1252) or 1252");
  command->add_option("--title", o.title, "Title of the picture or page");
}

// The month of --month: a month key (or a day key of it), 2026-11,
// last-month or this-month.
Month ParseMonthOption(const std::string& text) {
  // Only a text of exactly 11 characters that starts with a letter goes straight to ParseMonth.
  // Every other form is resolved by ParseMonthPeriod against today's date, then parsed as a month.
  if (text.size() == 11 && std::isalpha(static_cast<unsigned char>(text[0]))) return ParseMonth(text);
  return ParseMonth(ParseMonthPeriod(text, "--month", Today()));
}

struct Request {
  StatsAddress address;
  Month month;
  ReadOptions read;
};

// Explicit options always win. The definition only fills the ones left empty. The definition is
// read before the section check, so its LOGSCHEMA can satisfy it. The scope and postoffice check
// comes last, after the definition may have supplied a postoffice.
Request Prepare(const MonthOptions& o) {
  Request request;
  request.read.keys = o.keys;
  request.read.item = o.item;
  request.read.byteKeys = o.bytes;
  request.read.codePage = ParseCodePage(o.codePage);
  std::string section = o.section, server = o.server, postoffice = o.postoffice, scope = o.scope;
  std::string statusFolder = o.statusFolder;
  if (!o.definition.empty()) {
    const std::vector<DefinitionFile> files = ReadDefinitionFiles({o.definition});
    // Anything other than exactly one file, for example a directory expanded into several, is a
    // usage error.
    if (files.size() != 1) throw HostError(kExitUsage, "--definition names one file, not a directory: " + o.definition);
    // The exit code comes from the file's own error rather than a fixed usage code.
    if (!files[0].error.empty()) throw HostError(files[0].exitCode, files[0].error);
    const logproc::ReportDefinition def = logproc::ParseReportDefinition(files[0].text);
    if (section.empty()) section = def.logSchema;
    if (server.empty()) server = def.server;
    if (statusFolder.empty()) statusFolder = def.statsRoot;
    // Given --key values decide what is read, so the definition's group-list flag is only used
    // when no keys are named.
    if (o.keys.empty()) request.read.groupList = def.resultType == 1;
    if (def.resultType == 1) {
      // A group list lives in the STATSROOT postoffice, or in System.
      if (postoffice.empty() && scope.empty() && !def.statsRoot.empty()) postoffice = def.statsRoot;
      // For a group list, field 0 names the group column. Fields 1 to fieldCount-1 become the
      // value names, in order.
      request.read.groupColumn = def.fields[0].name;
      for (int32_t j = 1; j < def.fieldCount; ++j) request.read.fieldNames.push_back(def.fields[static_cast<size_t>(j)].name);
    }
  }
  if (section.empty()) throw HostError(kExitUsage, "--section is required (or --definition naming a LOGSCHEMA)");
  request.month = ParseMonthOption(o.month);
  request.address = {server, ParseScope(scope, postoffice), postoffice, section};
  // Postoffice and nested scopes both read a single postoffice's tree, so they need a name. The
  // message repeats the scope as typed.
  if ((request.address.scope == TALLOWMERE_POSTOFFICE_SCOPE || request.address.scope == TALLOWMERE_NESTED_SCOPE) &&
      postoffice.empty()) {
    throw HostError(kExitUsage, "--postoffice is required with --scope " + o.scope);
  }
  request.read.statusFolder = statusFolder;
  return request;
}

MonthData Read(HostContext& context, const StatsAddress& address, const Month& month, const ReadOptions& options) {
  // The progress note goes only to a terminal and never with JSON output. "\r\033[K" then returns
  // to the line start and erases it, so nothing stays behind.
  const bool progress = isatty(STDERR_FILENO) == 1 && !context.json;
  if (progress) std::cerr << "reading " << address.section << " " << month.key << " ..." << std::flush;
  MonthData data = ReadMonth(address, month, options);
  if (progress) std::cerr << "\r\033[K";
  return data;
}

void Write(const std::string& path, const std::string& content) {
  if (path == "-") {
    std::cout << content;
    return;
  }
  // The stream is checked only after close, so a failed open, write or final flush all end in the
  // same HostError with the errno text.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  file.close();
  if (!file) throw HostError(kExitFailed, "cannot write " + path + ": " + std::strerror(errno));
}

// The JSON result handed to context.Report. Keys are listed in series order, and completeness is
// the month data's own text.
nlohmann::json Summary(const MonthData& data, const std::string& output) {
  nlohmann::json keys = nlohmann::json::array();
  for (const MonthSeries& s : data.series) keys.push_back(s.key);
  return {{"output", output},
          {"section", data.address.section},
          {"month", data.month.key},
          {"keys", keys},
          {"groupList", data.groupList},
          {"groups", data.groups.size()},
          {"daysWithData", data.DaysWithData()},
          {"days", data.month.days},
          {"completeness", data.CompletenessText()}};
}

// "report.html" + "acme.example" -> "report-acme.example.html", beside it.
std::string PostofficeFile(const std::string& output, const std::string& postoffice) {
  // The last dot counts as an extension only when it comes after the last slash. So "out/report" +
  // "a" becomes "out/report-a.html", and "v1.2/report" + "a" becomes "v1.2/report-a.html".
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string path = hasExtension ? output.substr(0, dot) : output;
  path += '-';
  path += postoffice;
  path += hasExtension ? output.substr(dot) : std::string(".html");
  return path;
}

// A file name as a relative link: bytes other than letters, digits and
// "._-" percent-encoded.
std::string Link(const std::string& path) {
  // With no slash, npos + 1 wraps to 0 and the whole path is kept. Example: "out/a b.html" becomes
  // "a%20b.html". The 8-byte buffer holds "%XX" and its terminator.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::string out;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
  return out;
}

// Totals of one postoffice in the order of the System page's series.
PostofficeTotals TotalsOf(const std::string& name, const MonthData& data, const MonthData& system) {
  // Each System series gets one total, so the columns line up with the System table. Keys are
  // matched case-insensitively. A key the postoffice lacks counts 0, and keys that only the
  // postoffice has are dropped.
  PostofficeTotals po{name, {}, data.DaysWithData(), {}};
  for (const MonthSeries& s : system.series) {
    double total = 0;
    for (const MonthSeries& own : data.series) {
      if (LowerAscii(own.key) == LowerAscii(s.key)) total = own.Total();
    }
    po.totals.push_back(total);
  }
  return po;
}

// Largest first by the "Total" series (else the first), then by name.
void SortPostoffices(std::vector<PostofficeTotals>& list, const MonthData& system) {
  // Picks the last series named exactly "Total", matched case-sensitively unlike TotalsOf. Without
  // one, column 0 is used. A list shorter than the column counts as 0. Example: (b 5), (a 5), (c
  // 9) sorts to c, a, b.
  size_t column = 0;
  for (size_t i = 0; i < system.series.size(); ++i) {
    if (system.series[i].key == "Total") column = i;
  }
  std::stable_sort(list.begin(), list.end(), [column](const PostofficeTotals& a, const PostofficeTotals& b) {
    const double x = column < a.totals.size() ? a.totals[column] : 0;
    const double y = column < b.totals.size() ? b.totals[column] : 0;
    return x != y ? x > y : a.name < b.name;
  });
}

void RunReport(HostContext& context, const MonthOptions& o) {
  const Request request = Prepare(o);
  // The previous month is read with the group-list setting the current read found. This way both
  // months have the same shape for the comparison on the page.
  const MonthData data = Read(context, request.address, request.month, request.read);
  ReadOptions previousOptions = request.read;
  previousOptions.groupList = data.groupList;
  const MonthData previous = Read(context, request.address, PreviousMonth(request.month), previousOptions);

  const bool system = request.address.scope != TALLOWMERE_POSTOFFICE_SCOPE &&
                      request.address.scope != TALLOWMERE_NESTED_SCOPE;
  if (o.allPostoffices && !system) {
    throw HostError(kExitUsage, "--all-postoffices writes the System report and one per postoffice: leave out "
                                "--postoffice and --scope");
  }
  if (o.allPostoffices && data.groupList) {
    throw HostError(kExitUsage, "--all-postoffices: " + data.address.section +
                                    " holds group lists, which have no per-postoffice totals");
  }
  ReportPage page;
  page.title = o.title;
  page.data = &data;
  page.previous = &previous;
  page.combine = o.combine;
  page.top = static_cast<size_t>(o.top);
  std::vector<std::string> written;
  // The postoffice table exists only on a System page of ordinary series. Each postoffice is read
  // separately with postoffice scope.
  if (system && !data.groupList) {
    ReadOptions poOptions = request.read;
    // Postoffice reads never use group lists, even when the System read chose them from the
    // definition.
    poOptions.groupList = false;
    for (const std::string& name : PostofficesWithStatistics(request.address.server)) {
      StatsAddress address = request.address;
      address.scope = TALLOWMERE_POSTOFFICE_SCOPE;
      address.postoffice = name;
      const MonthData own = Read(context, address, request.month, poOptions);
      // A postoffice without any day of data gets neither a table row nor a page of its own.
      if (own.DaysWithData() == 0) continue;
      PostofficeTotals totals = TotalsOf(name, own, data);
      if (o.allPostoffices) {
        // The page lands in the same directory as the System report. The bare file names from Link
        // therefore work as relative links in both directions.
        const std::string path = PostofficeFile(o.output, name);
        ReadOptions ownPrevious = poOptions;
        const MonthData before = Read(context, address, PreviousMonth(request.month), ownPrevious);
        ReportPage ownPage;
        ownPage.data = &own;
        ownPage.previous = &before;
        ownPage.combine = o.combine;
        ownPage.top = page.top;
        ownPage.systemLink = Link(o.output);
        Write(path, RenderHtmlReport(ownPage));
        written.push_back(path);
        totals.link = Link(path);
      }
      page.postoffices.push_back(std::move(totals));
    }
    // Sorted only after every postoffice has been collected. The order of
    // PostofficesWithStatistics does not matter.
    SortPostoffices(page.postoffices, data);
  }
  // The System page is written last, after all postoffice pages it links to exist.
  Write(o.output, RenderHtmlReport(page));
  nlohmann::json summary = Summary(data, o.output);
  summary["postofficeReports"] = written;
  std::string text = "wrote " + o.output;
  text += " (" + std::to_string(data.series.size()) + " key(s), " + DaysText(data);
  if (!written.empty()) text += "; and " + std::to_string(written.size()) + " postoffice report(s) beside it";
  text += ")";
  context.Report(true, summary, text);
}

}  // namespace

// context is captured by reference, so it must outlive the parsed command's callbacks. The options
// are captured by shared_ptr and live as long as the callbacks.
void RegisterChartCommands(CLI::App& stats, HostContext& context) {
  auto chart = std::make_shared<MonthOptions>();
  CLI::App* chartCommand = stats.add_subcommand(
      "chart", "Draw the day values of a month as an SVG picture (one line per key, with legend and the days "
               "without data shaded)");
  AddOptions(chartCommand, *chart);
  chartCommand->add_option("--output,-o", chart->output, "SVG file to write (default: standard output)");
  chartCommand->callback([&context, chart] {
    const Request request = Prepare(*chart);
    const MonthData data = Read(context, request.address, request.month, request.read);
    ChartOptions options;
    options.title = chart->title;
    Write(chart->output, RenderSvgChart(data, options));
    // The success line is reported only for a file. When the SVG goes to standard output, that
    // stream carries nothing but the picture.
    if (chart->output != "-") {
      std::string text = "wrote " + chart->output;
      text += " (" + std::to_string(data.series.size()) + " key(s), " + DaysText(data) + ")";
      context.Report(true, Summary(data, chart->output), text);
    }
    // An empty month is not an error: the picture is still written, and a note goes to standard
    // error.
    if (data.series.empty()) {
      std::cerr << "tallowmere: no values stored for " << data.address.section << " in " << data.month.key << '\n';
    }
  });

  auto report = std::make_shared<MonthOptions>();
  // The "-" default is cleared because report writes HTML files beside its output and requires
  // --output.
  report->output = "";
  CLI::App* reportCommand = stats.add_subcommand(
      "report", "Write one self-contained HTML page for a month: overview with the previous month, postoffices, "
                "top lists of group lists, charts and the day values");
  AddOptions(reportCommand, *report);
  reportCommand->add_option("--output,-o", report->output, "HTML file to write")->required();
  reportCommand->add_flag("--combine", report->combine, "Draw every key in one chart instead of one small chart each");
  reportCommand->add_flag("--all-postoffices", report->allPostoffices,
                          "Also write each postoffice's report beside the System report (FILE-POSTOFFICE.html), "
                          "linked from its postoffice table");
  reportCommand->add_option("--top", report->top, "Rows of each top list (default 20)")->check(CLI::Range(1, 10000));
  reportCommand->callback([&context, report] { RunReport(context, *report); });
}

}  // namespace tallowmere::host
