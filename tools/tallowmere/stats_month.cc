/*
 * Reads one month of a stats section for charts and reports. For each day, ReadMonth takes the
 * day's State flag and reads the whole value section once. It splits each comma-separated value
 * into numbers and builds either one per-day series per key, or, for group lists, per-day totals
 * of the count and each field plus every group's month sums. ParseMonth turns a month or day key
 * into a Month; PreviousMonth and DayKey build keys from it, and ReadMonth names each day file
 * with DayKey. TopGroups ranks the GroupRows that ReadMonth produced.
 */
#include "tools/tallowmere/stats_month.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "statslog/stats/stats_store.h"
#include "tallowmere/statslog.h"

namespace tallowmere::host {
namespace {

// Leaves `out` untouched and returns false when fewer than two characters remain at `at` or either
// is not an ASCII digit; "D2026M11" at 1 gives 20.
bool TwoDigits(const std::string& text, size_t at, int& out) {
  if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
      !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
    return false;
  }
  out = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2024 and 2000 are leap years, 2100 is not. kDays is indexed by month-1, so
  // month must be 1..12, which ParseMonth checks first.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// One number of a value list, as the month summary reads it (not a number: 0).
double Number(std::string_view item) {
  while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
  // from_chars refuses a leading '+', so it is dropped here. A parse that stops early keeps its
  // leading number ("12x" reads 12); only text with no leading number reads 0.
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  double number = 0;
  const auto result = std::from_chars(item.data(), item.data() + item.size(), number);
  return result.ec == std::errc() ? number : 0.0;
}

// Every number of a value list ("" has none).
void Items(std::string_view value, std::vector<double>& out) {
  // Empty fields read 0: "3,,4" gives 3, 0, 4 and "3," gives 3, 0. An empty value gives no items
  // at all.
  out.clear();
  if (value.empty()) return;
  for (;;) {
    const size_t comma = value.find(',');
    out.push_back(Number(value.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// One key met in the month's day files.
struct KeyRow {
  std::string name;
  std::vector<std::optional<double>> days;  // item N per day
  std::vector<double> sums;                 // month sum of each item
  // Stays SIZE_MAX until the key's first value is met; ReadMonth uses it to decide whether every
  // key holds a list of two or more.
  size_t fewestItems = SIZE_MAX;
};

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  const std::string lower = LowerAscii(name);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return LowerAscii(n) == lower; });
}

}  // namespace

Month ParseMonth(const std::string& text) {
  Month month;
  int century = 0, years = 0;
  // Positions 0 and 5 are not checked; they are kept in the key, and PreviousMonth reuses them.
  if (text.size() != 8 && !(text.size() == 11 && (text[8] == 'D' || text[8] == 'd'))) {
    throw HostError(kExitUsage, "--month \"" + text + "\": expected a month key such as D2026M11 (or a day key D2026M11D05)");
  }
  if (!TwoDigits(text, 1, century) || !TwoDigits(text, 3, years) || !TwoDigits(text, 6, month.month) ||
      month.month < 1 || month.month > 12) {
    throw HostError(kExitUsage, "--month \"" + text + "\": the year (positions 1-4) and month (positions 6-7, 01-12) "
                                "must be digits, as in D2026M11");
  }
  // A day key D2026M11D05 becomes the month D2026M11; its day digits are not read.
  month.key = text.substr(0, 8);
  month.year = century * 100 + years;
  month.days = DaysIn(month.year, month.month);
  return month;
}

Month PreviousMonth(const Month& month) {
  const int year = month.month == 1 ? month.year - 1 : month.year;
  const int number = month.month == 1 ? 12 : month.month - 1;
  char key[32];
  // max keeps %04d from printing a negative year: D0000M01 gives year -1, clamped to 0, so the key
  // is D0000M12.
  std::snprintf(key, sizeof key, "%c%04d%c%02d", month.key[0], std::max(year, 0), month.key[5], number);
  return ParseMonth(key);
}

std::string DayKey(const Month& month, int day) {
  char text[16];
  // An 8-character key plus "D05" makes 11 characters, which fits in 16 with the terminator.
  std::snprintf(text, sizeof text, "%sD%02d", month.key.c_str(), day);
  return text;
}

double MonthSeries::Total() const {
  double total = 0;
  for (const auto& v : values) total += v.value_or(0);
  return total;
}

std::optional<double> ValueItem(const std::string& value, int item) {
  size_t begin = 0;
  // Skips item-1 commas: for "12.5,3" item 2, begin lands after the comma and the rest, "3", reads
  // 3. An item of 1 or less reads from the start.
  for (int i = 1; i < item; ++i) {
    begin = value.find(',', begin);
    if (begin == std::string::npos) return std::nullopt;
    ++begin;
  }
  // Checked after the loop, because for item 1 the loop never runs; an empty value has no items.
  if (value.empty()) return std::nullopt;
  const size_t end = value.find(',', begin);
  return Number(std::string_view(value).substr(begin, end == std::string::npos ? std::string::npos : end - begin));
}

int MonthData::DaysWithData() const {
  return static_cast<int>(std::count(dayHasKeys.begin(), dayHasKeys.end(), true));
}

std::string MonthData::CompletenessText() const {
  if (monthState == "[COMPLETE]") return "complete";
  if (monthState == "[PARTIAL]") return "partial";
  if (monthState == "[NODATA]") return "no data";
  // States other than the three known ones are shown as stored.
  return monthState.empty() ? "not summarised" : monthState;
}

MonthData ReadMonth(const StatsAddress& address, const Month& month, const ReadOptions& options) {
  MonthData data;
  data.month = month;
  data.address = address;
  data.item = options.item;

  stats::StatsFile values{stats::StatsTree::kValues, address.server, address.scope, address.postoffice, {},
                          address.section};
  // Flags live in the System branch (the log processing and the summary
  // write them there).
  const int32_t flagScope = address.scope == TALLOWMERE_POSTOFFICE_SCOPE || address.scope == TALLOWMERE_NESTED_SCOPE
                                ? TALLOWMERE_POSTOFFICE_SCOPE
                                : address.scope;
  stats::StatsFile flags{stats::StatsTree::kFlags, address.server, flagScope, "System", {}, address.section};
  // Flag file names are joined with a backslash; an empty folder leaves them as bare keys.
  const std::string folder = options.statusFolder.empty() ? std::string() : options.statusFolder + "\\";

  std::vector<KeyRow> rows;
  std::unordered_map<std::string, size_t> index;
  auto addRow = [&](const std::string& key) {
    KeyRow row;
    row.name = ToUtf8(key, options.codePage);
    rows.push_back(std::move(row));
  };
  for (const std::string& key : options.keys) {
    // Requested keys are deduplicated case-insensitively; the first spelling names the row, and
    // rows keep the order of options.keys.
    if (index.emplace(LowerAscii(key), rows.size()).second) addRow(key);
  }
  const size_t days = static_cast<size_t>(month.days);
  std::vector<std::vector<double>> dayTotals(days);  // per day, the sum of each item over all keys
  std::vector<double> items;
  for (size_t d = 0; d < days; ++d) {
    const std::string file = DayKey(month, static_cast<int>(d + 1));
    const std::string flagFile = folder + file;
    flags.fileName = flagFile;
    data.dayState.push_back(stats::ReadStatsValue(flags, "State"));
    values.fileName = file;
    const auto section = stats::ReadStatsSection(values);  // the day's one read
    // A missing section and an empty one both count as a day without data.
    data.dayHasKeys.push_back(section && !section->empty());
    if (!section) continue;
    for (const auto& [key, value] : *section) {
      auto found = index.find(LowerAscii(key));
      if (found == index.end()) {
        // With explicit keys, any other key is skipped. Without them, rows are added in the order
        // first met, and keys differing only in case share one row.
        if (!options.keys.empty()) continue;
        found = index.emplace(LowerAscii(key), rows.size()).first;
        addRow(key);
      }
      KeyRow& row = rows[found->second];
      Items(value, items);
      if (row.days.empty()) row.days.resize(days);
      // An item beyond the list leaves that day nullopt: item 2 of "7" stores nothing.
      if (static_cast<size_t>(options.item) <= items.size()) row.days[d] = items[static_cast<size_t>(options.item - 1)];
      // Sums grow to the widest list seen; a shorter list adds only to the leading slots.
      if (row.sums.size() < items.size()) row.sums.resize(items.size());
      if (dayTotals[d].size() < items.size()) dayTotals[d].resize(items.size());
      for (size_t i = 0; i < items.size(); ++i) {
        row.sums[i] += items[i];
        dayTotals[d][i] += items[i];
      }
      row.fewestItems = std::min(row.fewestItems, items.size());
    }
  }

  // An explicit groupList wins. Otherwise it needs no requested keys, at least one row, and every
  // row's shortest list to hold two or more numbers, so one value stored as "5" makes the section
  // scalar.
  data.groupList = options.groupList.value_or(
      options.keys.empty() && !rows.empty() &&
      std::all_of(rows.begin(), rows.end(), [](const KeyRow& r) { return r.fewestItems >= 2; }));
  auto isBytes = [&](const std::string& name) { return LooksLikeBytes(name) || Contains(options.byteKeys, name); };
  if (data.groupList) {
    // At least the count plus each named field, widened to the longest sums of any group.
    size_t fields = options.fieldNames.size() + 1;
    for (const KeyRow& row : rows) fields = std::max(fields, row.sums.size());
    data.groupColumn = options.groupColumn.empty() ? std::string("group") : ToUtf8(options.groupColumn, options.codePage);
    for (size_t j = 0; j < fields; ++j) {
      std::string name = j == 0 ? std::string("count")
                         : j <= options.fieldNames.size() && !options.fieldNames[j - 1].empty()
                             ? ToUtf8(options.fieldNames[j - 1], options.codePage)
                             : std::string("field ") + std::to_string(j);
      MonthSeries series{name, std::vector<std::optional<double>>(days), isBytes(name)};
      for (size_t d = 0; d < days; ++d) {
        // Days without keys stay nullopt; a day with data whose lists are shorter than j+1 reads
        // 0.
        if (data.dayHasKeys[d]) series.values[d] = j < dayTotals[d].size() ? dayTotals[d][j] : 0.0;
      }
      data.fieldNames.push_back(name);
      data.series.push_back(std::move(series));
    }
    data.groups.reserve(rows.size());
    for (KeyRow& row : rows) {
      // Pads every group with zeros to `fields`, so any column below `fields` can be indexed.
      row.sums.resize(fields);
      data.groups.push_back({std::move(row.name), std::move(row.sums)});
    }
  } else {
    for (KeyRow& row : rows) {
      // A requested key never found still gets a series with every day nullopt.
      if (row.days.empty()) row.days.resize(days);
      const bool bytes = isBytes(row.name);
      data.series.push_back({std::move(row.name), std::move(row.days), bytes});
    }
  }

  // The month summary's flags sit in a file named by the month key alone.
  const std::string monthFlagFile = folder + month.key;
  flags.fileName = monthFlagFile;
  data.monthState = stats::ReadStatsValue(flags, "State");
  data.monthLastModified = stats::ReadStatsValue(flags, "LastModified");
  return data;
}

std::vector<const GroupRow*> TopGroups(const std::vector<GroupRow>& rows, size_t column, size_t count) {
  std::vector<const GroupRow*> order;
  order.reserve(rows.size());
  for (const GroupRow& row : rows) order.push_back(&row);
  // A column past a row's sums ranks as 0.
  auto value = [column](const GroupRow* r) { return column < r->sums.size() ? r->sums[column] : 0.0; };
  auto before = [&](const GroupRow* a, const GroupRow* b) {
    // Largest value first, ties broken by ascending name. Only the first `keep` entries are
    // sorted, and a count of 0 returns an empty list. The pointers refer into `rows`.
    return value(a) != value(b) ? value(a) > value(b) : a->name < b->name;
  };
  const size_t keep = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(), before);
  order.resize(keep);
  return order;
}

}  // namespace tallowmere::host
