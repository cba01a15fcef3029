// Refused means nothing changed: one table of names that would leave their
// branch of the statistics tree (or, as sections, would not read back) goes
// through every role of every export. Each call reports its refusal and
// leaves every file and directory (lock files included) as it was: no flag
// overwritten, no directory made on the way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "stats/stats_fixture.h"
#include "tallowmere/statslog.h"

namespace tallowmere::stats::testing {
namespace {

struct UnsafeName {
  const char* what;
  std::string name;
  bool asSection;  // unsafe as an INI section too (a line break)
};

const std::vector<UnsafeName> kUnsafeNames = {
    {"parent", "..", false},
    {"current", ".", false},
    {"climbing", "..\\..\\x", false},
    {"climbing with slashes", "../x", false},
    {"absolute", "/tmp/x", false},
    {"rooted", "\\x", false},
    {"drive", "C:x", false},
    {"UNC", "\\\\host\\share\\x", false},
    {"empty component", "a\\\\b", false},
    {"two folders", "a\\b\\c", false},
    {"two folders and a period", "a\\b\\D2026M11", false},
    {"control character", "x\x1b[2J", false},
    {"line break", "x\r\n[y]", true},
};

// One argument of one export. `call` makes the call with `name` in that
// place and returns true when its result reports a refusal or failure.
// `safe`, for roles that write, is a name with which the call changes the
// tree: it shows that the check below would see a change.
struct Role {
  std::string what;
  bool section;
  std::function<bool(const std::string& name)> call;
  std::string safe;
};

class RefusedCallsTest : public StatsFixture {
 protected:
  void SetUp() override {
    StatsFixture::SetUp();
    WriteText("System/STATSROOT/Servers/MX1/D2026M11D01.INI", "[S]\r\nk=1\r\n");
    WriteText("System/STATSROOT/Flags/Servers/MX1/D2026M11.INI", "[S]\r\nLastModified=1\r\nState=[COMPLETE]\r\n");
    WriteText("acme/STATSROOT/Servers/MX1/D2026M11D01.INI", "[S]\r\nk=2\r\n");
    fs::create_directories(base_ + "/logs");
    std::ofstream(base_ + "/logs/ex261101.log") << "#Fields: date cs-username sc-bytes\r\n2026-11-01 alice 10\r\n";
  }

  // Every entry below the test's directory with its content ("<dir>" for a
  // directory), lock files included.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(base_)) {
      const std::string relative = fs::relative(entry.path(), base_).string();
      if (entry.is_directory()) {
        entries[relative] = "<dir>";
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        entries[relative] = text.str();
      }
    }
    return entries;
  }

  static bool Set(bool flags, const char* server, int32_t scope, const char* postoffice, const char* file,
                  const char* section) {
    char key[] = "k";
    return (flags ? SetStatsStatusString : SetStatsString)(server, scope, postoffice, file, section, key, "9") == 0;
  }
  static bool Get(bool flags, const char* server, int32_t scope, const char* postoffice, const char* file,
                  const char* section) {
    char buffer[64] = "unset";
    const int32_t found =
        (flags ? GetStatsStatusString : GetStatsString)(server, scope, postoffice, section, file, "k", buffer, 64);
    return found == 0 && buffer[0] == '\0';
  }
  static bool Summary(const char* server, int32_t scope, const char* postoffice, const char* section,
                      const char* period) {
    return GeneratePeriodSummary(server, scope, postoffice, section, period, 0, "", 0) == 0;
  }
  bool Process(const std::string& server, const std::string& statsRoot, const std::string& period,
               const std::string& schema) const {
    const std::string definition = "<REPORT><FILENAME>" + base_ + "/logs/x.log</FILENAME><SERVER>" + server +
                                   "</SERVER><STATSROOT>" + statsRoot + "</STATSROOT><PERIOD>" + period +
                                   "</PERIOD><LOGSCHEMA>" + schema + "</LOGSCHEMA><GROUP>cs-username</GROUP>"
                                   "<FIELDCOUNT>1</FIELDCOUNT><RESULTTYPE>1</RESULTTYPE></REPORT>";
    char result[256] = "unset";
    const int32_t size = sizeof result;
    EXPECT_EQ(ProcessDelimitedLogFile(definition.c_str(), 0, result, &size), 0);
    return std::strncmp(result, "<FAILURE>", 9) == 0;
  }

