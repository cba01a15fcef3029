/*
 * Checks the stage after aggregation: which group values can become INI keys or postoffice
 * directory names, and what WriteResults hands a recording writer in the group-list form (one
 * values call, then a flag) and the per-postoffice form (a values call per nameable postoffice, a
 * System totals call, then a flag). Rows runs a definition, a header and space-separated records
 * through parsing, header mapping and aggregation, so each test starts from real aggregated rows.
 * Further tests cover merging rows that meet on one stored name, the report text, console lines,
 * UTC time text and six-decimal numbers.
 */
#include "statslog/logproc/results_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "logproc/logproc_test_util.h"
#include "statslog/logproc/log_line.h"
#include "statslog/logproc/text_util.h"

namespace tallowmere::logproc {
namespace {

using testing::RecordingWriter;

// Aggregated rows of space-separated records under one header.
struct Rows {
  // Members initialise in declaration order, so def is parsed before rows is built from it; moving
  // rows above def would hand it an unparsed definition. map is filled before any record is split,
  // since neededColumns limits how many columns SplitColumnsUpTo cuts from each record.
  Rows(const std::string& definition, const std::string& header, const std::vector<std::string>& records)
      : def(ParseReportDefinition(definition)), rows(def) {
    std::vector<std::string_view> h;
    SplitColumns(header, ' ', h);
    MapHeader(def, h, map);
    for (const std::string& record : records) {
      std::vector<std::string_view> columns;
      SplitColumnsUpTo(record, ' ', map.neededColumns, columns);
      rows.AggregateRecord(columns, map);
    }
  }
  ReportDefinition def;
  Aggregator rows;
  ColumnMap map;
};

// One named field, Bytes, summing column b; in a stored row the count comes before it.
const char* const kBytesField = "<FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(b)</FIELD>";

// As the table shows, a storable key is non-empty, does not begin with '[', ';' or a space, and
// holds no '=', tab or CR. A postoffice name must be non-empty, not "." or "..", and hold no '/',
// '\\', ':', tab, CR or 0x7F, while "...", a leading '[' and '=' pass.
TEST(ResultsWriterTest, KeyRules) {
  struct Case {
    std::string key;
    bool storable;
    bool safePostoffice;
  };
  const std::vector<Case> cases = {
      {"alice", true, true},      {"a b", true, true},        {"", false, false},
      {"[x", false, true},        {";x", false, true},        {" x", false, true},
      {"x\t", false, false},       {"a\rb", false, false},     {"..", true, false},
      {".", true, false},         {"..\\..\\etc", true, false}, {"a/b", true, false},
      {"C:", true, false},        {"a=b", false, true},       {"x\x7f", true, false},
      {"...", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStorableKey(c.key), c.storable) << c.key;
    EXPECT_EQ(IsSafePostofficeName(c.key), c.safePostoffice) << c.key;
  }
  // Each '=' becomes ':' and keys are cut to 255 characters.
  EXPECT_EQ(StoredKey("a=b=c"), "a:b:c");
  EXPECT_EQ(StoredKey(std::string(300, 'k')), std::string(255, 'k'));
}

// Worked: alice 4 and alice 6 give count 2 and 10 bytes; bob's "-" counts the record but adds 0.
// "[odd" is not storable and is dropped, while x=y is kept and stored as x:y. The timestamp passed
// in comes back as LastModified.
TEST(ResultsWriterTest, GroupListForm) {
  Rows r(std::string("<GROUP>u</GROUP><STATSROOT>acme</STATSROOT><SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD>"
                     "<LOGSCHEMA>SMTP</LOGSCHEMA>") + kBytesField,
         "u b", {"alice 4", "bob -", "alice 6", "[odd 1", "x=y 2"});
  RecordingWriter writer;
  WriteResults(r.rows, r.def, writer, 1385510400, nullptr);
  ASSERT_EQ(writer.calls.size(), 2u);
  const auto& values = writer.calls[0];
  EXPECT_EQ(values.kind, "values");
  EXPECT_EQ(values.server, "MX1");
  EXPECT_EQ(values.postoffice, "acme");
  EXPECT_EQ(values.fileName, "D2013M11D27");
  EXPECT_EQ(values.section, "SMTP");
  ASSERT_EQ(values.entries.size(), 3u);  // "[odd" cannot be kept as an INI key
  EXPECT_EQ(values.entries[0].key, "alice");
  EXPECT_EQ(values.entries[0].value, "2.000000,10.000000");
  EXPECT_EQ(values.entries[1].key, "bob");
  EXPECT_EQ(values.entries[1].value, "1.000000,0.000000");
  EXPECT_EQ(values.entries[2].key, "x:y");
  const auto& flag = writer.calls[1];
  EXPECT_EQ(flag.kind, "flag");
  EXPECT_EQ(flag.fileName, "acme\\D2013M11D27");
  EXPECT_EQ(flag.scope, 1);
  EXPECT_EQ(flag.entries[0].key, "LastModified");
  EXPECT_EQ(flag.entries[0].value, "1385510400");
}

// Worked: one record and nine fields summing the same column give "1.000000" (8 characters) then
// nine ",123456789012.000000" of 20 each: 188 characters, none cut.
TEST(ResultsWriterTest, GroupListKeepsLongValueLists) {
  std::string def = "<GROUP>u</GROUP><FIELDCOUNT>9</FIELDCOUNT>";
  for (int i = 1; i <= 9; ++i) def += "<FIELD ID=\"" + std::to_string(i) + "\">F" + std::to_string(i) + ":SUM(b)</FIELD>";
  Rows r(def, "u b", {"alice 123456789012"});
  RecordingWriter writer;
  WriteResults(r.rows, r.def, writer, 0, nullptr);
  const std::string& value = writer.calls[0].entries[0].value;
  EXPECT_EQ(value.size(), 8 + 9 * 20u);
  EXPECT_EQ(value.substr(value.size() - 20), ",123456789012.000000");
  EXPECT_EQ(writer.calls[0].postoffice, "System");  // no STATSROOT
  EXPECT_EQ(writer.calls[1].fileName, "");          // PERIOD empty, no folder
}

// acme 4 and acme 1 give acme Total 2 and Bytes 5. Names that fail IsSafePostofficeName get no
// call of their own but still count in System: 4+1+2+1+1+1 = 10 bytes over 6 rows. Field 2 has an
// empty name and is left out; SCOPE x makes the flag's scope 0.
TEST(ResultsWriterTest, PerPostofficeForm) {
  Rows r(std::string("<GROUP>account</GROUP><PERIOD>D2013M11D27</PERIOD><SCOPE>x</SCOPE>") +
             "<FIELDCOUNT>2</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(b)</FIELD><FIELD ID=\"2\">:SUM(b)</FIELD>",
         "account b", {"acme 4", "..\\..\\etc 1", "beta 2", "acme 1", "a/b 1", ". 1"});
  ASSERT_EQ(r.def.resultType, 0);
  RecordingWriter writer;
  WriteResults(r.rows, r.def, writer, 7, nullptr);
  std::vector<std::string> postoffices;
  for (const auto& call : writer.calls) postoffices.push_back(call.postoffice);
  // Keys that would leave the mail root are not stored; "System" gets the totals.
  EXPECT_EQ(postoffices, (std::vector<std::string>{"acme", "beta", "System", "System"}));
  EXPECT_EQ(writer.calls[0].entries.size(), 2u);  // "Total" and "Bytes"; field 2 has no name
  EXPECT_EQ(writer.calls[0].entries[0].key, "Total");
  EXPECT_EQ(writer.calls[0].entries[0].value, "2.000000");
  EXPECT_EQ(writer.calls[0].entries[1].key, "Bytes");
  EXPECT_EQ(writer.calls[0].entries[1].value, "5.000000");
  // Totals: the named fields first, then "Total"; every row counts in them.
  const auto& system = writer.calls[2];
  ASSERT_EQ(system.entries.size(), 2u);
  EXPECT_EQ(system.entries[0].key, "Bytes");
  EXPECT_EQ(system.entries[0].value, "10.000000");
  EXPECT_EQ(system.entries[1].key, "Total");
  EXPECT_EQ(system.entries[1].value, "6.000000");
  EXPECT_EQ(writer.calls[3].kind, "flag");
  EXPECT_EQ(writer.calls[3].scope, 0);
}

// INI keys and postoffice directories match ignoring the case of ASCII
// letters: rows that would meet on one stored name become one value with
// the sums of their numbers, under the first spelling. Nothing is lost.
TEST(ResultsWriterTest, RowsMeetingOnOneStoredNameAreSummed) {
  // For group lists the collected pairs are key and whole value; for postoffices they are the name
  // and its first entry, Total, with the System totals skipped.
  struct Case {
    const char* name;
    std::string group;
    std::vector<std::string> records;                           // group value, a space, b
    std::vector<std::pair<std::string, std::string>> expected;  // stored key or postoffice, value of "Total"/the row
  };
  // longKeyOtherCase differs from longKey in the case of its first letter and in its 300th
  // character, beyond the stored 255, so both meet on 255 k's: 2 rows, 1+2 = 3 bytes.
  const std::string longKey(300, 'k');
  std::string longKeyOtherCase = longKey;
  longKeyOtherCase[0] = 'K';
  longKeyOtherCase.back() = 'x';  // differs beyond the 255 stored characters
  // Worked: Alice, alice and ALICE give count 3 and 1+3+4 = 8 under the first spelling; a=b and
  // A:B meet as a:b; the two UTF-8 letters differ in bytes above 0x7F and stay apart.
  const std::vector<Case> cases = {
      {"letter case", "u", {"Alice 1", "bob 2", "alice 3", "ALICE 4"},
       {{"Alice", "3.000000,8.000000"}, {"bob", "1.000000,2.000000"}}},
      {"= stored as :", "u", {"a=b 1", "A:B 2"}, {{"a:b", "2.000000,3.000000"}}},
      {"beyond 255 characters", "u", {longKey + " 1", longKeyOtherCase + " 2"},
       {{std::string(255, 'k'), "2.000000,3.000000"}}},
      {"bytes above 0x7F compare exactly", "u", {"\xC3\x89 1", "\xC3\xA9 2"},
       {{"\xC3\x89", "1.000000,1.000000"}, {"\xC3\xA9", "1.000000,2.000000"}}},
      {"postoffices", "account", {"Acme 4", "beta 2", "acme 1"}, {{"Acme", "2.000000"}, {"beta", "1.000000"}}},
  };
  for (const Case& c : cases) {
    Rows r("<GROUP>" + c.group + "</GROUP>" + kBytesField, c.group + " b", c.records);
    RecordingWriter writer;
    WriteResults(r.rows, r.def, writer, 0, nullptr);
    std::vector<std::pair<std::string, std::string>> stored;
    for (const auto& call : writer.calls) {
      if (call.kind != "values") continue;
      if (r.def.resultType == 1) {
        for (const StatsEntry& entry : call.entries) stored.emplace_back(entry.key, entry.value);
      } else if (call.postoffice != "System") {
        stored.emplace_back(call.postoffice, call.entries[0].value);  // "Total"
      }
    }
    EXPECT_EQ(stored, c.expected) << c.name;
    // The report file keeps every row as it was counted.
    const std::string report = ReportFileText(r.rows, r.def);
    EXPECT_EQ(static_cast<size_t>(std::count(report.begin(), report.end(), '\n')), r.rows.rowCount() + 1) << c.name;
  }
}

// In both forms, with no rows the flag carrying LastModified is the only call; no values are
// written, not even System totals.
TEST(ResultsWriterTest, NoRowsStoresOnlyTheFlag) {
  for (const char* def : {"<GROUP>u</GROUP>", "<GROUP>account</GROUP>"}) {
    Rows r(def, "u", {});
    RecordingWriter writer;
    WriteResults(r.rows, r.def, writer, 0, nullptr);
    ASSERT_EQ(writer.calls.size(), 1u) << def;
    EXPECT_EQ(writer.calls[0].entries[0].key, "LastModified") << def;
  }
}

// Unlike the INI text, the report ends lines with LF alone; 1.5 keeps its fraction as 1.500000.
TEST(ResultsWriterTest, ReportFile) {
  Rows r(std::string("<GROUP>u</GROUP>") + kBytesField, "u b", {"alice 4", "bob 1.5"});
  EXPECT_EQ(ReportFileText(r.rows, r.def),
            "Group\tCount\tBytes\n"
            "alice\t1.000000\t4.000000\n"
            "bob\t1.000000\t1.500000\n");
}

TEST(ResultsWriterTest, ConsoleLines) {
  Rows r(std::string("<GROUP>u</GROUP>") + kBytesField, "u b", {"alice 4"});
  RecordingWriter writer;
  char* text = nullptr;
  size_t size = 0;
  // open_memstream gathers the console output in memory; text and size are valid only after
  // fclose, and the buffer is then the caller's to free.
  std::FILE* console = open_memstream(&text, &size);
  // 86400 * 365 + 3661 is one non-leap year plus 1 h 1 min 1 s after the epoch, hence 1971-01-01
  // 01:01:01.
  WriteResults(r.rows, r.def, writer, 86400 * 365 + 3661, console);
  std::fclose(console);
  EXPECT_EQ(std::string(text, size),
            "ResultsArray->Results.size():: 1\n"
            "Processed: 1 at 1971-01-01 01:01:01 UTC\n");
  std::free(text);
}

// 951782400 falls on the leap day of 2000, a century year divisible by 400; -1 checks a time
// before the epoch.
TEST(ResultsWriterTest, TimeAndNumberTexts) {
  EXPECT_EQ(TimeText(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(TimeText(951782400), "2000-02-29 00:00:00 UTC");
  EXPECT_EQ(TimeText(-1), "1969-12-31 23:59:59 UTC");
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0, "0.000000"}, {1, "1.000000"}, {-2.5, "-2.500000"}, {1e20, "100000000000000000000.000000"},
                        {0.0000005, "0.000000"}, {0.0000015, "0.000002"}, {1.0 / 3, "0.333333"}};
  // Each value is checked against snprintf's %f as well as the literal, so AppendFixed6 must round
  // as printf does: 0.0000005 gives 0.000000 and 0.0000015 gives 0.000002.
  for (const Case& c : cases) {
    std::string out;
    AppendFixed6(out, c.value);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%f", c.value);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
}  // namespace tallowmere::logproc
