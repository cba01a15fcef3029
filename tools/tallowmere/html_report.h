// One self-contained HTML page for a month of statistics, readable on a
// wide screen, on a phone and on paper, with no script and no other file:
// the overview first (each key's month total beside the previous month's
// and the change, the days with data and the missing days by date), the
// postoffices side by side (System page), the top lists of a group-list
// section, small-multiple charts (inline SVG), and the day values as a
// table. Pure function.
#pragma once

#include <string>
#include <vector>

#include "tools/tallowmere/stats_month.h"

namespace tallowmere::host {

// One postoffice's month on the System page: its total of each of the
// page's series (same order), and the file of its own report ("" when none
// was written).
struct PostofficeTotals {
  std::string name;
  std::vector<double> totals;
  int daysWithData = 0;
  std::string link;
};

struct ReportPage {
  std::string title;                 // empty: "<section> statistics[ for <postoffice>], <Month Year>"
  const MonthData* data = nullptr;   // the month; required
  const MonthData* previous = nullptr;  // the month before, for the change; may be null
  std::vector<PostofficeTotals> postoffices;  // listed when not empty
  std::string systemLink;            // a postoffice page: the System report's file, "" when none
  bool combine = false;              // one chart of every series in place of small multiples
  size_t top = 20;                   // rows of each top list
};

std::string RenderHtmlReport(const ReportPage& page);

// "29 of 30 days; 17 November has no log" (the month's days in words).
std::string DaysText(const MonthData& data);

}  // namespace tallowmere::host