  std::vector<Role> Roles() const {
    std::vector<Role> roles;
    for (const bool flags : {false, true}) {
      const std::string set = flags ? "SetStatsStatusString " : "SetStatsString ";
      const std::string get = flags ? "GetStatsStatusString " : "GetStatsString ";
      roles.push_back({set + "server", false,
                       [=](const std::string& n) { return Set(flags, n.c_str(), 0, "", "D2026M11D01", "S"); }, "MX2"});
      roles.push_back({set + "postoffice", false,
                       [=](const std::string& n) { return Set(flags, "MX1", 1, n.c_str(), "D2026M11D01", "S"); },
                       "acme"});
      roles.push_back(
          {set + "nested level", false,
           [=](const std::string& n) { return Set(flags, "MX1", 2, ("acme\\" + n).c_str(), "D2026M11D01", "S"); },
           "team"});
      roles.push_back({set + "file name", false,
                       [=](const std::string& n) { return Set(flags, "MX1", 0, "", n.c_str(), "S"); }, "Reports\\F"});
      roles.push_back({set + "section", true,
                       [=](const std::string& n) { return Set(flags, "MX1", 0, "", "D2026M11D01", n.c_str()); }, "T"});
      roles.push_back({get + "server", false,
                       [=](const std::string& n) { return Get(flags, n.c_str(), 0, "", "D2026M11D01", "S"); }, ""});
      roles.push_back({get + "postoffice", false,
                       [=](const std::string& n) { return Get(flags, "MX1", 1, n.c_str(), "D2026M11D01", "S"); }, ""});
      roles.push_back({get + "file name", false,
                       [=](const std::string& n) { return Get(flags, "MX1", 0, "", n.c_str(), "S"); }, ""});
      roles.push_back({get + "section", true,
                       [=](const std::string& n) { return Get(flags, "MX1", 0, "", "D2026M11D01", n.c_str()); }, ""});
    }
    roles.push_back({"GeneratePeriodSummary server", false,
                     [](const std::string& n) { return Summary(n.c_str(), 0, "", "S", "D2026M11"); }, "MX2"});
    roles.push_back({"GeneratePeriodSummary postoffice", false,
                     [](const std::string& n) { return Summary("MX1", 1, n.c_str(), "S", "D2026M11"); }, "acme"});
    roles.push_back({"GeneratePeriodSummary nested level", false,
                     [](const std::string& n) { return Summary("MX1", 2, ("acme\\" + n).c_str(), "S", "D2026M11"); },
                     "team"});
    roles.push_back({"GeneratePeriodSummary section", true,
                     [](const std::string& n) { return Summary("MX1", 0, "", n.c_str(), "D2026M11"); }, "T"});
    roles.push_back({"GeneratePeriodSummary month key", false,
                     [](const std::string& n) { return Summary("MX1", 0, "", "S", n.c_str()); }, "D2026M12"});
    roles.push_back({"GeneratePeriodSummary folder", false,
                     [](const std::string& n) { return Summary("MX1", 0, "", "S", (n + "\\D2026M11").c_str()); },
                     "Reports"});
    roles.push_back({"ProcessDelimitedLogFile SERVER", false,
                     [this](const std::string& n) { return Process(n, "", "D2026M11D01", "S"); }, "MX2"});
    roles.push_back({"ProcessDelimitedLogFile STATSROOT", false,
                     [this](const std::string& n) { return Process("MX1", n, "D2026M11D01", "S"); }, "acme"});
    roles.push_back({"ProcessDelimitedLogFile PERIOD", false,
                     [this](const std::string& n) { return Process("MX1", "", n, "S"); }, "D2026M11D02"});
    roles.push_back({"ProcessDelimitedLogFile LOGSCHEMA", true,
                     [this](const std::string& n) { return Process("MX1", "", "D2026M11D01", n); }, "T"});
    roles.push_back({"PurgeStatsCacheBeforeDate date", false,
                     [](const std::string& n) { return PurgeStatsCacheBeforeDate(n.c_str()) == 0; }, ""});
    return roles;
  }
};

TEST_F(RefusedCallsTest, UnsafeNamesChangeNothingThroughAnyExport) {
  for (const Role& role : Roles()) {
    SCOPED_TRACE(role.what);
    for (const UnsafeName& unsafe : kUnsafeNames) {
      if (role.section && !unsafe.asSection) continue;
      SCOPED_TRACE(unsafe.what);
      const auto before = Snapshot();
      EXPECT_TRUE(role.call(unsafe.name)) << "not refused";
      EXPECT_EQ(Snapshot(), before);
    }
    if (!role.safe.empty()) {
      const auto before = Snapshot();
      role.call(role.safe);
      EXPECT_NE(Snapshot(), before) << "a safe name changed nothing: the check above would show nothing";
    }
  }
}

