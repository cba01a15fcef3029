/*
 * Renders one month's per-day series as a single SVG string. MakeScale first finds one y range for
 * all the given series, picking a binary unit when every series counts bytes and a rounded step.
 * The x and y lambdas then map a day and a value into the plot box. The markup is appended in
 * drawing order: background, shaded bands for days without data, grid and axis labels, a path and
 * points per series, transparent hover rectangles on top, then the legend. Every per-day array of
 * MonthData is indexed by day - 1 and is read for days 1 to month.days.
 */
#include "tools/tallowmere/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tallowmere/statslog.h"
#include "tools/tallowmere/report_text.h"

namespace tallowmere::host {
namespace {

// Colour-blind-safe palette.
constexpr const char* kColours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                    "#E69F00", "#56B4E9", "#000000", "#F0E442"};

std::string Fixed(double value) {
  char text[64];
  // One decimal keeps coordinates short. snprintf cuts the text to the buffer instead of writing
  // past it.
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Int(int value) { return std::to_string(value); }

// A "nice" step (1, 2 or 5 times a power of ten) giving about `ticks` steps.
double NiceStep(double range, int ticks) {
  // A zero range, where every value is equal or there are no values, would make log10 return minus
  // infinity, so a step of 1 is returned instead.
  if (range <= 0) return 1;
  const double raw = range / ticks;
  // For range 37 and 5 ticks: raw is 7.4 and power is 1; factors 1, 2 and 5 are too small, so the
  // step is 10. For range 1300 and 4 ticks: raw is 325, power is 100, and the step is 500.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (raw <= factor * power) return factor * power;
  }
  return 10 * power;
}

// The y axis: its range, step, and the unit its labels are written in.
struct Scale {
  double low = 0, high = 1, step = 1;
  double unit = 1;         // bytes: 1024^k
  const char* unitName = "";
  bool bytes = false;

  std::string Label(double v) const {
    if (!bytes) return GroupedNumber(v);
    if (unit == 1) return GroupedNumber(v) + " B";
    return GroupedNumber(v / unit) + " " + unitName;
  }
};

Scale MakeScale(const std::vector<const MonthSeries*>& series, int ticks) {
  Scale s;
  double maximum = 0, minimum = 0;
  // bytes stays true only when there is at least one series and every series counts bytes. minimum
  // and maximum start at 0, so the range always includes zero.
  s.bytes = !series.empty();
  for (const MonthSeries* one : series) {
    s.bytes = s.bytes && one->bytes;
    for (const auto& v : one->values) {
      if (v) {
        maximum = std::max(maximum, *v);
        minimum = std::min(minimum, *v);
      }
    }
  }
  if (s.bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    for (const char* name : kUnits) {
      // For a maximum of 3,000,000 bytes, the unit climbs to KiB, then to MiB, and stops before
      // GiB because 3,000,000 is below 1024³.
      if (std::max(maximum, -minimum) < s.unit * 1024) break;
      s.unit *= 1024;
      s.unitName = name;
    }
  }
  // The step is chosen in the display unit and scaled back. With 3,000,000 bytes and 5 ticks, the
  // range is 2.86 MiB, raw is 0.57, the step is 1 MiB, low is 0 and high is 3 MiB.
  s.step = NiceStep((maximum - minimum) / s.unit, ticks) * s.unit;
  // For plain counts, a range of 2 with 5 ticks would give a step of 0.5, which this raises to 1,
  // so labels do not show fractional counts.
  if (s.step < 1 && !s.bytes && maximum - minimum >= 1) s.step = 1;
  s.low = std::floor(minimum / s.step) * s.step;
  s.high = std::ceil(maximum / s.step) * s.step;
  // When all values are zero, or there are none, low equals high; raising high by one step keeps
  // the division in y from being by zero.
  if (s.high <= s.low) s.high = s.low + s.step;
  return s;
}

}  // namespace

