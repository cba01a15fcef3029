/*
 * Tests the log reading layer: line classification, column splitting with W3C quoted strings, the
 * fast column selection checked against the general split, the bounded ResultText, and LogReader
 * end to end. The ReadLog helper parses a report definition and builds an Aggregator and a
 * LogReader that writes to a 512-byte ResultText. It feeds each file through its own LineReader
 * into that one reader, then copies out the rows keyed by group value. Each row starts with its
 * record count, followed by one value per field.
 */
#include "statslog/logproc/log_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "logproc/logproc_test_util.h"
#include "statslog/logproc/column_select.h"
#include "statslog/logproc/log_line.h"

namespace tallowmere::logproc {
namespace {

// In the blank dialect a header needs "#Fields: " with its blank, matched in any case, and other
// "#" lines are directives. In the tab dialect a line starting with a letter is the header and
// "#Fields:" is only a directive. Whitespace-only lines are blank in both dialects.
TEST(LogLineTest, Classes) {
  struct Case {
    const char* text;
    bool tab;
    LineClass expected;
  };
  const Case cases[] = {
      {"#Fields: date time", false, LineClass::kHeader},
      {"#fields: date time", false, LineClass::kHeader},
      {"#Fields:date", false, LineClass::kDirective},
      {"#Version: 1.0", false, LineClass::kDirective},
      {"2013-11-27 10:00:00 a", false, LineClass::kRecord},
      {"x y z", false, LineClass::kRecord},
      {"", false, LineClass::kBlank},
      {"   \t ", false, LineClass::kBlank},
      {" x", false, LineClass::kRecord},
      {"Date\tUser", true, LineClass::kHeader},
      {"#Fields: a", true, LineClass::kDirective},
      {"2013\talice", true, LineClass::kRecord},
      {"", true, LineClass::kBlank},
      {"\t\t", true, LineClass::kBlank},
  };
  // Streaming the text names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(ClassifyLine(c.text, c.tab), c.expected) << c.text;
}

TEST(LogLineTest, Splitting) {
  std::vector<std::string_view> out;
  // Each delimiter ends a column, so a double blank yields an empty column and the trailing blank
  // an empty last column, four in all; empty input yields none.
  SplitColumns("a  b ", ' ', out);
  EXPECT_EQ(out, (std::vector<std::string_view>{"a", "", "b", ""}));
  SplitColumns("", ' ', out);
  EXPECT_TRUE(out.empty());
  // With a tab delimiter a leading blank is ordinary column text.
  SplitColumns(" lead\ttab", '\t', out);
  EXPECT_EQ(out, (std::vector<std::string_view>{" lead", "tab"}));
  // SplitColumnsUpTo always yields exactly the asked count: extra columns are dropped and missing
  // ones padded with empty views, even for empty input.
  SplitColumnsUpTo("a b c d", ' ', 2, out);
  EXPECT_EQ(out, (std::vector<std::string_view>{"a", "b"}));
  SplitColumnsUpTo("a b", ' ', 4, out);
  EXPECT_EQ(out, (std::vector<std::string_view>{"a", "b", "", ""}));
  SplitColumnsUpTo("", ' ', 2, out);
  EXPECT_EQ(out, (std::vector<std::string_view>{"", ""}));
  std::string thirty;
  // 31 columns each followed by a blank give 32 columns, the last empty, so no fixed column limit
  // may cut them.
  for (int i = 0; i < 31; ++i) thirty += 'c' + std::to_string(i) + " ";
  SplitColumns(thirty, ' ', out);
  EXPECT_EQ(out.size(), 32u);  // every column counts, however many
}

TEST(LogLineTest, QuotedStringsInTheW3CDialect) {
  struct Case {
    const char* text;
    char delimiter;
    std::vector<std::string_view> columns;
  };
  const Case cases[] = {
      {"a \"b c\" d", ' ', {"a", "\"b c\"", "d"}},
      {"\"b c\" d", ' ', {"\"b c\"", "d"}},
      {"a \"b c\"", ' ', {"a", "\"b c\""}},
      {"a \"x  y\" b", ' ', {"a", "\"x  y\"", "b"}},
      {"a \"\" b", ' ', {"a", "\"\"", "b"}},
      // A quote closes only where a blank or the line end follows it.
      {"a \"b\"c d\" e", ' ', {"a", "\"b\"c d\"", "e"}},
      // Not at a column's start, or never closed: an ordinary character.
      {"a b\"c d\" e", ' ', {"a", "b\"c", "d\"", "e"}},
      {"a \"b c", ' ', {"a", "\"b", "c"}},
      // The tab dialect has no quoting.
      {"\"a\tb\"\tc", '\t', {"\"a", "b\"", "c"}},
  };
  std::vector<std::string_view> out;
  for (const Case& c : cases) {
    SplitColumns(c.text, c.delimiter, out);
    EXPECT_EQ(out, c.columns) << c.text;
    // A record line with its CR LF splits alike.
    const std::string line = std::string(c.text) + "\r\n";
    // The array has two spare slots, so a split that found extra columns would show up after the
    // resize to split.columns.
    std::vector<std::string_view> record(c.columns.size() + 2);
    const LineSplit split = SplitLine(line.data(), line.data() + line.size(), c.delimiter, record.size(), record.data());
    record.resize(split.columns);
    EXPECT_EQ(record, c.columns) << c.text;
    // next must land past the CR LF, so the CR is never part of the last column.
    EXPECT_EQ(split.next, line.data() + line.size()) << c.text;
  }
}

// The columns the fast selection picks are the general split's, whatever the
// lengths, delimiters, quotes and line ends (lines of up to 9 windows of 64
// bytes, so that the selection's limits are crossed too).
TEST(LogLineTest, SelectedColumnsMatchTheGeneralSplit) {
  // A fixed seed and xorshift steps replay the same 20000 lines on every run, so a reported round
  // can be reproduced.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  // The blank appears twice for more columns; quote, CR and tab exercise quoting, line ends and
  // the other dialect.
  const char alphabet[] = {'a', 'b', ' ', ' ', '\t', '"', '\r', 'x', ','};
  size_t selected = 0;
  for (int round = 0; round < 20000; ++round) {
    const char delimiter = next(2) == 0 ? ' ' : '\t';
    std::string block;
    // One line in four is up to 599 bytes, enough to span 9 windows of 64 bytes; the rest stay
    // under 130.
    const size_t length = next(4) == 0 ? next(600) : next(130);
    for (size_t i = 0; i < length; ++i) block += alphabet[next(sizeof alphabet)];
    // An empty block always gets a line feed; otherwise one line in five runs to the buffer end
    // with no line end.
    const bool lineFeed = block.empty() || next(5) != 0;
    if (lineFeed) block += next(3) == 0 ? "\r\n" : "\n";
    const size_t lineSize = block.size();
    // The 80 bytes after the line check that neither splitter reads past the line feed.
    block += std::string(next(2) == 0 ? 0 : 80, 'z');  // bytes of the next line, or none
    std::vector<uint32_t> needed;
    // Each of columns 0 to 39 is needed with chance one in three; needed stays ascending, so
    // back() is the largest and sizes both arrays.
    for (uint32_t c = 0; c < 40; ++c) {
      if (next(3) == 0) needed.push_back(c);
    }
    if (needed.empty()) needed.push_back(0);
    // "unset" marks slots, so a needed column that SelectColumns never wrote fails the compare.
    std::vector<std::string_view> fast(needed.back() + 1, "unset");
    std::vector<std::string_view> general(needed.back() + 1);
    const char* end = block.data() + block.size();
    const char* picked = SelectColumns(block.data(), end, delimiter, needed, fast.data());
    const LineSplit split = SplitLine(block.data(), end, delimiter, general.size(), general.data());
    // Slots past the columns found are expected empty, as a short record leaves them.
    for (size_t i = split.columns; i < general.size(); ++i) general[i] = std::string_view();
    // A null result means the fast selection declined the line; only lines it picked are compared
    // and counted.
    if (picked == nullptr) continue;
    ++selected;
    ASSERT_EQ(picked, split.next) << "round " << round;
    if (lineFeed) {
      ASSERT_EQ(picked, block.data() + lineSize) << "round " << round;
    }
    for (const uint32_t c : needed) {
      ASSERT_EQ(fast[c], general[c]) << "round " << round << " column " << c << " line " << block.substr(0, lineSize);
      // Pointers are compared only for non-empty views, since where an empty view points is not
      // part of the result.
      if (!general[c].empty()) {
        ASSERT_EQ(fast[c].data(), general[c].data()) << "round " << round << " column " << c;
      }
    }
  }
  // If no line was ever picked, the test reports a skip instead of passing on zero comparisons.
  if (selected == 0) GTEST_SKIP() << "this processor has no AVX2 and BMI2: every line takes the general split";
  EXPECT_GT(selected, 1000u);
}

// Set copies at most capacity minus one bytes plus a terminator, so capacity 4 leaves "abc" and
// buffer[4] untouched. A null buffer or zero capacity writes nothing, so buffer still holds "abc".
TEST(LogLineTest, ResultTextNeverOverruns) {
  char buffer[8] = "XXXXXXX";
  ResultText small(buffer, 4);
  small.Set("abcdef");
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'X');
  ResultText none(nullptr, 100);
  none.Set("abc");
  none.Clear();
  ResultText zero(buffer, 0);
  zero.Set("zz");
  EXPECT_STREQ(buffer, "abc");
}

// Reads log text through a LogReader and returns the rows as key -> values.
struct ReadRun {
  ReadOutcome outcome;
  std::vector<std::string> keys;
  // For each key the record count first, then one value per field.
  std::map<std::string, std::vector<double>> rows;
  // The ResultText contents after reading: empty, or a failure message.
  std::string result;
  uint64_t records = 0;
};

// chunk caps each read, so tests can force a line to span many reads.
ReadRun ReadLog(const std::string& definition, const std::vector<std::string>& files, size_t chunk = 1 << 20) {
  const ReportDefinition def = ParseReportDefinition(definition);
  Aggregator aggregator(def);
  char text[512] = "unset";
  ResultText result(text, sizeof text);
  // Clearing replaces "unset", so an empty result shows the reader wrote no message.
  result.Clear();
  LogReader reader(def, aggregator, result);
  ReadRun run{ReadOutcome::kRead, {}, {}, {}, 0};
  for (const std::string& file : files) {
    LineReader lines(testing::StringSource(file, chunk), 64);
    // Every file shares the reader and aggregator, so rows add up across files, but only the last
    // file's outcome is kept.
    run.outcome = reader.ReadStream(lines);
  }
  // Keys come out in order of first appearance, as the tests expect.
  for (size_t r = 0; r < aggregator.rowCount(); ++r) {
    const std::string& key = aggregator.keys()[r];
    run.keys.push_back(key);
    run.rows[key] = std::vector<double>(aggregator.values(r), aggregator.values(r) + aggregator.fieldCount());
  }
  run.result = text;
  run.records = reader.recordsCounted();
  return run;
}

// Groups by cs-username and sums sc-bytes into one field.
const char* const kUserBytes =
    "<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD>";

TEST(LogReaderTest, W3CDialect) {
  // Directives and the blank line add nothing, CR LF and LF ends mix freely, and the last line
  // counts without a line end: 3 records.
  const ReadRun run = ReadLog(kUserBytes,
                          {"#Software: X\r\n#Version: 1.0\r\n#Date: 2013-11-27\r\n"
                           "#Fields: date time cs-username sc-bytes\r\n"
                           "2013-11-27 10:00:00 alice 100\r\n"
                           "\r\n"
                           "2013-11-27 10:00:01 bob 5\n"
                           "2013-11-27 10:00:02 alice 7"});
  EXPECT_EQ(run.outcome, ReadOutcome::kRead);
  EXPECT_EQ(run.keys, (std::vector<std::string>{"alice", "bob"}));
  // Two records for alice, 100 + 7 bytes.
  EXPECT_EQ(run.rows.at("alice"), (std::vector<double>{2, 107}));
  EXPECT_EQ(run.rows.at("bob"), (std::vector<double>{1, 5}));
  EXPECT_EQ(run.records, 3u);
  EXPECT_EQ(run.result, "");
}

TEST(LogReaderTest, LastColumnCountsWhateverTheLineEnd) {
  for (const char* end : {"\r\n", "\n", ""}) {
    const ReadRun run = ReadLog(kUserBytes, {std::string("#Fields: cs-username sc-bytes\n") + "alice 42" + end});
    EXPECT_EQ(run.rows.at("alice"), (std::vector<double>{1, 42})) << "line end length " << strlen(end);
  }
}

TEST(LogReaderTest, ShortRecordsDoNotInheritColumns) {
  // bob's line lacks sc-bytes, so he must sum 0, not the 10 left in the column from alice's line.
  const ReadRun run = ReadLog(kUserBytes, {"#Fields: date cs-username sc-bytes\nd alice 10\nd bob\n"});
  EXPECT_EQ(run.rows.at("bob"), (std::vector<double>{1, 0}));
}

TEST(LogReaderTest, LongLineIsOneRecord) {
  const std::string agent(5000, 'a');
  // A bare field name with no function sums the column too. With 100-byte chunks each 5000-byte
  // agent spans about 50 reads yet stays one record.
  const ReadRun run = ReadLog("<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">sc-bytes</FIELD>",
                          {"#Fields: cs(User-Agent) cs-username sc-bytes\r\n" + agent + " alice 3\r\n" + agent +
                           " bob 4\r\n"},
                          100);
  EXPECT_EQ(run.keys, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(run.rows.at("alice"), (std::vector<double>{1, 3}));
}

TEST(LogReaderTest, NulPaddingCountsNothing) {
  std::string log = "#Fields: cs-username sc-bytes\r\nalice 1\r\n";
  // Runs of NUL bytes between and after records add no records, so the count stays 2.
  log += std::string(1000, '\0');
  log += "bob 2\r\n";
  log += std::string(1000, '\0');
  const ReadRun run = ReadLog(kUserBytes, {log});
  EXPECT_EQ(run.keys, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(run.records, 2u);
}

TEST(LogReaderTest, TabDialect) {
  const char* def =
      "<FORMAT>TAB</FORMAT><GROUP>Rule</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Hits:SUM(Count)</FIELD>";
  // "xyz\tignored" starts with a letter, so it is a header without Rule. The later header then
  // puts Rule first, so "2013" groups the last line.
  const ReadRun run = ReadLog(def, {"Date\tRule\tCount\n2013\tspam\t3\n#comment\nxyz\tignored\n"
                                "Rule\tDate\tCount\n4\t2013\t1\n2013\tspam\t9\n"});
  // A line starting with a letter is a header; the last one puts Rule at
  // column 0, which groups like any other column.
  EXPECT_EQ(run.keys, (std::vector<std::string>{"spam", "4", "2013"}));
  EXPECT_EQ(run.rows.at("spam"), (std::vector<double>{1, 3}));
  EXPECT_EQ(run.rows.at("4"), (std::vector<double>{1, 1}));
}

TEST(LogReaderTest, HeaderMapping) {
  struct Case {
    const char* name;
    std::string header;
    std::string record;
    std::vector<double> expected;  // the one row's values
  };
  const char* def =
      "<GROUP>cs-username</GROUP><FIELDCOUNT>3</FIELDCOUNT>"
      "<FIELD ID=\"1\">sc-bytes</FIELD><FIELD ID=\"2\">Mail:COUNT(cs-method=DATA)</FIELD>"
      "<FIELD ID=\"3\">In:SUM(cs-bytes)</FIELD>";
  // COUNT(cs-method=DATA) counts records whose column equals DATA; a repeated name maps to its
  // last column (20, not 1); a missing operand column adds 0.
  const std::vector<Case> cases = {
      {"plain order", "#Fields: cs-username sc-bytes cs-method cs-bytes", "u 10 DATA 5", {1, 10, 1, 5}},
      {"names ignore case", "#Fields: CS-USERNAME SC-Bytes CS-METHOD cs-bytes", "u 10 DATA 5", {1, 10, 1, 5}},
      {"last of repeated wins", "#Fields: cs-username sc-bytes sc-bytes cs-method cs-bytes", "u 1 20 DATA 5",
       {1, 20, 1, 5}},
      {"group at column 0", "#Fields: cs-username cs-method", "u DATA", {1, 0, 1, 0}},
      {"missing operand column counts nothing", "#Fields: cs-username sc-bytes", "u 10", {1, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    const ReadRun run = ReadLog(def, {c.header + "\r\n" + c.record + "\r\n"});
    ASSERT_EQ(run.keys, (std::vector<std::string>{"u"})) << c.name;
    EXPECT_EQ(run.rows.at("u"), c.expected) << c.name;
  }
}

TEST(LogReaderTest, EveryHeaderRemapsOperands) {
  const char* def = "<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">B:SUM(sc-bytes)</FIELD>";
  // The second header lacks sc-bytes: its records add nothing rather than
  // summing whatever now stands where sc-bytes stood.
  const ReadRun run = ReadLog(def, {"#Fields: cs-username sc-bytes\nu 5\n#Fields: cs-username time\nu 99\n"});
  // Both records count, but only the first adds bytes: 5, not 104.
  EXPECT_EQ(run.rows.at("u"), (std::vector<double>{2, 5}));
}

TEST(LogReaderTest, RecordsBeforeTheFilesHeaderCountNothing) {
  // alice 1 comes before any header and counts nothing; the second file's bob counts nothing
  // because a header does not carry over into the next ReadStream call.
  const ReadRun run = ReadLog(kUserBytes, {"alice 1\n#Fields: cs-username sc-bytes\nalice 2\n", "bob 5\n"});
  // The second file has no header of its own: none of its records count.
  EXPECT_EQ(run.keys, (std::vector<std::string>{"alice"}));
  EXPECT_EQ(run.rows.at("alice"), (std::vector<double>{1, 2}));
}

// Proxies and CDNs write user agents as W3C quoted strings with blanks
// inside; real headers name that column cs(User-Agent).
TEST(LogReaderTest, QuotedUserAgentsKeepLaterColumnsInPlace) {
  const char* def =
      "<GROUP>cs-username</GROUP><FIELDCOUNT>2</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD>"
      "<FIELD ID=\"2\">Bots:COUNT(cs(User-Agent)*=bot)</FIELD>";
  // A quoted agent with blanks stays one column, so cs-username and sc-bytes keep their places.
  // Only bob's agent contains "bot", so only he gets a Bots count. The unquoted agent has no
  // blanks and splits alike.
  const ReadRun run = ReadLog(def, {"#Fields: date cs(User-Agent) cs-username sc-bytes\r\n"
                                    "d \"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\" alice 100\r\n"
                                    "d \"Googlebot/2.1 (+http://www.google.com/bot.html)\" bob 20\r\n"
                                    "d Mozilla/5.0+(X11) alice 5\r\n"
                                    "d \"curl/8.4\" carol 1\r\n"});
  EXPECT_EQ(run.keys, (std::vector<std::string>{"alice", "bob", "carol"}));
  EXPECT_EQ(run.rows.at("alice"), (std::vector<double>{2, 105, 0}));
  EXPECT_EQ(run.rows.at("bob"), (std::vector<double>{1, 20, 1}));
  EXPECT_EQ(run.rows.at("carol"), (std::vector<double>{1, 1, 0}));
}

TEST(LogReaderTest, VersionCheck) {
  const std::string log =
      "#Software: X\r\n#Fields: cs-username sc-bytes\r\nalice 1\r\n#Version: 1.0\r\nbob 2\r\n";
  struct Case {
    std::string minVersion;
    ReadOutcome outcome;
    std::vector<std::string> keys;
    std::string result;
  };
  // An empty minimum accepts any file. With "2.0", reading stops at "#Version: 1.0" after alice,
  // so bob never counts, and the message quotes the whole directive line including its CR LF.
  const std::vector<Case> cases = {
      {"", ReadOutcome::kRead, {"alice", "bob"}, ""},
      {"1.0", ReadOutcome::kRead, {"alice", "bob"}, ""},
      {"2.0", ReadOutcome::kVersionFailed, {"alice"},
       "<FAILURE>Invalid File Version: Required [2.0]; Found [#Version: 1.0\r\n]</FAILURE>"},
  };
  for (const Case& c : cases) {
    const ReadRun run = ReadLog(std::string(kUserBytes) + "<MINVERSION>" + c.minVersion + "</MINVERSION>", {log});
    EXPECT_EQ(run.outcome, c.outcome) << c.minVersion;
    EXPECT_EQ(run.keys, c.keys) << c.minVersion;
    EXPECT_EQ(run.result, c.result) << c.minVersion;
  }
}

// Pseudo-random bytes from a fixed linear congruential sequence, 20000 blanks before one column
// name, a line of 100000 commas and 3 MiB with no line end, all read in 4096-byte chunks, must
// each end in kRead.
TEST(LogReaderTest, HostileInputCountsNothingWrong) {
  std::string garbage;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    garbage += static_cast<char>(x >> 24);
  }
  const std::string manyColumns = "#Fields: " + std::string(20000, ' ') + "cs-username\nu\n";
  const std::string commas = "#Fields: cs-username\n" + std::string(100000, ',') + "\n";
  for (const std::string& log : {garbage, manyColumns, commas, std::string(3 << 20, 'x')}) {
    const ReadRun run = ReadLog(kUserBytes, {log}, 4096);
    EXPECT_EQ(run.outcome, ReadOutcome::kRead);
  }
  // The record of commas adds no row.
  EXPECT_TRUE(ReadLog(kUserBytes, {commas}).keys.empty());
}

}  // namespace
}  // namespace tallowmere::logproc