// A STATSROOT that is one plain name but makes the status file's path longer
// than the store holds: nothing stored, and the host is told (before: no
// failure, and no flag either).
TEST_F(RefusedCallsTest, StatusFileTooLongIsReportedNotStored) {
  const auto before = Snapshot();
  const std::string definition = "<REPORT><FILENAME>" + base_ + "/logs/x.log</FILENAME><SERVER>MX1</SERVER>"
                                 "<STATSROOT>" + std::string(1000, 'a') + "</STATSROOT><PERIOD>D2026M11D01</PERIOD>"
                                 "<LOGSCHEMA>S</LOGSCHEMA><GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT>"
                                 "<RESULTTYPE>1</RESULTTYPE></REPORT>";
  char result[256] = "unset";
  const int32_t size = sizeof result;
  ProcessDelimitedLogFile(definition.c_str(), 0, result, &size);
  EXPECT_EQ(std::string(result), "<FAILURE>Statistics Not Stored: [" +
                                     platform::ErrorMessage(platform::kErrorInvalidArgument) + "]</FAILURE>");
  EXPECT_EQ(Snapshot(), before);
}

// A report file (OUTPUTFILENAME) inside a statistics tree is not written,
// however its path is spelt; the statistics are stored as usual, the day is
// [COMPLETE], and a console line says why. Outside the trees (the mail root
// itself, a postoffice's own directory) it is written; a symbolic link at its
// name is replaced by the report, its target (here a statistics file) left
// alone. (The cases with links need a system where the test can make them;
// the Windows build's C++ library cannot.)
TEST_F(RefusedCallsTest, ReportFileNeverReplacesStatistics) {
  const std::string day = "System/STATSROOT/Servers/MX1/D2026M11D01.INI";
  MakeDirectories("beta");
  std::error_code noLinks;
  fs::create_directory_symlink(Native("System/STATSROOT/Servers"), base_ + "/servers-link", noLinks);
  const std::string linked = base_ + "/linked.tsv";
  if (!noLinks) fs::create_symlink(Native(day), linked, noLinks);
  auto process = [&](const std::string& report) {
    const std::string definition = "<REPORT><FILENAME>" + base_ + "/logs/x.log</FILENAME><SERVER>MX1</SERVER>"
                                   "<PERIOD>D2026M11D01</PERIOD><LOGSCHEMA>S</LOGSCHEMA><GROUP>cs-username</GROUP>"
                                   "<FIELDCOUNT>1</FIELDCOUNT><RESULTTYPE>1</RESULTTYPE><OUTPUTFILENAME>" +
                                   report + "</OUTPUTFILENAME></REPORT>";
    char result[256] = "unset";
    const int32_t size = sizeof result;
    ::testing::internal::CaptureStdout();
    ProcessDelimitedLogFile(definition.c_str(), 0, result, &size);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(result, "");
    EXPECT_EQ(ReadText(day), "[S]\r\nk=1\r\nalice=1.000000,0.000000\r\n");
    EXPECT_NE(ReadText("System/STATSROOT/Flags/Servers/MX1/D2026M11D01.INI").find("State=[COMPLETE]"),
              std::string::npos);
    return console;
  };
  std::vector<std::string> insides = {Native(day), Native("system/statsroot/servers/mx1/d2026m11d01.ini"),
                                      Native("acme/../System/STATSROOT/Servers/MX1/D2026M11D01.INI"),
                                      Native("System/STATSROOT/Flags/Servers/MX1/D2026M11.INI"),
                                      Native("acme/STATSROOT/Servers/MX1/report.tsv"), Native("beta/STATSROOT")};
  std::vector<std::string> outsides = {base_ + "/report.tsv", Native("report.tsv"), Native("acme/report.tsv")};
  if (!noLinks) {
    insides.push_back(base_ + "/servers-link/MX1/D2026M11D01.INI");
    outsides.push_back(linked);
  }
  for (const std::string& inside : insides) {
    SCOPED_TRACE(inside);
    const std::string console = process(inside);
    EXPECT_NE(console.find("Report File Not Written: [" + inside + "] lies inside a statistics tree\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(Exists("acme/STATSROOT/Servers/MX1/report.tsv"));
    EXPECT_FALSE(Exists("beta/STATSROOT"));
    EXPECT_EQ(ReadText("System/STATSROOT/Flags/Servers/MX1/D2026M11.INI"),
              "[S]\r\nLastModified=1\r\nState=[COMPLETE]\r\n");
    for (const auto& [path, content] : Snapshot()) EXPECT_EQ(content.find("Group\t"), std::string::npos) << path;
  }

  for (const std::string& outside : outsides) {
    SCOPED_TRACE(outside);
    const std::string console = process(outside);
    EXPECT_EQ(console.find("Report File Not Written"), std::string::npos);
    std::ifstream in(outside);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("Group\tCount", 0), 0u) << header;
  }
  EXPECT_FALSE(fs::is_symlink(linked));
}

}  // namespace
}  // namespace tallowmere::stats::testing
