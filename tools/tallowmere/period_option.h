// Periods as an administrator types them on the command line, turned into
// the period keys of the statistics tree: day keys such as D2026M11D05 and
// month keys such as D2026M11 (a marker letter, the year, a marker letter,
// the month, and for days "D" and the day). Dates are those of the local
// calendar. Pure functions apart from Today(); each Parse* throws HostError
// with exit code 2 naming the option, the value and the forms it takes.
#pragma once

#include <string>

namespace tallowmere::host {

struct CalendarDay {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// Today in the local time zone.
CalendarDay Today();
// `day` moved by `days` (negative: back).
CalendarDay AddDays(CalendarDay day, int days);

// "D2026M11D05" and "D2026M11".
std::string DayKey(CalendarDay day);
std::string MonthKey(CalendarDay day);

// A day: a day key (any marker letters, a real date), a date 2026-11-05,
// "yesterday" or "today". Returns the day key.
std::string ParseDayPeriod(const std::string& text, const std::string& option, CalendarDay today);

// A month: a month key (any marker letters), 2026-11, "last-month" or
// "this-month". Returns the month key. A day key is refused: a month is
// meant, and the library would take its 11 characters as a file name.
std::string ParseMonthPeriod(const std::string& text, const std::string& option, CalendarDay today);

}  // namespace tallowmere::host
