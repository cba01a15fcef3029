/*
 * Formats statistics values and calendar dates as readable English text, and converts 8-bit store
 * names to UTF-8. GroupedNumber is the base of the number forms: ByteText uses it for plain byte
 * counts, and ValueText picks between the two. ChangeText and the date functions format on their
 * own with snprintf and the month and weekday tables. LowerAscii serves both ParseCodePage and
 * LooksLikeBytes.
 */
#include "tools/tallowmere/report_text.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/code_page.h"
#include "tools/tallowmere/host_error.h"

namespace tallowmere::host {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "1234567" -> "1,234,567" (digits only).
std::string Group(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes before each digit whose count of digits to the end, itself included, is a
    // multiple of three. With seven digits, that is before the second and the fifth.
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

CodePage ParseCodePage(const std::string& text) {
  const std::string name = LowerAscii(text);
  if (name == "auto") return CodePage::kAuto;
  if (name == "1252" || name == "cp1252" || name == "windows-1252") return CodePage::k1252;
  throw HostError(kExitUsage, "--code-page \"" + text + "\": expected auto or 1252");
}

std::string ToUtf8(std::string_view text, CodePage codePage) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.front());
    char32_t codePoint = 0;
    // ASCII bytes are taken as they are. In kAuto, a byte of 0x80 or more is first tried as a
    // UTF-8 sequence, and only a decode longer than one byte is copied unchanged. Every other high
    // byte, and every high byte under k1252, becomes its code page 1252 character encoded as
    // UTF-8.
    size_t length = byte < 0x80 ? 1 : 0;
    if (length == 0 && codePage == CodePage::kAuto) length = platform::DecodeUtf8(text, codePoint);
    if (length > 1) {
      out.append(text.substr(0, length));
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
      length = 1;
    } else {
      platform::AppendUtf8(out, platform::Cp1252ToUnicode(byte));
      length = 1;
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string GroupedNumber(double value) {
  // Infinity and NaN are printed as std::to_string prints them, without grouping.
  if (!std::isfinite(value)) return std::to_string(value);
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  char text[64];
  // The value is rounded to two decimals, then trailing zeros are dropped. Example: 1234.5 prints
  // as "1234.50" and becomes "1,234.5", and 3.0 becomes "3".
  std::snprintf(text, sizeof text, "%.2f", magnitude);
  std::string fixed = text;
  const size_t point = fixed.find('.');
  std::string fraction = fixed.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = Group(fixed.substr(0, point));
  if (!fraction.empty()) {
    out += '.';
    out += fraction;
  }
  // No sign goes on a value that rounds to zero: -0.001 prints "0.00" and gives "0".
  if (negative && out != "0") out.insert(out.begin(), '-');
  return out;
}

std::string ByteText(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = bytes;
  size_t unit = 0;
  // The value is divided by 1024 until it is under 1024 or the unit is PiB. Example: 1572864 bytes
  // gives 1536 KiB, then 1.5 MiB, printed with two decimals as "1.50 MiB". From 100 upward no
  // decimals are kept.
  while (std::fabs(value) >= 1024 && unit + 1 < sizeof kUnits / sizeof *kUnits) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  if (unit == 0) {
    return GroupedNumber(value) + " B";
  }
  std::snprintf(text, sizeof text, std::fabs(value) < 10 ? "%.2f %s" : std::fabs(value) < 100 ? "%.1f %s" : "%.0f %s",
                value, kUnits[unit]);
  return text;
}

std::string ValueText(double value, bool bytes) { return bytes ? ByteText(value) : GroupedNumber(value); }

std::string ChangeText(double current, double previous) {
  // The per cent is taken against |previous|, so a rise from -50 to 25 reads "+150.0 %".
  if (previous == 0) return current == 0 ? "-" : "new";
  char text[64];
  std::snprintf(text, sizeof text, "%+.1f %%", (current - previous) / std::fabs(previous) * 100);
  return text;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool LooksLikeBytes(std::string_view key) { return LowerAscii(key).find("byte") != std::string::npos; }

std::string DateText(int year, int month, int day) {
  namespace chrono = std::chrono;
  const chrono::year_month_day date{chrono::year{year}, chrono::month{static_cast<unsigned>(month)},
                                    chrono::day{static_cast<unsigned>(day)}};
  char text[64];
  // The month bounds also guard the kMonths index used below.
  if (!date.ok() || month < 1 || month > 12) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
  }
  // c_encoding counts from 0 for Sunday, which matches kWeekdays. %.3s cuts the month name to
  // three letters.
  const chrono::weekday weekday{chrono::sys_days{date}};
  std::snprintf(text, sizeof text, "%s %d %.3s %d", kWeekdays[weekday.c_encoding()], day, kMonths[month - 1], year);
  return text;
}

std::string DayMonthText(int month, int day) {
  // A month outside 1..12 leaves only the day, as the year-only fallbacks below do.
  if (month < 1 || month > 12) return std::to_string(day);
  return std::to_string(day) + " " + kMonths[month - 1];
}

std::string MonthText(int year, int month) {
  if (month < 1 || month > 12) return std::to_string(year);
  return std::string(kMonths[month - 1]) + " " + std::to_string(year);
}

std::string ShortMonthText(int year, int month) {
  if (month < 1 || month > 12) return std::to_string(year);
  return std::string(kMonths[month - 1], 3) + " " + std::to_string(year);
}

}  // namespace tallowmere::host
