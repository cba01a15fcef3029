// The pieces of the month charts and report that do not need a browser:
// month keys, value items, readable numbers, dates and names, escaping, top
// lists, the month's days in words, the SVG's data, and the page for a
// small month.
#include <gtest/gtest.h>

#include "tools/tallowmere/html_report.h"
#include "tools/tallowmere/report_text.h"
#include "tools/tallowmere/stats_month.h"
#include "tools/tallowmere/svg_chart.h"

namespace tallowmere::host {
namespace {

// Substring test used by the SVG and HTML checks below.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ParseMonthTest, AcceptsMonthAndDayKeys) {
  struct Case {
    const char* text;
    const char* key;
    int days;
  } cases[] = {
      {"D2026M11", "D2026M11", 30}, {"D2026M11D05", "D2026M11", 30}, {"D2024M02", "D2024M02", 29},
      {"D2100M02", "D2100M02", 28}, {"D2000M02", "D2000M02", 29},    {"X2026Y12", "X2026Y12", 31},
  };
  for (const Case& c : cases) {
    const Month month = ParseMonth(c.text);
    EXPECT_EQ(month.key, c.key) << c.text;
    EXPECT_EQ(month.days, c.days) << c.text;
  }
}

TEST(ParseMonthTest, RefusesMalformedKeysNamingThem) {
  // These are refused in turn: empty text, a one-digit month, month 13, month 00, a non-digit
  // year, a wrong day marker, and a one-digit day. Each must raise a HostError with kExitUsage
  // whose message quotes the text.
  for (const char* text : {"", "D2026M1", "D2026M13", "D2026M00", "D20a6M11", "D2026M11X05", "D2026M11D0"}) {
    try {
      ParseMonth(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const HostError& error) {
      EXPECT_EQ(error.exitCode(), kExitUsage);
      EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos) << error.what();
    }
  }
}

TEST(ParseMonthTest, PreviousMonthKeepsTheMarkersAndCrossesTheYear) {
  // January steps back to December of the year before, the X and Y markers survive, and February
  // 2024 gets its 29 days.
  EXPECT_EQ(PreviousMonth(ParseMonth("D2026M01")).key, "D2025M12");
  EXPECT_EQ(PreviousMonth(ParseMonth("X2026Y03")).key, "X2026Y02");
  EXPECT_EQ(PreviousMonth(ParseMonth("D2024M03")).days, 29);
}

TEST(ValueItemTest, PicksTheItemOfAList) {
  struct Case {
    const char* value;
    int item;
    std::optional<double> expected;
  } cases[] = {
      {"12.500000", 1, 12.5}, {"1.000000,2.000000,3.000000", 2, 2.0}, {"1,2,3", 3, 3.0}, {"1,2", 3, std::nullopt},
      {"", 1, std::nullopt},  {"abc", 1, 0.0},                         {"1,,3", 2, 0.0}, {"-4.25,1", 1, -4.25},
  };
  // The item number counts from 1. An item past the end, or any item of an empty value, gives
  // nullopt, while a non-numeric or empty item gives 0.
  for (const Case& c : cases) EXPECT_EQ(ValueItem(c.value, c.item), c.expected) << c.value << " item " << c.item;
}

TEST(ReportTextTest, NumbersReadAsAPersonReadsThem) {
  struct Case {
    // Traced values: GroupedNumber rounds to two places (0.126 to 0.13). ByteText steps by 1024
    // and keeps three significant digits: 1536/1024 = 1.5 gives "1.50 KiB", 80000000/1048576 ≈
    // 76.29 gives "76.3 MiB", and 300 GiB shows no decimals. ChangeText gives (110-100)/100 =
    // +10.0 %, "new" on a zero base and "-" when both are zero. An impossible date falls back to
    // the numeric form, and negative zero prints as 0.
    std::string got, expected;
  } cases[] = {
      {GroupedNumber(0), "0"},
      {GroupedNumber(999), "999"},
      {GroupedNumber(1000), "1,000"},
      {GroupedNumber(1234567), "1,234,567"},
      {GroupedNumber(-9876543.5), "-9,876,543.5"},
      {GroupedNumber(0.126), "0.13"},
      {ByteText(512), "512 B"},
      {ByteText(1536), "1.50 KiB"},
      {ByteText(80000000), "76.3 MiB"},
      {ByteText(1280.0 * 1024 * 1024 * 1024), "1.25 TiB"},
      {ByteText(300.0 * 1024 * 1024 * 1024), "300 GiB"},
      {ChangeText(110, 100), "+10.0 %"},
      {ChangeText(75, 100), "-25.0 %"},
      {ChangeText(5, 0), "new"},
      {ChangeText(0, 0), "-"},
      {DateText(2026, 11, 5), "Thu 5 Nov 2026"},
      {DateText(2024, 2, 29), "Thu 29 Feb 2024"},
      {DateText(2026, 2, 30), "2026-02-30"},
      {DayMonthText(11, 17), "17 November"},
      {MonthText(2026, 11), "November 2026"},
      {ShortMonthText(2026, 1), "Jan 2026"},
      {FormatNumber(1234), "1234"},
      {FormatNumber(0.5), "0.5"},
      {FormatNumber(-0.0), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // A key named like sc-Bytes is taken for a byte count, while Delivered is not.
  EXPECT_TRUE(LooksLikeBytes("sc-Bytes"));
  EXPECT_FALSE(LooksLikeBytes("Delivered"));
}

TEST(ReportTextTest, EightBitNamesBecomeUtf8AsTheCodePageSays) {
  const std::string cp1252 = "ren\xe9@caf\xe9.example \x80";       // é and the euro sign in code page 1252
  const std::string utf8 = "ren\xc3\xa9@caf\xc3\xa9.example \xe2\x82\xac";
  // With kAuto, text that is not valid UTF-8 is read as code page 1252.
  EXPECT_EQ(ToUtf8(cp1252, CodePage::kAuto), utf8);
  EXPECT_EQ(ToUtf8(cp1252, CodePage::k1252), utf8);
  EXPECT_EQ(ToUtf8(utf8, CodePage::kAuto), utf8);  // already UTF-8: kept
  // Forcing 1252 on text that is already UTF-8 converts each of its bytes again, so every
  // multibyte character grows.
  EXPECT_EQ(ToUtf8(utf8, CodePage::k1252), "ren\xc3\x83\xc2\xa9@caf\xc3\x83\xc2\xa9.example \xc3\xa2\xe2\x80\x9a\xc2\xac");
  EXPECT_EQ(ParseCodePage("Windows-1252"), CodePage::k1252);
  // An unknown code page name is a HostError, not a silent fallback.
  EXPECT_THROW(ParseCodePage("latin9"), HostError);
  EXPECT_EQ(XmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
  // A control byte becomes a space, and a lone 8-bit byte is converted to UTF-8 rather than
  // dropped.
  EXPECT_EQ(XmlEscape(std::string("x\x01y\xe9")), "x y\xc3\xa9");
}

TEST(TopGroupsTest, LargestFirstTiesByNameCutToTheCount) {
  const std::vector<GroupRow> rows = {
      {"carol", {5, 10}}, {"alice", {9, 1}}, {"bob", {5, 30}}, {"dave", {1, 2}},
  };
  std::vector<std::string> names;
  // Rows are ordered by the value in the given column, largest first. On column 0, bob and carol
  // tie at 5 and fall into name order, and dave is cut by the count of 3.
  for (const GroupRow* row : TopGroups(rows, 0, 3)) names.push_back(row->name);
  EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob", "carol"}));
  names.clear();
  // On column 1 the order is 30, 10, 2, 1. A count of 10 above the four rows keeps them all.
  for (const GroupRow* row : TopGroups(rows, 1, 10)) names.push_back(row->name);
  EXPECT_EQ(names, (std::vector<std::string>{"bob", "carol", "dave", "alice"}));
}

// February 2026 with values on days 1 and 28, day 3 without a log, days
// 4 to 6 never processed.
MonthData SmallMonth() {
  MonthData data;
  data.month = ParseMonth("D2026M02");
  data.address.section = "SMTP";
  data.monthState = "[COMPLETE]";
  data.dayState.assign(28, "[COMPLETE]");
  data.dayHasKeys.assign(28, true);
  // Indices count from zero, so index 2 is 3 February: it has a [NODATA] state. Indices 3 to 5 are
  // days 4 to 6, whose empty state marks them as never processed.
  data.dayHasKeys[2] = false;
  data.dayState[2] = "[NODATA]";
  for (size_t d : {3, 4, 5}) {
    data.dayHasKeys[d] = false;
    data.dayState[d] = "";
  }
  // The name carries markup so the tests can check that it is escaped everywhere. The bytes
  // series' third field makes it print as byte sizes, as the MiB checks below show.
  MonthSeries mail{"Mail<s>", std::vector<std::optional<double>>(28)};
  mail.values[0] = 5;
  mail.values[27] = 7.5;
  MonthSeries bytes{"Bytes", std::vector<std::optional<double>>(28), true};
  bytes.values[0] = 3.0 * 1024 * 1024;
  data.series = {mail, bytes};
  return data;
}

TEST(DaysTextTest, NamesTheMissingDaysByDate) {
  MonthData data = SmallMonth();
  // 28 days minus day 3 and days 4 to 6 leaves 24. A day with keys counts as having data whatever
  // its state.
  EXPECT_EQ(DaysText(data), "24 of 28 days; 3 February has no log; 4 to 6 February have not been processed");
  data.dayHasKeys.assign(28, true);
  EXPECT_EQ(DaysText(data), "All 28 days have data");
}

TEST(SvgChartTest, CarriesEveryValueAndMarksDaysWithoutData) {
  const MonthData data = SmallMonth();
  const std::string svg = RenderSvgChart(data, {&data.series[0]}, {});
  EXPECT_TRUE(Has(svg, "data-completeness=\"complete\""));
  EXPECT_TRUE(Has(svg, "data-key=\"Mail&lt;s&gt;\""));
  EXPECT_TRUE(Has(svg, "data-day=\"1\" data-value=\"5\""));
  EXPECT_TRUE(Has(svg, "data-day=\"28\" data-value=\"7.5\""));
  EXPECT_TRUE(Has(svg, "<rect class=\"no-data\" data-day=\"3\""));
  // Day 2 has no value, so it gets no point, and it is not marked as a day without data either.
  EXPECT_FALSE(Has(svg, "data-day=\"2\" data-value"));  // no value, no point
  EXPECT_TRUE(Has(svg, "Days with data: 24 of 28"));
  EXPECT_TRUE(Has(svg, "<title>Tue 3 Feb 2026: no log</title>"));
  EXPECT_TRUE(Has(svg, "<title>Sun 1 Feb 2026\nMail&lt;s&gt;: 5</title>"));
  EXPECT_TRUE(Has(svg, "SMTP, February 2026"));
  EXPECT_FALSE(Has(svg, "D2026M02<"));  // the period key is data, not a title

  ChartOptions small;
  small.small = true;
  const std::string bytes = RenderSvgChart(data, {&data.series[1]}, small);
  // 3 × 1024 × 1024 bytes puts the axis label at exactly 3 MiB.
  EXPECT_TRUE(Has(bytes, ">3 MiB</text>"));  // the axis in MiB
  EXPECT_TRUE(Has(bytes, "Bytes: 3.00 MiB</title>"));
}

TEST(HtmlReportTest, OverviewComparesWithThePreviousMonth) {
  const MonthData data = SmallMonth();
  MonthData previous = SmallMonth();
  previous.month = ParseMonth("D2026M01");
  previous.series[0].values.assign(31, std::nullopt);
  previous.series[0].values[0] = 10;
  previous.dayHasKeys.assign(31, true);
  previous.dayState.assign(31, "[COMPLETE]");
  ReportPage page;
  page.data = &data;
  page.previous = &previous;
  page.postoffices = {{"acme.example", {12, 0}, 28, "r-acme.example.html"}};
  const std::string html = RenderHtmlReport(page);
  EXPECT_TRUE(Has(html, "<title>SMTP statistics, February 2026</title>"));
  // The month's values add up: 5 + 7.5 = 12.5 against the previous month's 10, which is +25.0 %
  // and marked "up". The bytes row compares 3 MiB with the same 3 MiB copied from SmallMonth,
  // giving +0.0 %.
  EXPECT_TRUE(Has(html, "<td>Mail&lt;s&gt;</td><td>12.5</td><td>10</td><td class=\"up\">+25.0 %</td>"));
  EXPECT_TRUE(Has(html, "<td>Bytes</td><td>3.00 MiB</td><td>3.00 MiB</td><td>+0.0 %</td>"));
  EXPECT_TRUE(Has(html, "3 February has no log"));
  EXPECT_TRUE(Has(html, "<a href=\"r-acme.example.html\">acme.example</a>"));
  // The page must stand alone: no script, no linked stylesheet and no src attribute that would
  // fetch anything.
  EXPECT_FALSE(Has(html, "<script"));
  EXPECT_FALSE(Has(html, "<link"));  // nothing fetched
  EXPECT_FALSE(Has(html, "src="));
}

}  // namespace
}  // namespace tallowmere::host
