/*
 * Tests the log file name helpers and ProcessLogFiles, the driver that parses a report definition,
 * finds the day's log or its hourly logs in the named directory, totals the grouped fields and
 * hands values and flags to a writer. Each driver test writes logs into a fresh temporary
 * directory and runs one call through the fixture's Process, with a RecordingWriter and a fixed
 * clock. It then checks the result text, the writer calls in their order and the captured console
 * output. The cases cover missing periods, failed writes, version checks, byte-order marks,
 * special files and hostile input.
 */
#include "statslog/logproc/log_processor.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "logproc/logproc_test_util.h"
#include "support/non_regular_files.h"
#include "statslog/logproc/log_file_names.h"

namespace tallowmere::logproc {
namespace {

namespace fs = std::filesystem;
using testing::RecordingWriter;
using testing::WriteCall;

// Daily names take a two-digit year, month and day from PERIOD, and an hour adds two digits:
// D2013M11D27 with hour 5 gives ex13112705.log. The MTA_Filters report name is used only when
// FORMAT is exactly TAB, letter case included. A short or non-numeric period, or hour 24, gives no
// name.
TEST(LogFileNamesTest, DailyAndHourlyNames) {
  struct Case {
    std::string definition;
    std::optional<int> hour;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"<PERIOD>D2013M11D27</PERIOD>", std::nullopt, "ex131127.log"},
      {"<PERIOD>D2013M11D27</PERIOD>", 5, "ex13112705.log"},
      {"<PERIOD>D2013M11D27</PERIOD>", 23, "ex13112723.log"},
      {"<PERIOD>D2013M11D27</PERIOD><FORMAT>TAB</FORMAT><LOGSCHEMA>MTA_Filters</LOGSCHEMA>", std::nullopt,
       "MTAFILTER-Report-131127.log"},
      {"<PERIOD>D2013M11D27</PERIOD><FORMAT>TAB</FORMAT><LOGSCHEMA>MTA_Filters</LOGSCHEMA>", 5,
       "MTAFILTER-Report-13112705.log"},
      {"<PERIOD>D2013M11D27</PERIOD><FORMAT>TAB</FORMAT><LOGSCHEMA>SMTP</LOGSCHEMA>", std::nullopt, "ex131127.log"},
      {"<PERIOD>D2013M11D27</PERIOD><FORMAT>tab</FORMAT><LOGSCHEMA>MTA_Filters</LOGSCHEMA>", std::nullopt,
       "ex131127.log"},
      {"<PERIOD>D2013M11D2</PERIOD>", std::nullopt, std::nullopt},
      {"<PERIOD></PERIOD>", std::nullopt, std::nullopt},
      {"<PERIOD>D20/.M11D27</PERIOD>", std::nullopt, std::nullopt},
      {"<PERIOD>D2013M11D27</PERIOD>", 24, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogFileName(ParseReportDefinition(c.definition), c.hour), c.name) << c.definition;
  }
}

// The directory is everything before the last separator, and either slash counts as one; a name
// with no separator has no directory.
TEST(LogFileNamesTest, LogDirectory) {
  struct Case {
    std::string fileName;
    std::optional<std::string> directory;
  };
  const std::vector<Case> cases = {
      {"C:\\logs\\smtp\\ex131127.log", "C:\\logs\\smtp"},
      {"/var/log/smtp/any.log", "/var/log/smtp"},
      {"C:\\logs/mixed\\x", "C:\\logs/mixed"},
      {"ex131127.log", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogDirectory(ParseReportDefinition("<FILENAME>" + c.fileName + "</FILENAME>")), c.directory)
        << c.fileName;
  }
}

// A temporary log directory and one call of the driver with a recording
// writer, a fixed clock and the console captured.
class LogProcessorTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the trailing X characters in place, so afterwards pattern holds the path of
  // the created directory.
  void SetUp() override {
    char pattern[] = "/tmp/logproc_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteLog(const std::string& name, const std::string& text) {
    // Binary mode keeps CRLF line ends exactly as written.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // The driver looks up logs in the directory of the named file, so any.log itself need not exist.
  // The definition groups SMTP records by cs-username and sums sc-bytes into one field, and extra
  // is appended after all of it.
  std::string Definition(const std::string& extra) const {
    return "<FILENAME>" + (dir_ / "any.log").string() +
           "</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD><LOGSCHEMA>SMTP</LOGSCHEMA>"
           "<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD>" +
           extra;
  }

  // Console output goes to an open_memstream buffer that is copied into console_ once fclose has
  // flushed it. resultSize lets a test offer less of result_ than its full size. The clock always
  // returns 1385553600, which the console prints as 2013-11-27 12:00:00 UTC.
  ProcessSummary Process(const std::string& definition, size_t resultSize = sizeof result_) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* console = open_memstream(&text, &size);
    ResultText result(result_, resultSize);
    ProcessOptions options;
    options.console = console;
    options.clock = [] { return int64_t{1385553600}; };
    // Clearing keeps each call's record separate when one test runs Process more than once.
    writer_.calls.clear();
    const ProcessSummary summary = ProcessLogFiles(definition, result, writer_, options);
    std::fclose(console);
    console_.assign(text, size);
    std::free(text);
    return summary;
  }

