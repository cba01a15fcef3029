/*
 * Builds one self-contained HTML page for a month of statistics from a ReportPage. The page has
 * inline CSS and a header naming the section, postoffice and server. The sections follow in a
 * fixed order: totals compared with the previous month, per-postoffice totals, top lists by group,
 * SVG charts from RenderSvgChart, and the per-day table. Each section helper appends to the same
 * string. Text taken from the data passes through XmlEscape, and rows carry data-* attributes with
 * raw numbers from FormatNumber beside the formatted values, so the figures can be read back from
 * the page. DaysText is exported and is also used for the overview's month state.
 */
#include "tools/tallowmere/html_report.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "tools/tallowmere/report_text.h"
#include "tools/tallowmere/svg_chart.h"

namespace tallowmere::host {
namespace {

// The style is inlined so the page needs no other files. Its classes match the markup emitted
// below: state/gaps/empty from Overview, up/down from ChangeCell, no-data from DayTable, the share
// bar from TopLists, and charts.combined from Charts.
constexpr const char* kStyle =
    "*{box-sizing:border-box}\n"
    "body{font-family:system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;margin:0 auto;padding:1.2em;"
    "max-width:1240px;color:#1d2330;background:#fff;line-height:1.4}\n"
    "h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.2em;margin:1.8em 0 .6em;padding-bottom:.2em;"
    "border-bottom:2px solid #e3e7ee}h3{font-size:1em;margin:.2em 0 .4em}\n"
    ".where{color:#55607a;margin:0 0 1em}\n"
    ".state{font-size:1.1em;padding:.6em .8em;border-radius:.4em;background:#e6f4ea;border-left:5px solid #2e8540}\n"
    ".state.gaps{background:#fff4e0;border-left-color:#d98200}\n"
    ".state.empty{background:#fde8e8;border-left-color:#c62828}\n"
    ".scroll{overflow-x:auto;-webkit-overflow-scrolling:touch}\n"
    "table{border-collapse:collapse;font-size:.92em;margin:.3em 0 1em;min-width:100%}\n"
    "th,td{padding:.3em .6em;text-align:right;border-bottom:1px solid #e3e7ee;white-space:nowrap}\n"
    "th{background:#f3f5f9;font-weight:600}\n"
    "th:first-child,td:first-child{text-align:left}\n"
    "td.name{white-space:normal;overflow-wrap:anywhere;text-align:left}\n"
    "tr.no-data td{background:#f4f4f4;color:#777}\n"
    ".up{color:#1b7a32}.down{color:#b3261e}\n"
    ".cards{display:grid;grid-template-columns:repeat(auto-fill,minmax(420px,1fr));gap:1em 1.4em}\n"
    ".card{min-width:0}\n"
    ".share{position:relative;min-width:6.5em}\n"
    ".share span{position:relative}\n"
    ".share i{position:absolute;left:0;top:15%;height:70%;background:#cfe0f5;border-radius:2px}\n"
    ".charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(360px,1fr));gap:1em 1.4em}\n"
    ".charts.combined{grid-template-columns:1fr}\n"
    "figure{margin:0;min-width:0}figcaption{font-weight:600;margin-bottom:.2em}\n"
    "figcaption span{font-weight:normal;color:#55607a}\n"
    "svg.tallowmere-chart{width:100%;height:auto;display:block;border:1px solid #e3e7ee;border-radius:4px}\n"
    ".day-hover:hover{fill-opacity:.07}\n"
    ".note{color:#55607a;font-size:.9em}\n"
    "@media (max-width:600px){body{padding:.6em}h1{font-size:1.3em}"
    ".charts,.cards{grid-template-columns:1fr}table{font-size:.85em}th,td{padding:.25em .4em}}\n"
    "@media print{body{max-width:none;padding:0;font-size:10pt}.charts{grid-template-columns:repeat(2,1fr)}"
    ".cards{grid-template-columns:repeat(2,1fr)}figure,.card,tr{break-inside:avoid}h2{break-after:avoid}"
    ".scroll{overflow:visible}a{color:inherit;text-decoration:none}}\n";

std::string Int(long long value) { return std::to_string(value); }

// Accepts only a whole decimal number of seconds and formats it in UTC. Any other text, such as
// "12x", is returned unchanged.
std::string TimeText(const std::string& seconds) {
  char* end = nullptr;
  const long long value = std::strtoll(seconds.c_str(), &end, 10);
  // The empty check is needed because strtoll on "" leaves `end` at the terminator, which would
  // otherwise pass as a valid 0.
  if (seconds.empty() || end == nullptr || *end != '\0') return seconds;
  const std::time_t t = static_cast<std::time_t>(value);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%H:%M UTC", &utc);
  return DateText(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday) + " " + text;
}

// "17 November" or "16 to 30 November" for runs of days.
std::string DayRuns(const std::vector<int>& days, int month) {
  std::string out;
  for (size_t i = 0; i < days.size();) {
    size_t j = i;
    while (j + 1 < days.size() && days[j + 1] == days[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    if (j > i) {
      out += Int(days[i]);
      out += j == i + 1 ? " and " : " to ";
    }
    out += DayMonthText(month, days[j]);
    i = j + 1;
  }
  return out;
}

// With no previous value, the cell shows "-". A colour class is set only when the previous value
// is nonzero, so a rise from 0 or an unchanged value stays uncoloured.
std::string ChangeCell(double current, const std::optional<double>& previous) {
  if (!previous) return "<td>-</td>";
  const std::string text = ChangeText(current, *previous);
  std::string cls;
  if (*previous != 0 && current > *previous) cls = " class=\"up\"";
  if (*previous != 0 && current < *previous) cls = " class=\"down\"";
  return "<td" + cls + ">" + XmlEscape(text) + "</td>";
}

// Returns nullopt, shown as "-", when there is no previous month or it has no day with data. Keys
// match regardless of ASCII case. A key missing from the previous month counts as 0.0, so the
// change is computed against zero.
std::optional<double> PreviousTotal(const MonthData* previous, const std::string& key) {
  if (previous == nullptr || previous->DaysWithData() == 0) return std::nullopt;
  const std::string lower = LowerAscii(key);
  for (const MonthSeries& s : previous->series) {
    if (LowerAscii(s.key) == lower) return s.Total();
  }
  return 0.0;
}

void Overview(std::string& html, const ReportPage& page) {
  const MonthData& data = *page.data;
  const int with = data.DaysWithData();
  // The class is "state" when every day has data, "state empty" when none has, and "state gaps"
  // otherwise. These match the coloured variants in kStyle.
  const char* cls = with == data.month.days ? "state" : with == 0 ? "state empty" : "state gaps";
  html += "<section id=\"overview\">\n<h2>Overview</h2>\n<p id=\"month-state\" class=\"";
  html += cls;
  html += "\" data-days=\"" + Int(with) + "\" data-of=\"" + Int(data.month.days) + "\">" + XmlEscape(DaysText(data)) +
          ".</p>\n";
  html += "<p class=\"note\">Month summary: <span id=\"completeness\">" + XmlEscape(data.CompletenessText()) +
          "</span>";
  if (!data.monthLastModified.empty()) html += ", made " + XmlEscape(TimeText(data.monthLastModified));
  // An empty monthState means no month summary has been written yet, so the page shows the command
  // that makes it.
  if (data.monthState.empty()) {
    html += " (<code>tallowmere stats summary --section " + XmlEscape(data.address.section) + " --period " +
            XmlEscape(data.month.key) + "</code> makes it)";
  }
  html += ". The totals below are the sums of the day files.</p>\n";
  if (data.groupList) {
    html += "<p id=\"group-count\" data-groups=\"" + Int(static_cast<long long>(data.groups.size())) + "\">" +
            GroupedNumber(static_cast<double>(data.groups.size())) + " distinct " + XmlEscape(data.groupColumn) +
            " values this month.</p>\n";
  }
  const std::string previousName =
      page.previous != nullptr ? ShortMonthText(page.previous->month.year, page.previous->month.month) : std::string("-");
  html += "<div class=\"scroll\"><table id=\"totals\">\n<tr><th>Key</th><th>" +
          XmlEscape(ShortMonthText(data.month.year, data.month.month)) + "</th><th>" + XmlEscape(previousName) +
          "</th><th>Change</th></tr>\n";
  for (const MonthSeries& s : data.series) {
    const double total = s.Total();
    const std::optional<double> before = PreviousTotal(page.previous, s.key);
    html += "<tr data-key=\"" + XmlEscape(s.key) + "\" data-total=\"" + FormatNumber(total) + "\"";
    if (before) html += " data-previous=\"" + FormatNumber(*before) + "\"";
    html += "><td>" + XmlEscape(s.key) + "</td><td>" + XmlEscape(ValueText(total, s.bytes)) + "</td><td>" +
            (before ? XmlEscape(ValueText(*before, s.bytes)) : std::string("-")) + "</td>" + ChangeCell(total, before) +
            "</tr>\n";
  }
  if (data.series.empty()) html += "<tr><td colspan=\"4\">No values are stored for this month.</td></tr>\n";
  html += "</table></div>\n</section>\n";
}

void Postoffices(std::string& html, const ReportPage& page) {
  const MonthData& data = *page.data;
  html += "<section id=\"postoffices\">\n<h2>Postoffices</h2>\n<div class=\"scroll\"><table>\n<tr><th>Postoffice</th>";
  for (const MonthSeries& s : data.series) html += "<th>" + XmlEscape(s.key) + "</th>";
  html += "<th>Days</th></tr>\n";
  for (const PostofficeTotals& po : page.postoffices) {
    html += "<tr data-postoffice=\"" + XmlEscape(po.name) + "\"><td>";
    html += po.link.empty() ? XmlEscape(po.name)
                            : "<a href=\"" + XmlEscape(po.link) + "\">" + XmlEscape(po.name) + "</a>";
    html += "</td>";
    for (size_t i = 0; i < data.series.size(); ++i) {
      // A postoffice with fewer totals than there are series shows 0 in the remaining columns
      // instead of reading past its vector.
      const double v = i < po.totals.size() ? po.totals[i] : 0;
      html += "<td>" + XmlEscape(ValueText(v, data.series[i].bytes)) + "</td>";
    }
    html += "<td>" + Int(po.daysWithData) + "</td></tr>\n";
  }
  html += "</table></div>\n</section>\n";
}

void TopLists(std::string& html, const ReportPage& page) {
  const MonthData& data = *page.data;
  html += "<section id=\"top-lists\">\n<h2>Top " + Int(static_cast<long long>(page.top)) + " " +
          XmlEscape(data.groupColumn) + " values</h2>\n<div class=\"cards\">\n";
  for (size_t j = 0; j < data.series.size(); ++j) {
    const MonthSeries& field = data.series[j];
    // The total adds up every group, not just the shown top ones, so the shares are of the whole
    // month.
    double total = 0;
    for (const GroupRow& g : data.groups) total += g.sums[j];
    html += "<div class=\"card top\" data-field=\"" + XmlEscape(field.key) + "\">\n<h3>By " + XmlEscape(field.key) +
            " <span class=\"note\">(of " + XmlEscape(ValueText(total, field.bytes)) + ")</span></h3>\n";
    html += "<div class=\"scroll\"><table>\n<tr><th>#</th><th>" + XmlEscape(data.groupColumn) + "</th><th>" +
            XmlEscape(field.key) + "</th><th>Share</th></tr>\n";
    int rank = 0;
    const std::vector<const GroupRow*> top = TopGroups(data.groups, j, page.top);
    // The bar width is scaled to the first listed row's value and clamped to 0..100. For example,
    // values 50 and 20 with a total of 100 give shares "50.0 %" and "20.0 %" and widths 100.0 and
    // 40.0.
    const double largest = top.empty() ? 0 : top.front()->sums[j];
    for (const GroupRow* g : top) {
      const double value = g->sums[j];
      const double share = total > 0 ? value / total * 100 : 0;
      char shareText[32];
      std::snprintf(shareText, sizeof shareText, "%.1f %%", share);
      char width[32];
      std::snprintf(width, sizeof width, "%.1f", largest > 0 ? std::clamp(value / largest * 100, 0.0, 100.0) : 0.0);
      html += "<tr data-name=\"" + XmlEscape(g->name) + "\" data-value=\"" + FormatNumber(value) + "\"><td>" +
              Int(++rank) + "</td><td class=\"name\">" + XmlEscape(g->name) + "</td><td>" +
              XmlEscape(ValueText(value, field.bytes)) + "</td><td class=\"share\"><i style=\"width:" + width +
              "%\"></i><span>" + shareText + "</span></td></tr>\n";
    }
    html += "</table></div>\n</div>\n";
  }
  html += "</div>\n</section>\n";
}

void Charts(std::string& html, const ReportPage& page) {
  const MonthData& data = *page.data;
  html += "<section id=\"charts\">\n<h2>Day by day</h2>\n<p class=\"note\">Every chart shares the days of " +
          XmlEscape(MonthText(data.month.year, data.month.month)) +
          "; grey bands are days without data; point at a day for its exact values.</p>\n";
  // Combining needs at least one series. With combine set and no series, the else branch emits an
  // empty grid, and the note below says that no values are stored.
  if (page.combine && !data.series.empty()) {
    html += "<div class=\"charts combined\">\n<figure class=\"chart\">";
    ChartOptions options;
    options.title = data.address.section + ", " + MonthText(data.month.year, data.month.month);
    html += RenderSvgChart(data, options);
    html += "</figure>\n</div>\n";
  } else {
    html += "<div class=\"charts\">\n";
    for (const MonthSeries& s : data.series) {
      ChartOptions options;
      options.small = true;
      options.width = 420;
      options.height = 190;
      options.title = s.key;
      html += "<figure class=\"chart\" data-key=\"" + XmlEscape(s.key) + "\"><figcaption>" + XmlEscape(s.key) +
              " <span>" + XmlEscape(ValueText(s.Total(), s.bytes)) + " in the month</span></figcaption>\n";
      html += RenderSvgChart(data, {&s}, options);
      html += "</figure>\n";
    }
    html += "</div>\n";
  }
  if (data.series.empty()) html += "<p>No values are stored for this month.</p>\n";
  html += "</section>\n";
}

void DayTable(std::string& html, const MonthData& data) {
  html += "<section id=\"days\">\n<h2>Day values</h2>\n<div class=\"scroll\"><table id=\"day-values\">\n"
          "<tr><th>Day</th><th>Log</th>";
  for (const MonthSeries& s : data.series) html += "<th>" + XmlEscape(s.key) + "</th>";
  html += "</tr>\n";
  // dayState, dayHasKeys and every series' values are indexed by day minus 1, so each must hold at
  // least month.days entries.
  for (int d = 1; d <= data.month.days; ++d) {
    const size_t i = static_cast<size_t>(d - 1);
    const std::string& state = data.dayState[i];
    // "[COMPLETE]" shows as processed and "[NODATA]" as no log. Any other state shows as not
    // processed, except an empty state on a day that has keys, which shows "values".
    std::string stateText = state == "[COMPLETE]" ? "processed" : state == "[NODATA]" ? "no log" : "not processed";
    if (state.empty() && data.dayHasKeys[i]) stateText = "values";
    html += "<tr";
    if (!data.dayHasKeys[i]) html += " class=\"no-data\"";
    html += " data-day=\"" + Int(d) + "\"><td>" + XmlEscape(DateText(data.month.year, data.month.month, d)) +
            "</td><td>" + stateText + "</td>";
    for (const MonthSeries& s : data.series) {
      html += "<td>";
      if (s.values[i]) html += XmlEscape(ValueText(*s.values[i], s.bytes));
      html += "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table></div>\n</section>\n";
}

}  // namespace

// When every day has data, the text after "of " is reused: for 30 of 30, "30 of 30 days" becomes
// "All 30 days have data". Otherwise, each day without keys is sorted by its state: "[NODATA]"
// means no log, an empty state means not processed, and any other state means no values. Each
// non-empty group is appended as "; " plus its day runs.
std::string DaysText(const MonthData& data) {
  const int with = data.DaysWithData();
  std::string text = Int(with) + " of " + Int(data.month.days) + " days";
  if (with == data.month.days) return "All " + text.substr(text.find("of ") + 3) + " have data";
  std::vector<int> noLog, notProcessed, empty;
  for (int d = 1; d <= data.month.days; ++d) {
    const size_t i = static_cast<size_t>(d - 1);
    if (data.dayHasKeys[i]) continue;
    if (data.dayState[i] == "[NODATA]") {
      noLog.push_back(d);
    } else if (data.dayState[i].empty()) {
      notProcessed.push_back(d);
    } else {
      empty.push_back(d);
    }
  }
  auto add = [&](const std::vector<int>& days, const char* one, const char* many) {
    if (days.empty()) return;
    text += "; ";
    text += DayRuns(days, data.month.month);
    // A single day takes the "has" wording and several days take "have", counted by days rather
    // than by runs.
    text += days.size() == 1 ? one : many;
  };
  add(noLog, " has no log", " have no log");
  add(notProcessed, " has not been processed", " have not been processed");
  add(empty, " has no values", " have no values");
  return text;
}

// Without a given title, one is built as "<section> statistics", with " for <branch>" unless the
// branch is "System", then ", <month>".
std::string RenderHtmlReport(const ReportPage& page) {
  const MonthData& data = *page.data;
  const std::string branch = BranchName(data.address);
  const std::string monthName = MonthText(data.month.year, data.month.month);
  std::string title = page.title;
  if (title.empty()) {
    title = data.address.section + " statistics";
    if (branch != "System") title += " for " + branch;
    title += ", " + monthName;
  }
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  html += XmlEscape(title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + XmlEscape(title) + "</h1>\n<p class=\"where\">Section <b>" + XmlEscape(data.address.section) +
          "</b> · " + (branch == "System" ? std::string("all postoffices (System)") : "postoffice <b>" + XmlEscape(branch) + "</b>") +
          " · server <b>" + XmlEscape(data.address.server.empty() ? std::string("this computer") : data.address.server) +
          "</b>";
  if (data.item > 1) html += " · item " + Int(data.item) + " of each value";
  if (!page.systemLink.empty()) html += " · <a href=\"" + XmlEscape(page.systemLink) + "\">all postoffices</a>";
  html += "</p>\n";
  Overview(html, page);
  // The postoffice table appears only when totals were supplied, and the top lists only for a
  // grouped month with at least one group. The overview, charts and day table are always written.
  if (!page.postoffices.empty()) Postoffices(html, page);
  if (data.groupList && !data.groups.empty()) TopLists(html, page);
  Charts(html, page);
  DayTable(html, data);
  html += "<p class=\"note\">Written by <code>tallowmere stats report</code>. Byte counts in KiB, MiB and GiB "
          "(1 KiB = 1,024 bytes).</p>\n</body>\n</html>\n";
  return html;
}

}  // namespace tallowmere::host
