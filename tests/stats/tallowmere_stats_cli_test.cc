// The tallowmere program's stats commands, run as an administrator runs them:
// results on stdout (text or JSON), errors on stderr, and the exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "stats/stats_fixture.h"

namespace tallowmere::stats::testing {
namespace {

// exitCode stays -1 when popen fails or the child does not exit normally.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class TallowmereStatsCliTest : public StatsFixture {
 protected:
  // Runs bin/tallowmere from TALLOWMERE_BUILD_DIR through the shell. Each argument is
  // single-quoted with any embedded quote written as '\'' (it's becomes 'it'\''s'). stderr goes to
  // a file under base_ because popen captures only stdout. stdout is read to EOF before pclose,
  // whose wait status WIFEXITED/WEXITSTATUS decode.
  Outcome Run(const std::vector<std::string>& args) {
    const char* buildDir = std::getenv("TALLOWMERE_BUILD_DIR");
    EXPECT_NE(buildDir, nullptr);
    // "." is used only when the variable is unset; the EXPECT above has already recorded that
    // failure.
    std::string command = '\'' + std::string(buildDir ? buildDir : ".") + "/bin/tallowmere'";
    for (const std::string& arg : args) {
      std::string quoted;
      for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " '" + quoted + "'";
    }
    command += " 2>'" + base_ + "/stderr.txt'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) outcome.out.append(chunk, n);
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(base_ + "/stderr.txt");
    std::stringstream text;
    text << err.rdbuf();
    outcome.err = text.str();
    return outcome;
  }
};

// set prints nothing on success. A key with '=' is stored as "a:b", get without --key lists the
// section's keys one per line, and --json may come before or after the command.
TEST_F(TallowmereStatsCliTest, SetGetAndListValues) {
  Outcome set = Run({"stats", "set", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--key",
                     "Hits", "--value", "42"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/M2026M05D01.INI"), "[SMTP]\r\nHits=42\r\n");
  Run({"stats", "set", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--key", "a=b", "--value",
       "x y"});

  Outcome get = Run({"stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--key", "Hits"});
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "42\n");

  Outcome list = Run({"stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "Hits\na:b\n");

  Outcome json = Run({"--json", "stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01",
                      "--key", "a:b"});
  EXPECT_EQ(json.exitCode, 0);
  const auto object = nlohmann::json::parse(json.out);
  EXPECT_EQ(object["ok"], true);
  EXPECT_EQ(object["value"], "x y");
  // --json may also follow the command.
  Outcome listJson = Run({"stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--json"});
  EXPECT_EQ(nlohmann::json::parse(listJson.out)["keys"], (std::vector<std::string>{"Hits", "a:b"}));

  // A missing key exits 1 with nothing on stdout and the message on stderr; --remove then deletes
  // only that key's line.
  Outcome missing = Run({"stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--key", "none"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no value"), std::string::npos);

  Outcome remove = Run({"stats", "set", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05D01", "--key",
                        "Hits", "--remove"});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/M2026M05D01.INI"), "[SMTP]\r\na:b=x y\r\n");
}

// A 5000-character value must survive set and get intact, with get adding only the trailing
// newline.
TEST_F(TallowmereStatsCliTest, LongValuesComeBackWhole) {
  const std::string value(5000, 'v');
  EXPECT_EQ(Run({"stats", "set", "--server", "MX1", "--section", "S", "--file", "F", "--key", "k", "--value", value})
                .exitCode,
            0);
  EXPECT_EQ(Run({"stats", "get", "--server", "MX1", "--section", "S", "--file", "F", "--key", "k"}).out, value + "\n");
}

// A values set into a postoffice without a directory exits 1 with "refused" and creates nothing. A
// flag set creates the postoffice's Flags path, and --scope also takes a number.
TEST_F(TallowmereStatsCliTest, FlagsAndPostoffices) {
  Outcome refused = Run({"stats", "set", "--server", "MX1", "--postoffice", "acme", "--section", "S", "--file", "F",
                         "--key", "k", "--value", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("refused"), std::string::npos);
  EXPECT_FALSE(Exists("acme"));

  EXPECT_EQ(Run({"stats", "flag", "set", "--server", "MX1", "--postoffice", "acme", "--section", "S", "--file", "F",
                 "--key", "State", "--value", "[COMPLETE]"})
                .exitCode,
            0);
  EXPECT_EQ(ReadText("acme/STATSROOT/Flags/Servers/MX1/F.INI"), "[S]\r\nState=[COMPLETE]\r\n");
  Outcome flag = Run({"stats", "flag", "get", "--server", "MX1", "--scope", "1", "--postoffice", "acme", "--section",
                      "S", "--file", "F", "--key", "State"});
  EXPECT_EQ(flag.out, "[COMPLETE]\n");
  // Explicit system scope ignores the postoffice.
  EXPECT_EQ(Run({"stats", "flag", "get", "--server", "MX1", "--scope", "system", "--postoffice", "acme", "--section",
                 "S", "--file", "F", "--key", "State"})
                .exitCode,
            1);
}

// Two day files each holding "1,2" roll up into the month file as per-column sums: 1+1 and 2+2
// give "2.000000,4.000000". The summary state is -1 ("partial"), which also becomes the month's
// State flag.
TEST_F(TallowmereStatsCliTest, SummaryAndPurge) {
  for (const char* day : {"M2026M05D01", "M2026M05D02"}) {
    Run({"stats", "set", "--server", "MX1", "--section", "SMTP", "--file", day, "--key", "k", "--value", "1,2"});
  }
  Outcome summary = Run({"--json", "stats", "summary", "--server", "MX1", "--section", "SMTP", "--period", "M2026M05"});
  EXPECT_EQ(summary.exitCode, 0);
  const auto object = nlohmann::json::parse(summary.out);
  EXPECT_EQ(object["state"], -1);
  EXPECT_EQ(object["stateName"], "partial");
  EXPECT_EQ(summary.err.find("Section:"), std::string::npos) << summary.err;
  // The library's console lines only with --verbose, and then on stderr.
  Outcome verbose = Run({"--json", "--verbose", "stats", "summary", "--server", "MX1", "--section", "SMTP",
                         "--period", "M2026M05"});
  EXPECT_EQ(nlohmann::json::parse(verbose.out)["state"], -1);
  EXPECT_NE(verbose.err.find("Section: k"), std::string::npos);
  EXPECT_EQ(Run({"stats", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05", "--key", "k"}).out,
            "2.000000,4.000000\n");
  EXPECT_EQ(Run({"stats", "flag", "get", "--server", "MX1", "--section", "SMTP", "--file", "M2026M05", "--key",
                 "State"})
                .out,
            "[PARTIAL]\n");

  Outcome bad = Run({"stats", "summary", "--server", "MX1", "--section", "SMTP", "--period", "nonsense"});
  // An unparsable period is a command-line error (exit 2), not a library refusal.
  EXPECT_EQ(bad.exitCode, 2);

  // Purging before the X-lettered key removes the first day's file and keeps the second.
  // "yesterday" is not accepted by --before (exit 1), and --all removes the whole STATSROOT.
  EXPECT_EQ(Run({"stats", "purge", "--before", "X2026X05D01"}).exitCode, 0);
  EXPECT_FALSE(Exists("System/STATSROOT/Servers/MX1/M2026M05D01.INI"));
  EXPECT_TRUE(Exists("System/STATSROOT/Servers/MX1/M2026M05D02.INI"));
  EXPECT_EQ(Run({"stats", "purge", "--before", "yesterday"}).exitCode, 1);
  EXPECT_EQ(Run({"stats", "purge", "--all"}).exitCode, 0);
  EXPECT_FALSE(Exists("System/STATSROOT"));
}

// stats process stores a day and shows every stored group with its values
// (read back in one section read).
TEST_F(TallowmereStatsCliTest, ProcessShowsEveryStoredValue) {
  // Three log records grouped by cs-username with SUM(sc-bytes) give each user a record count and
  // a byte sum: alice 2 and 10+20=30, bob 1 and 5.
  fs::create_directories(base_ + "/logs");
  std::ofstream(base_ + "/logs/ex131127.log")
      << "#Version: 1.0\r\n#Fields: date time cs-username sc-bytes\r\n"
      << "2013-11-27 00:00:01 alice 10\r\n2013-11-27 00:00:02 bob 5\r\n2013-11-27 00:00:03 alice 20\r\n";
  std::ofstream(base_ + "/day.xml") << "<REPORT><FILENAME>" << base_ << "/logs/ex131127.log</FILENAME>"
                                    << "<SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD><LOGSCHEMA>SMTP</LOGSCHEMA>"
                                    << "<GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT>"
                                    << "<FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD></REPORT>";
  Outcome outcome = Run({"--json", "stats", "process", "--no-progress", base_ + "/day.xml"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  const auto object = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(object["state"], "[COMPLETE]");
  EXPECT_EQ(object["values"], (nlohmann::json{{"alice", "2.000000,30.000000"}, {"bob", "1.000000,5.000000"}}));
}

// Each usage error must exit with its code and leave a message on stderr. Each --help, at any
// command depth, must exit 0 with "Usage" on stdout.
TEST_F(TallowmereStatsCliTest, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"stats"}, 2},
      {{"stats", "purge"}, 2},
      {{"stats", "purge", "--all", "--before", "X2026X05D01"}, 2},
      {{"stats", "get", "--file", "F"}, 2},
      {{"stats", "set", "--section", "S", "--file", "F", "--key", "k"}, 2},
      {{"stats", "get", "--section", "S", "--file", "F", "--scope", "galaxy"}, 2},
      {{"stats", "frobnicate"}, 2},
  };
  for (const Case& c : cases) {
    Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(outcome.err.empty()) << ::testing::PrintToString(c.args);
  }
  const std::vector<std::vector<std::string>> helps = {
      {"--help"},           {"stats", "--help"},          {"stats", "get", "--help"},
      {"stats", "set", "--help"}, {"stats", "flag", "--help"}, {"stats", "flag", "get", "--help"},
      {"stats", "flag", "set", "--help"}, {"stats", "summary", "--help"}, {"stats", "purge", "--help"},
      {"stats", "process", "--help"},
  };
  for (const auto& args : helps) {
    Outcome outcome = Run(args);
    EXPECT_EQ(outcome.exitCode, 0) << ::testing::PrintToString(args);
    EXPECT_NE(outcome.out.find("Usage"), std::string::npos) << ::testing::PrintToString(args);
  }
}

TEST_F(TallowmereStatsCliTest, MissingLibraryIsExitCodeThree) {
  Outcome outcome = Run({"--library-dir", base_ + "/nowhere", "stats", "purge", "--all"});
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_NE(outcome.err.find("libstatslog.so"), std::string::npos);
  // setenv changes this process's environment, which the popen child inherits, so it is unset
  // again before the next tests run.
  setenv("TALLOWMERE_LIBRARY_DIR", (base_ + "/nowhere").c_str(), 1);
  EXPECT_EQ(Run({"stats", "purge", "--all"}).exitCode, 3);
  unsetenv("TALLOWMERE_LIBRARY_DIR");
}

// The runtime packages install only the SONAME file (libstatslog.so.1); the
// libstatslog.so link comes with the development package. The program loads
// the SONAME file, so it works without that link.
TEST_F(TallowmereStatsCliTest, LoadsTheSonameFileWithoutTheDevelopmentLink) {
  // Only files named libstatslog.so followed by digits alone are copied. "libstatslog.so" (empty
  // suffix) and a name with a further dotted part after the number are skipped.
  const fs::path lib = fs::path(std::getenv("TALLOWMERE_BUILD_DIR")) / "lib";
  const fs::path runtime = base_ + "/runtime";
  fs::create_directories(runtime);
  // libstatslog.so.N: one number after the name.
  const std::string prefix = "libstatslog.so.";
  for (const auto& entry : fs::directory_iterator(lib)) {
    const std::string name = entry.path().filename().string();
    const std::string version = name.substr(0, prefix.size()) == prefix ? name.substr(prefix.size()) : "";
    if (!version.empty() && version.find_first_not_of("0123456789") == std::string::npos) {
      fs::copy_file(entry.path(), runtime / name);
    }
  }
  // The assertion stops the test if the build produced no such file, since the run below would
  // then prove nothing.
  ASSERT_FALSE(fs::is_empty(runtime)) << "no libstatslog.so.N in " << lib;
  Outcome set = Run({"--library-dir", runtime.string(), "stats", "set", "--server", "MX1", "--section", "SMTP",
                     "--file", "M2026M05D01", "--key", "Hits", "--value", "7"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/M2026M05D01.INI"), "[SMTP]\r\nHits=7\r\n");
}

TEST_F(TallowmereStatsCliTest, HelpListsTheExitCodes) {
  const std::string help = Run({"--help"}).out;
  for (const char* code : {"0 done", "1 the library refused or found nothing", "2 bad command line",
                           "3 a library or one of its exports missing", "4 the database failed"}) {
    EXPECT_NE(help.find(code), std::string::npos) << code;
  }
}

TEST_F(TallowmereStatsCliTest, VersionOfTheProgramAndEachLibrary) {
  const std::string version = TALLOWMERE_TEST_VERSION;
  // canonical resolves links so the expected paths match the absolute paths the program prints for
  // each loaded library.
  const std::string lib = fs::canonical(std::string(std::getenv("TALLOWMERE_BUILD_DIR")) + "/lib").string();
  Outcome text = Run({"--version"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out, "tallowmere " + version + "\n" +                                          //
                          "liblistprov " + version + " (" + lib + "/liblistprov.so." + version + ")\n" +  //
                          "libsmtpprov " + version + " (" + lib + "/libsmtpprov.so." + version + ")\n" +  //
                          "libstatslog " + version + " (" + lib + "/libstatslog.so." + version + ")\n");
  const auto json = nlohmann::json::parse(Run({"--version", "--json"}).out);
  EXPECT_EQ(json["version"], version);
  EXPECT_EQ(json["libraries"]["statslog"]["version"], version);

  Outcome missing = Run({"--library-dir", base_ + "/nowhere", "--version"});
  EXPECT_EQ(missing.exitCode, 3);
  // rfind with position 0 checks a prefix. The program's own version line is still printed when
  // the libraries cannot load, followed by the load error, and the exit code is 3.
  EXPECT_EQ(missing.out.rfind("tallowmere " + version + "\nliblistprov: not loaded: cannot load", 0), 0u)
      << missing.out;
}

// The local calendar day `days` from today, as "D2026M11D05".
std::string LocalDayKey(int days) {
  // Today's local calendar date becomes a chrono day count, so adding days crosses month and year
  // ends correctly. For example, -1 on a month's first day gives the previous month's last day.
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  namespace chrono = std::chrono;
  const chrono::sys_days today{chrono::year{local->tm_year + 1900} / (local->tm_mon + 1) / local->tm_mday};
  const chrono::year_month_day day{today + chrono::days{days}};
  char key[16];
  // The key is "D", a four-digit year, then "M" and "D" with two-digit month and day; 16 bytes
  // hold its 11 characters and the NUL.
  std::snprintf(key, sizeof key, "D%04dM%02uD%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return key;
}

// A day of W3C log in base_/logs for a day key, and report definitions over
// that directory.
class TallowmereProcessCliTest : public TallowmereStatsCliTest {
 protected:
  void WriteLog(const std::string& dayKey, const std::string& records) {
    fs::create_directories(base_ + "/logs");
    // The log file name is "ex" plus the day key's characters 3-4, 6-7 and 9-10: the last two
    // digits of the year, the month and the day.
    std::ofstream out(base_ + "/logs/ex" + dayKey.substr(3, 2) + dayKey.substr(6, 2) + dayKey.substr(9, 2) + ".log");
    out << "#Version: 1.0\n#Fields: date time x-postoffice cs-username sc-bytes\n" << records;
  }
  // A definition grouping by user (a group list), section `section`.
  std::string Definition(const std::string& section, const std::string& extra = "<PERIOD>D2000M01D01</PERIOD>") {
    return "<FILENAME>" + base_ + "/logs/ex.log</FILENAME><SERVER>MX1</SERVER><LOGSCHEMA>" + section +
           "</LOGSCHEMA><GROUP>cs-username</GROUP><RESULTTYPE>1</RESULTTYPE><FIELDCOUNT>1</FIELDCOUNT>"
           "<FIELD ID=\"1\">sc-bytes</FIELD>" + extra;
  }
  // Written in binary so the text, line ends included, reaches the file unchanged; parent
  // directories are created first and the full path is returned.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = base_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Values(const std::string& dayKey) { return ReadText("System/STATSROOT/Servers/MX1/" + dayKey + ".INI"); }
};

// --period accepts an ISO day or a day key and replaces the definition's own period, so no file
// for the definition's day appears. Relative days use the local calendar, and a day without a log
// ends as [NODATA] with exit 1.
TEST_F(TallowmereProcessCliTest, PeriodReplacesTheDefinitionsDay) {
  WriteLog("D2026M11D05", "2026-11-05 00:00:01 po alice 10\n2026-11-05 00:00:02 po bob 5\n");
  WriteLog(LocalDayKey(-1), "x x po carol 7\n");
  const std::string definition = WriteFile("def.xml", Definition("S"));
  const std::string noPeriod = WriteFile("noperiod.xml", Definition("N", ""));

  for (const std::string period : {"2026-11-05", "D2026M11D05"}) {
    Outcome day = Run({"stats", "process", "--no-progress", "--period", period, definition});
    EXPECT_EQ(day.exitCode, 0) << period << day.out << day.err;
    EXPECT_EQ(day.out.rfind("D2026M11D05: [COMPLETE]", 0), 0u) << day.out;
  }
  EXPECT_EQ(Values("D2026M11D05"), "[S]\r\nalice=1.000000,10.000000\r\nbob=1.000000,5.000000\r\n");
  EXPECT_FALSE(Exists("System/STATSROOT/Servers/MX1/D2000M01D01.INI"));

  Outcome yesterday = Run({"stats", "process", "--no-progress", "--period", "yesterday", definition});
  EXPECT_EQ(yesterday.exitCode, 0) << yesterday.err;
  EXPECT_EQ(Values(LocalDayKey(-1)), "[S]\r\ncarol=1.000000,7.000000\r\n");
  Outcome today = Run({"stats", "process", "--no-progress", "--period", "today", definition});
  EXPECT_EQ(today.exitCode, 1);
  EXPECT_EQ(today.out.rfind(LocalDayKey(0) + ": [NODATA]", 0), 0u) << today.out;

  // A definition without a PERIOD element gets one.
  EXPECT_EQ(Run({"stats", "process", "--no-progress", "--period", "2026-11-05", noPeriod}).exitCode, 0);
  EXPECT_NE(Values("D2026M11D05").find("[N]\r\nalice=1.000000,10.000000"), std::string::npos);

  const std::vector<std::string> before = Tree();
  // Impossible dates, month-only forms, future days, two-digit years and an empty string all exit
  // 2, name --period in the message and write nothing.
  for (const std::string period : {"2026-11-31", "2026-11", "D2026M13D01", "D2026M11", "tomorrow", "26-11-05", ""}) {
    Outcome bad = Run({"stats", "process", "--no-progress", "--period", period, definition});
    EXPECT_EQ(bad.exitCode, 2) << period;
    EXPECT_NE(bad.err.find("--period"), std::string::npos) << period << bad.err;
  }
  EXPECT_EQ(Tree(), before);
  // An opened PERIOD element without its closing tag is a definition error, exit 2.
  const std::string unclosed = WriteFile("unclosed.xml", Definition("S", "<PERIOD>D2026M11D05"));
  Outcome open = Run({"stats", "process", "--period", "2026-11-05", unclosed});
  EXPECT_EQ(open.exitCode, 2);
  EXPECT_NE(open.err.find("<PERIOD> without </PERIOD>"), std::string::npos) << open.err;
}

// A directory argument runs each .xml definition in it in name order (a before b). Hidden files,
// backups and other names are skipped, and with --json each run prints one JSON object per line.
TEST_F(TallowmereProcessCliTest, EveryDefinitionOfADirectoryRunsOnItsOwn) {
  WriteLog("D2026M11D05", "d t po alice 10\n");
  WriteFile("reports.d/b.xml", Definition("B"));
  WriteFile("reports.d/a.xml", Definition("A"));
  // Not definitions: other names, a hidden file, an editor's backup.
  WriteFile("reports.d/README", Definition("README"));
  WriteFile("reports.d/.hidden.xml", Definition("Hidden"));
  WriteFile("reports.d/a.xml~", Definition("Backup"));

  Outcome all = Run({"--json", "stats", "process", "--period", "2026-11-05", base_ + "/reports.d"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  std::vector<std::string> definitions;
  // all.err is reused as the line buffer; its stderr text is no longer needed here.
  for (std::istringstream lines(all.out); std::getline(lines, all.err);) {
    const auto object = nlohmann::json::parse(all.err);
    definitions.push_back(object["definition"]);
    EXPECT_EQ(object["state"], "[COMPLETE]");
  }
  EXPECT_EQ(definitions, (std::vector<std::string>{base_ + "/reports.d/a.xml", base_ + "/reports.d/b.xml"}));
  EXPECT_EQ(Values("D2026M11D05"), "[A]\r\nalice=1.000000,10.000000\r\n[B]\r\nalice=1.000000,10.000000\r\n");

  // One definition that cannot be read does not stop the others; the exit
  // code is the worst.
  Outcome mixed = Run({"stats", "process", "--period", "2026-11-05", base_ + "/missing.xml", base_ + "/reports.d"});
  // The unreadable definition gives exit 2, the highest code here, while the directory's
  // definitions still run and report.
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_NE(mixed.err.find("cannot read the report definition " + base_ + "/missing.xml"), std::string::npos);
  EXPECT_NE(mixed.out.find("definition: " + base_ + "/reports.d/b.xml\nD2026M11D05: [COMPLETE]"), std::string::npos)
      << mixed.out;

  fs::create_directories(base_ + "/empty.d");
  // A directory with no definitions is "found nothing", exit 1, not a usage error.
  Outcome empty = Run({"stats", "process", base_ + "/empty.d"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("no report definitions"), std::string::npos);
}

// The report file's path is printed only when it was written. A path under a plain file cannot be
// created, which makes exit 1 while the statistics are still stored.
TEST_F(TallowmereProcessCliTest, ReportFileNamedOnlyWhenWritten) {
  WriteLog("D2026M11D05", "d t po alice 10\n");
  const std::string written = base_ + "/out/report.tsv";
  fs::create_directories(base_ + "/out");
  WriteFile("blocker", "a file where a directory would have to be");
  const std::string unwritable = base_ + "/blocker/report.tsv";
  const std::string good = WriteFile("good.xml", Definition("S", "<OUTPUTFILENAME>" + written + "</OUTPUTFILENAME>"));
  const std::string bad = WriteFile("bad.xml", Definition("S", "<OUTPUTFILENAME>" + unwritable + "</OUTPUTFILENAME>"));

  Outcome ok = Run({"stats", "process", "--period", "2026-11-05", good});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.out.find("report file: " + written), std::string::npos) << ok.out;
  EXPECT_TRUE(fs::exists(written));

  Outcome refused = Run({"--json", "stats", "process", "--period", "2026-11-05", bad});
  EXPECT_EQ(refused.exitCode, 1);
  const auto object = nlohmann::json::parse(refused.out);
  EXPECT_EQ(object["state"], "[COMPLETE]");  // the statistics were stored
  EXPECT_EQ(object["reportFileWritten"], false);
  Outcome text = Run({"stats", "process", "--period", "2026-11-05", bad});
  EXPECT_EQ(text.out.find("report file: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("report file not written: " + unwritable), std::string::npos) << text.out;
}

// summary --period must name a month: a day key, ISO month, M-prefixed key, this-month or
// last-month. Each accepted form creates the flags file under its month key, and day forms or
// malformed months exit 2.
TEST_F(TallowmereStatsCliTest, SummaryPeriodIsAMonth) {
  const std::string flags = "System/STATSROOT/Flags/Servers/MX1/";
  struct Case {
    std::string period;
    std::string monthKey;  // empty: refused
  } cases[] = {
      {"D2026M11", "D2026M11"}, {"2026-11", "D2026M11"}, {"M2026M05", "M2026M05"},
      {"this-month", LocalDayKey(0).substr(0, 8)},
      {"last-month", LocalDayKey(-std::stoi(LocalDayKey(0).substr(9, 2))).substr(0, 8)},
      {"D2026M11D05", ""}, {"2026-11-05", ""}, {"2026-13", ""}, {"2026-1", ""}, {"D2026M1", ""}, {"Nov", ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = Run({"stats", "summary", "--server", "MX1", "--section", "S", "--period", c.period});
    if (c.monthKey.empty()) {
      EXPECT_EQ(outcome.exitCode, 2) << c.period;
      EXPECT_NE(outcome.err.find("expected a month"), std::string::npos) << c.period << outcome.err;
    } else {
      EXPECT_EQ(outcome.exitCode, 0) << c.period << outcome.err;
      EXPECT_EQ(outcome.out, "nodata\n") << c.period;
      EXPECT_TRUE(Exists(flags + c.monthKey + ".INI")) << c.period;
    }
  }
  // No file may be named after the typed period; the ISO form must always be turned into a month
  // key.
  for (const std::string& entry : Tree()) {
    EXPECT_EQ(entry.find("2026-"), std::string::npos) << entry;  // never a file named as typed
    EXPECT_EQ(entry.find("D2026M11D05"), std::string::npos) << entry;
  }
}

TEST_F(TallowmereProcessCliTest, SummaryOfWhereDefinitionsStoreTheirResults) {
  for (const char* postoffice : {"acme", "globex", "initech"}) MakeDirectories(postoffice);
  WriteLog("D2026M11D05", "d t acme alice 10\nd t globex bob 5\n");
  const std::string totals = WriteFile(
      "reports.d/totals.xml", "<FILENAME>" + base_ + "/logs/ex.log</FILENAME><SERVER>MX1</SERVER><LOGSCHEMA>T"
                              "</LOGSCHEMA><GROUP>x-postoffice</GROUP><RESULTTYPE>0</RESULTTYPE><FIELDCOUNT>1"
                              "</FIELDCOUNT><FIELD ID=\"1\">sc-bytes</FIELD>");
  WriteFile("reports.d/users.xml", Definition("U", "<STATSROOT>acme</STATSROOT>"));
  ASSERT_EQ(Run({"stats", "process", "--period", "2026-11-05", base_ + "/reports.d"}).exitCode, 0);

  Outcome summary = Run({"stats", "summary", "--period", "2026-11", base_ + "/reports.d"});
  EXPECT_EQ(summary.exitCode, 0) << summary.err;
  EXPECT_EQ(summary.out, "definition: " + base_ + "/reports.d/totals.xml\n"
                         "MX1 acme [T] D2026M11: partial\n"
                         "MX1 globex [T] D2026M11: partial\n"
                         "MX1 System [T] D2026M11: partial\n"
                         "\ndefinition: " + base_ + "/reports.d/users.xml\n"
                         "MX1 acme [U] acme\\D2026M11: partial\n");
  EXPECT_EQ(ReadText("acme/STATSROOT/Servers/MX1/D2026M11.INI"),
            "[T]\r\nTotal=1.000000\r\nsc-bytes=10.000000\r\n[U]\r\nalice=1.000000,10.000000\r\n"
            "bob=1.000000,5.000000\r\n");
  // The System file holds the totals over both postoffices: 10+5 = 15 bytes in 2 records. initech
  // had no records, so it gets no STATSROOT.
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/D2026M11.INI"), "[T]\r\nsc-bytes=15.000000\r\nTotal=2.000000\r\n");
  EXPECT_TRUE(Exists("System/STATSROOT/Flags/Servers/MX1/acme/D2026M11.INI"));
  EXPECT_FALSE(Exists("initech/STATSROOT"));  // no statistics of MX1 there

  // --section together with definitions, or neither of them, is a usage error (exit 2).
  EXPECT_EQ(Run({"stats", "summary", "--period", "2026-11", "--section", "T", totals}).exitCode, 2);
  EXPECT_EQ(Run({"stats", "summary", "--period", "2026-11"}).exitCode, 2);  // neither --section nor definitions
}

// --older-than 400 removes the values files older than 400 days: the files 402 and 401 days back
// go, and the ones 400 and 1 day back stay. The output names the newest removed day.
TEST_F(TallowmereStatsCliTest, PurgeOlderThanKeepsTheRetention) {
  const std::string server = "System/STATSROOT/Servers/MX1/";
  for (int days : {-402, -401, -400, -1}) WriteText(server + LocalDayKey(days) + ".INI", "[S]\r\nk=1\r\n");
  Outcome purge = Run({"stats", "purge", "--older-than", "400"});
  EXPECT_EQ(purge.exitCode, 0) << purge.err;
  EXPECT_EQ(purge.out, "removed the values files up to " + LocalDayKey(-401) + "\n");
  EXPECT_FALSE(Exists(server + LocalDayKey(-402) + ".INI"));
  EXPECT_FALSE(Exists(server + LocalDayKey(-401) + ".INI"));
  EXPECT_TRUE(Exists(server + LocalDayKey(-400) + ".INI"));
  EXPECT_TRUE(Exists(server + LocalDayKey(-1) + ".INI"));
  // A negative count, or --older-than combined with --all, is a usage error.
  EXPECT_EQ(Run({"stats", "purge", "--older-than", "-1"}).exitCode, 2);
  EXPECT_EQ(Run({"stats", "purge", "--older-than", "400", "--all"}).exitCode, 2);
}

// Whichever layer fails (the command-line parser, the program or the library loader), --json still
// yields exactly one object on stdout. It carries ok false, the same exit code and an error text,
// and the human message still goes to stderr.
TEST_F(TallowmereStatsCliTest, ErrorsAreJsonWithJson) {
  const std::vector<std::vector<std::string>> failing = {
      {"--json", "stats", "frobnicate"},                                         // the command line parser's
      {"stats", "summary", "--section", "S", "--period", "nonsense", "--json"},  // the program's own
      {"--json", "--library-dir", "/nowhere", "stats", "purge", "--all"},        // no library
  };
  for (const auto& args : failing) {
    Outcome outcome = Run(args);
    EXPECT_NE(outcome.exitCode, 0);
    const auto object = nlohmann::json::parse(outcome.out);  // exactly one object on stdout
    EXPECT_EQ(object["ok"], false);
    EXPECT_EQ(object["exitCode"], outcome.exitCode);
    EXPECT_FALSE(object["error"].get<std::string>().empty());
    EXPECT_FALSE(outcome.err.empty()) << ::testing::PrintToString(args);  // and the message for people
  }
}

}  // namespace
}  // namespace tallowmere::stats::testing