  // "values:postoffice" or "flag:key=value:scope" per call, in order.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const WriteCall& c : writer_.calls) {
      if (c.kind == "values") {
        out.push_back("values:" + c.postoffice);
      } else {
        // A flag call is shown by its first entry only, with its scope as a number.
        out.push_back("flag:" + c.entries[0].key + "=" + c.entries[0].value + ":" + std::to_string(c.scope));
      }
    }
    return out;
  }

  fs::path dir_;
  RecordingWriter writer_;
  std::string console_;
  // Starts as "unset" so a test can tell that the driver wrote an empty result.
  char result_[512] = "unset";
};

const char* const kHeader = "#Software: X\r\n#Version: 1.0\r\n#Fields: date cs-username sc-bytes\r\n";

TEST_F(LogProcessorTest, DailyFile) {
  // Values are the count and then the sum for each group: alice has two records totalling 10, and
  // bob's "-" counts one record with a sum of zero.
  WriteLog("ex131127.log", std::string(kHeader) + "d alice 10\r\nd bob -\r\nd alice 0\r\n");
  WriteLog("ex13112705.log", std::string(kHeader) + "d carol 1\r\n");  // not read: a daily file exists
  const ProcessSummary summary = Process(Definition(""));
  EXPECT_TRUE(summary.resultsStored);
  EXPECT_STREQ(result_, "");
  // With no STATSROOT the values go to System, and both flags carry scope 1.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"values:System", "flag:LastModified=1385553600:1",
                                               "flag:State=[COMPLETE]:1"}));
  const WriteCall& values = writer_.calls[0];
  EXPECT_EQ(values.server, "MX1");
  EXPECT_EQ(values.fileName, "D2013M11D27");
  EXPECT_EQ(values.section, "SMTP");
  ASSERT_EQ(values.entries.size(), 2u);
  EXPECT_EQ(values.entries[0].key, "alice");
  EXPECT_EQ(values.entries[0].value, "2.000000,10.000000");
  EXPECT_EQ(values.entries[1].key, "bob");
  EXPECT_EQ(values.entries[1].value, "1.000000,0.000000");
  // Without STATSROOT, the flags' file name is the bare PERIOD.
  EXPECT_EQ(writer_.calls[1].fileName, "D2013M11D27");
  EXPECT_EQ(console_,
            "ProcessW3CLogFile::Processing: ex131127.log \n"
            "Element: alice\n"
            "Element: bob\n"
            "ResultsArray->Results.size():: 2\n"
            "Processed: 2 at 2013-11-27 12:00:00 UTC\n");
}

