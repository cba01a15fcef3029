// Draws day values of a month as one self-contained SVG image: one line per
// series over the days of the month on a day axis that every chart of a
// month shares, readable axis numbers (KiB/MiB/GiB for byte counts), the
// days without data shaded and labelled, and for every day a hover area
// whose tooltip (<title>) gives the date and the exact values. Every point
// also carries its day and value as data attributes, so the picture can be
// checked by a program as well as read by a person. Pure functions; never fail.
#pragma once

#include <string>
#include <vector>

#include "tools/tallowmere/stats_month.h"

namespace tallowmere::host {

struct ChartOptions {
  int width = 860;
  int height = 380;
  std::string title;  // empty: "<section>, <month> (<branch>, server <server>)"
  // Small multiple: no title or legend inside the picture (the page names
  // it), narrow margins, scales to the width of its box.
  bool small = false;
};

std::string RenderSvgChart(const MonthData& data, const std::vector<const MonthSeries*>& series,
                           const ChartOptions& options);

// Every series of the month in one picture, with a legend.
std::string RenderSvgChart(const MonthData& data, const ChartOptions& options);

// "System", or the postoffice the data belongs to.
std::string BranchName(const StatsAddress& address);

// Text escaped for XML/HTML content and attribute values, as UTF-8: bytes
// that are not well-formed UTF-8 are read as code page 1252, control
// characters become blanks.
std::string XmlEscape(const std::string& text);

// A number as data attributes carry it: up to 6 decimals, no trailing
// zeros ("1234", "0.5", "1.5e+12" for very large values).
std::string FormatNumber(double value);

}  // namespace tallowmere::host
