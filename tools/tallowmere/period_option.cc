/*
 * Turns the period text an administrator types into statistics period keys, and does the calendar
 * arithmetic behind them. Each parser first checks its named words against the `today` it is
 * given, then the dash-separated date form, then the key form, using the small digit and letter
 * readers here. Anything else goes to Refuse, which throws. Calendar checks and day shifts go
 * through std::chrono year_month_day and sys_days. DayKey is the one place a key is formatted, and
 * MonthKey is its first eight characters.
 */
#include "tools/tallowmere/period_option.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "tools/tallowmere/host_error.h"

namespace tallowmere::host {
namespace {

namespace chrono = std::chrono;

// Reads exactly `count` decimal digits starting at `at`, and returns false when the text is too
// short or a character is not a digit. Example: "D2026M11" at 1 with count 4 gives 2026. On false,
// `value` may hold a partial number.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool Letter(const std::string& text, size_t at) {
  const char c = at < text.size() ? text[at] : '\0';
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool RealDay(const CalendarDay& d) {
  const chrono::year_month_day date{chrono::year{d.year}, chrono::month{static_cast<unsigned>(d.month)},
                                    chrono::day{static_cast<unsigned>(d.day)}};
  return d.year >= 1 && d.year <= 9999 && date.ok();
}

// The year and month of a month key ("D2026M11"): markers at 0 and 5.
bool MonthOfKey(const std::string& text, CalendarDay& d) {
  return Letter(text, 0) && Digits(text, 1, 4, d.year) && Letter(text, 5) && Digits(text, 6, 2, d.month) &&
         d.month >= 1 && d.month <= 12 && d.year >= 1;
}

CalendarDay FromSysDays(chrono::sys_days days) {
  const chrono::year_month_day date{days};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

[[noreturn]] void Refuse(const std::string& option, const std::string& text, const std::string& expected) {
  throw HostError(kExitUsage, option + " \"" + text + "\": expected " + expected);
}

}  // namespace

CalendarDay Today() {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  // If localtime fails, the day comes from the system clock counted from the epoch, which is the
  // UTC day rather than the local one.
  if (local == nullptr) return FromSysDays(chrono::floor<chrono::days>(chrono::system_clock::now()));
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

CalendarDay AddDays(CalendarDay day, int days) {
  const chrono::sys_days base{chrono::year_month_day{chrono::year{day.year},
                                                     chrono::month{static_cast<unsigned>(day.month)},
                                                     chrono::day{static_cast<unsigned>(day.day)}}};
  // Example: {2026, 3, 1} moved by -1 gives {2026, 2, 28}.
  return FromSysDays(base + chrono::days{days});
}

std::string DayKey(CalendarDay day) {
  char key[32];
  std::snprintf(key, sizeof key, "D%04dM%02dD%02d", day.year, day.month, day.day);
  return key;
}

// The first eight characters of the day key: {2026, 11, 5} gives "D2026M11".
std::string MonthKey(CalendarDay day) { return DayKey(day).substr(0, 8); }

std::string ParseDayPeriod(const std::string& text, const std::string& option, CalendarDay today) {
  const char* forms = "a day: a day key such as D2026M11D05, a date such as 2026-11-05, yesterday or today";
  if (text == "today") return DayKey(today);
  if (text == "yesterday") return DayKey(AddDays(today, -1));
  CalendarDay d;
  if (text.size() == 10 && Digits(text, 0, 4, d.year) && text[4] == '-' && Digits(text, 5, 2, d.month) &&
      text[7] == '-' && Digits(text, 8, 2, d.day)) {
    if (!RealDay(d)) Refuse(option, text, "a date that exists in the calendar");
    return DayKey(d);
  }
  if (text.size() == 11 && MonthOfKey(text, d) && Letter(text, 8) && Digits(text, 9, 2, d.day)) {
    if (!RealDay(d)) Refuse(option, text, "a day key of a day that exists in the calendar");
    // The key is returned as typed, so its marker letters are kept rather than rewritten to D and
    // M.
    return text;
  }
  Refuse(option, text, forms);
}

std::string ParseMonthPeriod(const std::string& text, const std::string& option, CalendarDay today) {
  const char* forms = "a month: a month key such as D2026M11, 2026-11, last-month or this-month";
  if (text == "this-month") return MonthKey(today);
  // The first of this month moved back one day lands in the previous month. Example: today
  // 2026-01-15 gives 2025-12-31, and so "D2025M12".
  if (text == "last-month") return MonthKey(AddDays({today.year, today.month, 1}, -1));
  CalendarDay d;
  if (text.size() == 7 && Digits(text, 0, 4, d.year) && text[4] == '-' && Digits(text, 5, 2, d.month)) {
    if (d.month < 1 || d.month > 12 || d.year < 1) Refuse(option, text, "a month from 01 to 12");
    d.day = 1;
    return MonthKey(d);
  }
  if (text.size() == 8 && MonthOfKey(text, d)) return text;
  // Eleven characters that begin like a month key are taken as a day key and refused with its
  // month named. Example: D2026M11D05 points to D2026M11.
  if (text.size() == 11 && MonthOfKey(text, d)) {
    Refuse(option, text, std::string(forms) + " (this is a day key; its month is " + text.substr(0, 8) + ")");
  }
  Refuse(option, text, forms);
}

}  // namespace tallowmere::host