TEST_F(LogProcessorTest, DailyFileFoundInAnyLetterCase) {
  WriteLog("EX131127.LOG", std::string(kHeader) + "d alice 10\r\n");
  EXPECT_TRUE(Process(Definition("")).resultsStored);
  // The console shows the name as found on disk, not the lower-case name that was looked for.
  EXPECT_TRUE(console_.starts_with("ProcessW3CLogFile::Processing: EX131127.LOG \n")) << console_;
  EXPECT_EQ(writer_.calls[0].entries[0].value, "1.000000,10.000000");
}

TEST_F(LogProcessorTest, HourlyFilesAddUp) {
  WriteLog("ex13112705.log", std::string(kHeader) + "d alice 10\r\n");
  WriteLog("ex13112706.log", std::string(kHeader) + "d alice 5\r\nd bob 1\r\n");
  // With no daily file, the hourly totals add up: alice has two records, 10 + 5. STATSROOT names
  // the values' postoffice and prefixes the flags' file name with a backslash, and here the flags
  // carry scope 0.
  Process(Definition("<STATSROOT>Server1</STATSROOT><SCOPE>x</SCOPE>"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"values:Server1", "flag:LastModified=1385553600:0",
                                               "flag:State=[COMPLETE]:0"}));
  EXPECT_EQ(writer_.calls[0].entries[0].value, "2.000000,15.000000");
  EXPECT_EQ(writer_.calls[1].fileName, "Server1\\D2013M11D27");
  // Counts the Processing lines to show that all 24 hours were tried, hour 00 included, although
  // only two hourly files exist.
  size_t processing = 0;
  for (size_t at = console_.find("ProcessW3CLogFile::Processing: "); at != std::string::npos;
       at = console_.find("ProcessW3CLogFile::Processing: ", at + 1)) {
    ++processing;
  }
  EXPECT_EQ(processing, 24u);
  EXPECT_NE(console_.find("ProcessW3CLogFile::Processing: ex13112700.log \n"), std::string::npos);
}

TEST_F(LogProcessorTest, NoDataPaths) {
  struct Case {
    const char* name;
    std::string definition;
    std::vector<std::string> calls;
  };
  // Even with no data, LastModified is written before State [NODATA].
  const std::vector<std::string> noData = {"flag:LastModified=1385553600:1", "flag:State=[NODATA]:1"};
  const std::vector<Case> cases = {
      {"no files", Definition("<SCOPE>x</SCOPE>"), noData},
      {"FILENAME without directory", "<FILENAME>ex.log</FILENAME><PERIOD>D2013M11D27</PERIOD>", noData},
      {"PERIOD too short", Definition("<PERIOD>D13</PERIOD>"), noData},
      {"no PERIOD at all", "<FILENAME>" + dir_.string() + "/x</FILENAME>", {}},
  };
  WriteLog("ex13.log", kHeader);  // what a short PERIOD would otherwise reach
  for (const Case& c : cases) {
    // With no PERIOD at all, nothing is written, yet the console still ends with the no-data line.
    const ProcessSummary summary = Process(c.definition);
    EXPECT_FALSE(summary.resultsStored) << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
    EXPECT_TRUE(console_.ends_with("Processed: No Data Available\n")) << c.name << ": " << console_;
  }
  // A last plain run shows that the definition's own PERIOD names the flags' file.
  Process(Definition(""));
  EXPECT_EQ(writer_.calls[1].fileName, "D2013M11D27");
}

TEST_F(LogProcessorTest, DailyDirectoryMeansNoDataWithoutHours) {
  // A directory under the daily name still counts as the daily file, so the hourly file is never
  // read, and the console holds only the no-data line.
  fs::create_directory(dir_ / "ex131127.log");
  WriteLog("ex13112705.log", std::string(kHeader) + "d alice 10\r\n");
  Process(Definition(""));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"flag:LastModified=1385553600:1", "flag:State=[NODATA]:1"}));
  EXPECT_EQ(console_, "Processed: No Data Available\n");
}

