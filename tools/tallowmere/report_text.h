// Numbers, dates and names as the month report shows them to a person:
// thousands separators, byte counts in KiB/MiB/GiB, changes in per cent,
// "Thu 5 Nov 2026" and "November 2026" in place of period keys, and the
// store's 8-bit names turned into UTF-8. Pure functions, thread-safe, never
// fail (a value they cannot place is shown as it is).
#pragma once

#include <string>
#include <string_view>

namespace tallowmere::host {

// How the 8-bit names of the store are read: kAuto keeps well-formed UTF-8
// sequences and takes every other byte of 0x80 or more as code page 1252;
// k1252 takes every such byte as code page 1252.
enum class CodePage { kAuto, k1252 };

// "auto", "1252" (also "cp1252", "windows-1252"); throws HostError (exit 2)
// naming the value otherwise.
CodePage ParseCodePage(const std::string& text);

// The text as UTF-8, read with `codePage`.
std::string ToUtf8(std::string_view text, CodePage codePage);

// 1234567 -> "1,234,567"; fractions keep up to two decimals ("2.5").
std::string GroupedNumber(double value);

// A byte count: "512 B", "1.5 KiB", "12.3 MiB", "1.02 GiB", "3.4 TiB".
std::string ByteText(double bytes);

// GroupedNumber, or ByteText when `bytes`.
std::string ValueText(double value, bool bytes);

// The change from `previous` to `current` in per cent, one decimal and a
// sign ("+12.5 %", "-3.0 %"); "new" when previous is 0 and current is not,
// "-" when both are 0.
std::string ChangeText(double current, double previous);

// ASCII letters in lower case (names of keys compare without regard to case).
std::string LowerAscii(std::string_view text);

// True for a key that holds byte counts: its name contains "byte" (any case).
bool LooksLikeBytes(std::string_view key);

// "Thu 5 Nov 2026", "17 November", "November 2026" (English names, the
// proleptic Gregorian calendar; a date that does not exist is shown as
// "2026-02-30").
std::string DateText(int year, int month, int day);
std::string DayMonthText(int month, int day);
std::string MonthText(int year, int month);
std::string ShortMonthText(int year, int month);  // "Nov 2026"

}  // namespace tallowmere::host
