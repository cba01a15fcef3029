// A month of statistics read for charts and reports: the day values of one
// section, which days have data, the days' and the month summary's flags.
// Each day file's section is read once, whole (a group list of 20,000 groups
// costs 31 section reads, not 620,000 value reads). A section of group lists
// ("count,field1,...", as log processing stores them) is read as groups:
// per-day totals of the count and of each field, and each group's month
// sums for the top lists. Not thread-safe (one reader per command). Missing
// files and sections are "no data", never errors; ParseMonth throws
// HostError naming the bad value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/tallowmere/host_error.h"
#include "tools/tallowmere/report_text.h"

namespace tallowmere::host {

// Where the statistics live, as the stats commands take it.
struct StatsAddress {
  std::string server;      // empty: this computer's name
  int32_t scope = 0;       // StatsScope
  std::string postoffice;  // for the postoffice scope
  std::string section;
};

struct Month {
  std::string key;  // 8 characters, e.g. D2026M11
  int year = 0;
  int month = 0;
  int days = 0;  // February 29 counts in leap years
};

// Accepts a month key (D2026M11) or a day key of it (D2026M11D05).
Month ParseMonth(const std::string& text);

// The month before, with the same marker letters (D2026M01 -> D2025M12).
Month PreviousMonth(const Month& month);

// The day key of `day` in the month ("D2026M11D05").
std::string DayKey(const Month& month, int day);

struct MonthSeries {
  std::string key;                            // UTF-8
  std::vector<std::optional<double>> values;  // one per day; nullopt: no value stored
  bool bytes = false;                         // holds byte counts
  double Total() const;
};

// One group of a group-list section with its month sums: sums[0] the count,
// sums[j] field j.
struct GroupRow {
  std::string name;  // UTF-8, the spelling met first
  std::vector<double> sums;
};

struct MonthData {
  Month month;
  StatsAddress address;
  int item = 1;                       // which item of a value list is charted (1 = first)
  std::vector<std::string> dayState;  // per day: "[COMPLETE]", "[NODATA]" or "" (never processed)
  std::vector<bool> dayHasKeys;       // per day: the section holds at least one key
  std::string monthState;             // the summary's "State" flag, "" when never summarised
  std::string monthLastModified;      // the summary's "LastModified" flag (seconds since 1970)
  // Scalar section: one series per key. Group list: the per-day totals of
  // the count and of each field, named as fieldNames.
  std::vector<MonthSeries> series;
  bool groupList = false;
  std::string groupColumn;  // group list: what the groups are ("group" unless the definition names it)
  std::vector<std::string> fieldNames;
  std::vector<GroupRow> groups;  // group list only, in the order first met

  int DaysWithData() const;
  // The summary flag: "complete", "partial", "no data" or "not summarised".
  std::string CompletenessText() const;
};

struct ReadOptions {
  std::vector<std::string> keys;  // empty: every key (a group list when the values are lists)
  int item = 1;
  std::string statusFolder;  // folder of the flag files ("" when the report wrote them without one)
  // Whether the section holds group lists; nullopt: a section whose every
  // value is a list of two or more numbers is taken as one.
  std::optional<bool> groupList;
  std::string groupColumn;                 // from the definition, "" when unknown
  std::vector<std::string> fieldNames;     // from the definition: names of fields 1..n
  std::vector<std::string> byteKeys;       // keys (or field names) that hold bytes, beside "*byte*"
  CodePage codePage = CodePage::kAuto;
};

MonthData ReadMonth(const StatsAddress& address, const Month& month, const ReadOptions& options);

// Item `item` (1-based) of a stored value list as a number ("12.5,3" item 2
// is 3); nullopt when the list has fewer items. Text that is not a number
// reads as 0, as the month summary counts it.
std::optional<double> ValueItem(const std::string& value, int item);

// The first `count` rows by sums[column], largest first (ties by name).
std::vector<const GroupRow*> TopGroups(const std::vector<GroupRow>& rows, size_t column, size_t count);

}  // namespace tallowmere::host