TEST_F(LogProcessorTest, HeaderOnlyDayStoresNoValues) {
  WriteLog("ex131127.log", kHeader);
  const std::string report = (dir_ / "report.tsv").string();
  // A group field present in #Fields and one absent from it give the same outcome: State
  // [COMPLETE] with no values call, and a report with only its header row.
  for (const char* group : {"cs-username", "account"}) {
    std::string def = Definition("<OUTPUTFILENAME>" + report + "</OUTPUTFILENAME>");
    // 18 is the length of "<GROUP>cs-username", so only the group name is swapped.
    def.replace(def.find("<GROUP>cs-username"), 18, std::string("<GROUP>") + group);
    Process(def);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"flag:LastModified=1385553600:1", "flag:State=[COMPLETE]:1"}))
        << group;
    std::stringstream text;
    text << std::ifstream(report).rdbuf();
    EXPECT_EQ(text.str(), "Group\tCount\tBytes\n") << group;
  }
}

TEST_F(LogProcessorTest, VersionFailures) {
  const std::string badVersion = "#Version: 0.9\r\n#Fields: date cs-username sc-bytes\r\nd alice 1\r\n";
  WriteLog("ex131127.log", badVersion);
  Process(Definition("<MINVERSION>1.0</MINVERSION>"));
  // The message quotes the version line as read, its line end included.
  EXPECT_STREQ(result_, "<FAILURE>Invalid File Version: Required [1.0]; Found [#Version: 0.9\r\n]</FAILURE>");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"flag:LastModified=1385553600:1", "flag:State=[NODATA]:1"}));

  // An hourly file that fails costs only itself; records read before its
  // version line stay counted.
  fs::remove(dir_ / "ex131127.log");
  WriteLog("ex13112701.log", "#Fields: date cs-username sc-bytes\r\nd early 1\r\n" + badVersion);
  WriteLog("ex13112702.log", std::string(kHeader) + "d bob 2\r\n");
  Process(Definition("<MINVERSION>1.0</MINVERSION>"));
  // The failing file is still reported, yet the values of both files are stored and State is
  // COMPLETE.
  EXPECT_NE(std::string(result_).find("<FAILURE>"), std::string::npos);
  ASSERT_EQ(Calls().front(), "values:System");
  ASSERT_EQ(writer_.calls[0].entries.size(), 2u);
  EXPECT_EQ(writer_.calls[0].entries[0].key, "early");
  EXPECT_EQ(writer_.calls[0].entries[1].key, "bob");
  EXPECT_EQ(Calls().back(), "flag:State=[COMPLETE]:1");

  // A result buffer too small for the message gets as much as fits.
  memset(result_, 'X', sizeof result_);
  Process(Definition("<MINVERSION>1.0</MINVERSION>"), 10);
  // Ten bytes hold nine characters and the terminator, so "<FAILURE>" is all that fits, and the
  // byte just past the offered size stays untouched.
  EXPECT_STREQ(result_, "<FAILURE>");
  EXPECT_EQ(result_[10], 'X');
}

TEST_F(LogProcessorTest, ReportFile) {
  WriteLog("ex131127.log", std::string(kHeader) + "d alice 10\r\nd bob 1.5\r\n");
  const std::string report = (dir_ / "report.tsv").string();
  Process(Definition("<OUTPUTFILENAME>" + report + "</OUTPUTFILENAME>"));
  std::stringstream text;
  text << std::ifstream(report).rdbuf();
  // Report rows are tab-separated, with the count and the sum at six decimals, under a header row
  // naming the field.
  EXPECT_EQ(text.str(), "Group\tCount\tBytes\nalice\t1.000000\t10.000000\nbob\t1.000000\t1.500000\n");
  // An unwritable report file is skipped; the flags still follow.
  Process(Definition("<OUTPUTFILENAME>" + dir_.string() + "/missing/dir/r.tsv</OUTPUTFILENAME>"));
  EXPECT_EQ(Calls().back(), "flag:State=[COMPLETE]:1");
}