std::string BranchName(const StatsAddress& address) {
  return address.scope == TALLOWMERE_POSTOFFICE_SCOPE || address.scope == TALLOWMERE_NESTED_SCOPE
             ? address.postoffice
             : std::string("System");
}

std::string XmlEscape(const std::string& text) {
  const std::string utf8 = ToUtf8(text, CodePage::kAuto);
  std::string out;
  out.reserve(utf8.size());
  // The high bytes of multibyte UTF-8 pass unchanged. The unsigned char cast stops a signed char
  // from treating them as control characters.
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters are not allowed in XML.
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? ' ' : c;
    }
  }
  return out;
}

// At 1e12 and above, %.6g keeps the text short. Otherwise %.6f is trimmed: "0.500000" becomes
// "0.5", "1234.000000" becomes "1234", and -0.0000001 becomes "-0.000000", then "-0", then "0".
std::string FormatNumber(double value) {
  char text[64];
  if (std::fabs(value) >= 1e12) {
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
  }
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (!out.empty() && out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

std::string RenderSvgChart(const MonthData& data, const ChartOptions& options) {
  std::vector<const MonthSeries*> all;
  // Pointers are collected in data.series order, so colours and legend rows follow that order.
  for (const MonthSeries& s : data.series) all.push_back(&s);
  return RenderSvgChart(data, all, options);
}

std::string RenderSvgChart(const MonthData& data, const std::vector<const MonthSeries*>& series,
                           const ChartOptions& options) {
  const bool small = options.small;
  const int width = options.width, height = options.height;
  // The large chart keeps 190 px on the right for the legend and 56 px at the top for the title
  // and completeness lines. At the default 860×380, the plot is 584×268.
  const int left = small ? 62 : 86, right = small ? 10 : 190, top = small ? 10 : 56, bottom = small ? 26 : 56;
  const int plotWidth = width - left - right, plotHeight = height - top - bottom;
  const int days = data.month.days;
  const Month& month = data.month;
  const Scale scale = MakeScale(series, small ? 4 : 5);
  // In a 31-day month at the default size, each day is about 18.84 px wide.
  const double dayWidth = plotWidth / double(days);
  // Each day is centred in its band, so day 1 sits half a band in from the left edge.
  auto x = [&](int day) { return left + (day - 0.5) * dayWidth; };
  // SVG y grows downward, so scale.low maps to the bottom of the plot and scale.high to its top.
  auto y = [&](double v) { return top + plotHeight - (v - scale.low) / (scale.high - scale.low) * plotHeight; };
  auto hasData = [&](int day) { return static_cast<bool>(data.dayHasKeys[static_cast<size_t>(day - 1)]); };

  std::string title = options.title;
  if (title.empty()) {
    title = data.address.section + ", " + MonthText(month.year, month.month) + " (" + BranchName(data.address);
    if (!data.address.server.empty()) title += ", server " + data.address.server;
    title += ")";
  }
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"tallowmere-chart";
  svg += small ? " small\"" : "\"";
  svg += " viewBox=\"0 0 " + Int(width) + " " + Int(height) + "\"";
  // A small chart gives only a viewBox, so it scales to the width of its box.
  if (!small) svg += " width=\"" + Int(width) + "\" height=\"" + Int(height) + "\"";
  svg += " font-family=\"sans-serif\" font-size=\"";
  svg += small ? "11" : "12";
  svg += "\" role=\"img\"";
  svg += " data-section=\"" + XmlEscape(data.address.section) + "\" data-month=\"" + XmlEscape(month.key) +
         "\" data-item=\"" + Int(data.item) + "\" data-completeness=\"" + XmlEscape(data.CompletenessText()) + "\">\n";
  svg += "<title>" + XmlEscape(title) + "</title>\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + Int(width) + "\" height=\"" + Int(height) + "\" fill=\"#ffffff\"/>\n";
  if (!small) {
    svg += "<text class=\"chart-title\" x=\"" + Int(left) + "\" y=\"22\" font-size=\"15\" font-weight=\"bold\">" +
           XmlEscape(title) + "</text>\n";
    svg += "<text class=\"completeness\" x=\"" + Int(left) + "\" y=\"40\" fill=\"#444\">Days with data: " +
           Int(data.DaysWithData()) + " of " + Int(days) + "; month summary: " + XmlEscape(data.CompletenessText());
    if (data.item > 1) svg += "; item " + Int(data.item) + " of each value";
    svg += "</text>\n";
  }

  // Days without data, shaded and labelled.
  for (int d = 1; d <= days; ++d) {
    if (hasData(d)) continue;
    const double bandX = left + (d - 1) * dayWidth;
    // A day state of "[NODATA]" is labelled "no log"; any other state without data is labelled "no
    // data".
    const std::string state = data.dayState[static_cast<size_t>(d - 1)] == "[NODATA]" ? "no log" : "no data";
    svg += "<rect class=\"no-data\" data-day=\"" + Int(d) + "\" x=\"" + Fixed(bandX) + "\" y=\"" + Int(top) +
           "\" width=\"" + Fixed(dayWidth) + "\" height=\"" + Int(plotHeight) +
           "\" fill=\"#e4e4e4\" stroke=\"#bbbbbb\" stroke-dasharray=\"3 2\"/>";
    svg += "<text class=\"no-data-label\" transform=\"translate(" + Fixed(x(d) + 4) + "," + Int(top + 6) +
           ") rotate(90)\" font-size=\"10\" fill=\"#555\">" + state + "</text>\n";
  }

  // Axes, grid and labels.
  svg += "<g class=\"y-axis\" stroke=\"#dddddd\">\n";
  // Half a step of slack keeps floating-point sums from dropping the top gridline at scale.high.
  for (double v = scale.low; v <= scale.high + scale.step / 2; v += scale.step) {
    svg += "<line x1=\"" + Int(left) + "\" x2=\"" + Int(left + plotWidth) + "\" y1=\"" + Fixed(y(v)) + "\" y2=\"" +
           Fixed(y(v)) + "\"/>";
    svg += "<text x=\"" + Int(left - 5) + "\" y=\"" + Fixed(y(v) + 4) +
           "\" text-anchor=\"end\" stroke=\"none\" fill=\"#333\">" + XmlEscape(scale.Label(v)) + "</text>\n";
  }
  svg += "</g>\n<g class=\"x-axis\">\n";
  svg += "<line x1=\"" + Int(left) + "\" x2=\"" + Int(left + plotWidth) + "\" y1=\"" + Int(top + plotHeight) +
         "\" y2=\"" + Int(top + plotHeight) + "\" stroke=\"#333\"/>\n";
  for (int d = 1; d <= days; ++d) {
    // Small charts label days 1, 8, 15, 22 and 29. Large charts label every day in months of up to
    // 16 days, and otherwise only odd days.
    const bool label = small ? (d - 1) % 7 == 0 : days <= 16 || d % 2 == 1;
    if (!label) continue;
    svg += "<text x=\"" + Fixed(x(d)) + "\" y=\"" + Int(top + plotHeight + 15) +
           "\" text-anchor=\"middle\" fill=\"#333\">" + Int(d) + "</text>";
  }
  if (!small) {
    svg += "\n<text class=\"x-label\" x=\"" + Int(left + plotWidth / 2) + "\" y=\"" + Int(height - 12) +
           "\" text-anchor=\"middle\">Day of " + MonthText(month.year, month.month) + "</text>\n";
    const std::string yLabel = series.size() == 1 ? series[0]->key + " per day" : std::string("per day");
    svg += "<text class=\"y-label\" transform=\"translate(16," + Int(top + plotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + XmlEscape(yLabel) + "</text>\n";
  }
  svg += "</g>\n";

  // One line per series; gaps where a day has no value.
  for (size_t i = 0; i < series.size(); ++i) {
    const MonthSeries& s = *series[i];
    // Colours repeat after eight series. The legend uses the same index, so its swatches match the
    // lines.
    const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
    svg += "<g class=\"series\" data-key=\"" + XmlEscape(s.key) + "\" stroke=\"" + colour + "\" fill=\"" + colour +
           "\">\n";
    std::string path;
    // A missing day lifts the pen, so the next day with a value starts a new subpath with M
    // instead of L, which leaves a gap in the line.
    bool pen = false;
    for (int d = 1; d <= days; ++d) {
      const auto& v = s.values[static_cast<size_t>(d - 1)];
      if (!v) {
        pen = false;
        continue;
      }
      path += pen ? " L" : " M";
      path += Fixed(x(d)) + " " + Fixed(y(*v));
      pen = true;
    }
    // substr(1) drops the leading space of the first command.
    if (!path.empty()) svg += "<path d=\"" + path.substr(1) + "\" fill=\"none\" stroke-width=\"2\"/>\n";
    // A point is drawn for every value, so a day with a value but no neighbours, and thus no line
    // segment, still shows.
    for (int d = 1; d <= days; ++d) {
      const auto& v = s.values[static_cast<size_t>(d - 1)];
      if (!v) continue;
      svg += "<circle class=\"point\" data-day=\"" + Int(d) + "\" data-value=\"" + FormatNumber(*v) + "\" cx=\"" +
             Fixed(x(d)) + "\" cy=\"" + Fixed(y(*v)) + "\" r=\"" + (small ? "2" : "3") + "\"/>\n";
    }
    svg += "</g>\n";
  }

  // A hover area per day, on top: its tooltip gives the date and the values.
  svg += "<g class=\"hover\" fill=\"#000000\" fill-opacity=\"0\">\n";
  for (int d = 1; d <= days; ++d) {
    std::string tip = DateText(month.year, month.month, d);
    if (!hasData(d)) {
      tip += data.dayState[static_cast<size_t>(d - 1)] == "[NODATA]" ? ": no log" : ": no data";
    }
    for (const MonthSeries* s : series) {
      const auto& v = s->values[static_cast<size_t>(d - 1)];
      if (v) tip += "\n" + s->key + ": " + ValueText(*v, s->bytes);
    }
    svg += "<rect class=\"day-hover\" data-day=\"" + Int(d) + "\" x=\"" + Fixed(left + (d - 1) * dayWidth) +
           "\" y=\"" + Int(top) + "\" width=\"" + Fixed(dayWidth) + "\" height=\"" + Int(plotHeight) + "\"><title>" +
           XmlEscape(tip) + "</title></rect>\n";
  }
  svg += "</g>\n";

  if (!small) {
    svg += "<g class=\"legend\">\n";
    for (size_t i = 0; i < series.size(); ++i) {
      // Legend rows are 20 px apart, starting 8 px below the top margin.
      const int ly = top + 8 + static_cast<int>(i) * 20;
      const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
      svg += "<rect x=\"" + Int(left + plotWidth + 16) + "\" y=\"" + Int(ly - 9) +
             "\" width=\"12\" height=\"12\" fill=\"" + colour + "\"/><text class=\"legend-key\" data-key=\"" +
             XmlEscape(series[i]->key) + "\" data-total=\"" + FormatNumber(series[i]->Total()) + "\" x=\"" +
             Int(left + plotWidth + 34) + "\" y=\"" + Int(ly + 1) + "\">" + XmlEscape(series[i]->key) + "</text>\n";
    }
    svg += "</g>\n";
  }
  // With no series, MakeScale returns its default 0-to-1 range, and this text fills the empty
  // plot.
  if (series.empty()) {
    svg += "<text x=\"" + Int(left + plotWidth / 2) + "\" y=\"" + Int(top + plotHeight / 2) +
           "\" text-anchor=\"middle\" fill=\"#888\">no values in this month</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tallowmere::host