// A statistics write that fails (here: disk full) is reported in the result
// text; "LastModified" is not written over values that were not stored, and
// the failing call leaves no "State" of its own.
TEST_F(LogProcessorTest, FailedWritesAreReportedAndLeaveNoState) {
  struct Case {
    const char* name;
    const char* period;  // D2013M11D27 has a log, D2013M11D28 has none
    bool valuesFail;
    const char* failingFlag;
    std::vector<std::string> calls;
    bool countLine;  // "Processed: 1 at": printed once the values and LastModified are stored
  };
  const std::string lastModified = "flag:LastModified=1385553600:1";
  // Each sequence stops at the failing call, which is still recorded, so State is tried only after
  // LastModified has been stored.
  const std::vector<Case> cases = {
      {"values", "D2013M11D27", true, "", {"values:System"}, false},
      {"LastModified", "D2013M11D27", false, "LastModified", {"values:System", lastModified}, false},
      {"State", "D2013M11D27", false, "State", {"values:System", lastModified, "flag:State=[COMPLETE]:1"}, true},
      {"no data, LastModified", "D2013M11D28", false, "LastModified", {lastModified}, false},
      {"no data, State", "D2013M11D28", false, "State", {lastModified, "flag:State=[NODATA]:1"}, false},
  };
  WriteLog("ex131127.log", std::string(kHeader) + "d alice 10\r\n");
  for (const Case& c : cases) {
    // writer_ lives across iterations, so each case sets all three failure settings anew.
    writer_.valuesError = c.valuesFail ? ENOSPC : 0;
    writer_.failingFlag = c.failingFlag;
    writer_.flagError = ENOSPC;
    std::string definition = Definition("");
    // 11 is the length of "D2013M11D27", so only the period changes; D2013M11D28 has no log and
    // takes the no-data path.
    definition.replace(definition.find("D2013M11D27"), 11, c.period);
    EXPECT_FALSE(Process(definition).resultsStored) << c.name;
    EXPECT_STREQ(result_, "<FAILURE>Statistics Not Stored: [No space left on device]</FAILURE>") << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
    EXPECT_TRUE(console_.ends_with("Processed: Statistics Not Stored\n")) << c.name << ": " << console_;
    // The count line appears only when State is the failing write, since by then the values and
    // LastModified were both stored.
    EXPECT_EQ(console_.find("Processed: 1 at") != std::string::npos, c.countLine) << c.name;
  }
}

TEST_F(LogProcessorTest, FilterReportNamesAndTabDialect) {
  // The first line of a tab-separated report names its columns; Rule becomes the group and Hits is
  // summed: spam counts one record with 3.
  WriteLog("MTAFILTER-Report-131127.log", "Date\tRule\tHits\n20131127\tspam\t3\n20131127\tvirus\t1\n");
  // A backslash before the file name still separates the temporary directory from it.
  Process("<FILENAME>" + dir_.string() +
          "\\x</FILENAME><PERIOD>D2013M11D27</PERIOD><FORMAT>TAB</FORMAT><LOGSCHEMA>MTA_Filters</LOGSCHEMA>"
          "<GROUP>Rule</GROUP><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">Hits</FIELD>");
  ASSERT_EQ(Calls().front(), "values:System");
  EXPECT_EQ(writer_.calls[0].entries[0].key, "spam");
  EXPECT_EQ(writer_.calls[0].entries[0].value, "1.000000,3.000000");
  EXPECT_TRUE(console_.starts_with("ProcessW3CLogFile::Processing: MTAFILTER-Report-131127.log \n")) << console_;
}

// Some servers open their logs with a UTF-8 byte-order mark; it must not
// hide the header line that the first records need.
TEST_F(LogProcessorTest, ByteOrderMarkBeforeTheHeader) {
  struct Case {
    const char* name;
    std::string fileName;
    std::string definition;
    std::string log;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"W3C", "ex131127.log", Definition(""), bom + "#Fields: date cs-username sc-bytes\r\nd alice 10\r\n"},
      {"W3C, directives first", "ex131127.log", Definition(""),
       bom + "#Software: X\r\n#Fields: date cs-username sc-bytes\r\nd alice 10\r\n"},
      {"tab-separated", "MTAFILTER-Report-131127.log",
       "<FILENAME>" + dir_.string() + "/x</FILENAME><PERIOD>D2013M11D27</PERIOD><FORMAT>TAB</FORMAT>"
       "<LOGSCHEMA>MTA_Filters</LOGSCHEMA><GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT>"
       "<FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD>",
       bom + "cs-username\tsc-bytes\r\n1\t10\r\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory per case keeps earlier cases' logs from being found.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    WriteLog(c.fileName, c.log);
    EXPECT_TRUE(Process(c.definition).resultsStored) << c.name;
    ASSERT_FALSE(writer_.calls.empty()) << c.name;
    ASSERT_EQ(writer_.calls[0].entries.size(), 1u) << c.name;
    EXPECT_EQ(writer_.calls[0].entries[0].value, "1.000000,10.000000") << c.name;
    EXPECT_EQ(Calls().back(), "flag:State=[COMPLETE]:1") << c.name;
  }
}

// A log's name that holds a FIFO, a device or a socket is not a log: the
// call neither blocks nor reads without end, reports the file as unreadable
// and stores nothing. A regular file is read as far as it was when opened.
TEST_F(LogProcessorTest, OnlyRegularFilesAreRead) {
  struct Case {
    const char* name;
    const char* fileName;
    // Creates the special file at path and returns whether that worked.
    std::function<bool(const std::string& path)> make;
  };
  const std::vector<Case> cases = {
      {"FIFO without a writer", "ex131127.log", tallowmere::testing::MakeFifo},
      {"link to /dev/zero", "ex131127.log", tallowmere::testing::MakeDeviceLink},
      {"socket", "ex131127.log", tallowmere::testing::MakeSocket},
      {"hourly FIFO", "ex13112705.log", tallowmere::testing::MakeFifo},
  };
  alarm(60);  // a call that blocks ends the test run instead of hanging it
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const std::string path = (dir_ / c.fileName).string();
    ASSERT_TRUE(c.make(path)) << c.name;
    EXPECT_FALSE(Process(Definition("")).resultsStored) << c.name;
    EXPECT_EQ(std::string(result_), "<FAILURE>Log File Unreadable: [" + path + "]</FAILURE>") << c.name;
    // No call reaches the writer, not even a flag.
    EXPECT_TRUE(writer_.calls.empty()) << c.name;
  }
  alarm(0);
}

TEST_F(LogProcessorTest, HostileLogsCountNothingWrong) {
  std::string garbage;
  // A fixed seed and the same multiply-and-add step give the same megabyte of arbitrary bytes on
  // every run.
  uint32_t x = 99;
  for (int i = 0; i < 1 << 20; ++i) {
    x = x * 1664525 + 1013904223;
    garbage += static_cast<char>(x >> 24);
  }
  // One unterminated record of 50 MiB after a valid header.
  const std::string oneLongLine = std::string(kHeader) + "d " + std::string(50 << 20, 'u') + " 5";
  const std::string nulRuns = std::string(kHeader) + "d alice 1\r\n" + std::string(4096, '\0') + "d bob 2\r\n" +
                              std::string(4096, '\0');
  for (const std::string* log : std::vector<const std::string*>{&garbage, &oneLongLine, &nulRuns}) {
    WriteLog("ex131127.log", *log);
    const ProcessSummary summary = Process(Definition(""));
    EXPECT_TRUE(summary.resultsStored);
    EXPECT_EQ(Calls().back(), "flag:State=[COMPLETE]:1");
  }
  // Checked after the loop, so this is the last log: the runs of zero bytes around bob's record
  // hide neither alice nor bob.
  ASSERT_EQ(writer_.calls[0].entries.size(), 2u);
  EXPECT_EQ(writer_.calls[0].entries[1].key, "bob");
}

}  // namespace
}  // namespace tallowmere::logproc
