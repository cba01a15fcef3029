// End to end: libstatslog.so loaded with dlopen as a host loads it, a small
// day of logs in a temporary tree, and the stored INI files read back.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using ProcessFn = int32_t (*)(const char*, int32_t, char*, const int32_t*);
using GetFn = int32_t (*)(const char*, int32_t, const char*, const char*, const char*, const char*, char*, int32_t);

// Reads the whole file in binary mode so CR LF line ends reach the comparisons unchanged; a file
// that cannot be opened gives an empty string, which then fails the equality checks instead of
// throwing.
std::string ReadFile(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// All tests share one temporary tree and one loaded library, built once in SetUpTestSuite and held
// in the static members below.
class ProcessDelimitedLogFileTest : public ::testing::Test {
 protected:
  // Builds the tree before any test runs: a registry file whose Mail Root value points at the
  // temporary mailroot, a drives directory whose "l" subdirectory stands for drive L: in the
  // definitions' FILENAME, and the day's log. The log has five records, a blank line, one user
  // name shaped like a relative path and a last line ended by LF alone. A failed ASSERT here
  // returns from this function only, leaving the later members null.
  static void SetUpTestSuite() {
    // mkdtemp overwrites the six X characters in place, so afterwards pattern holds the created
    // directory's name.
    char pattern[] = "/tmp/logproc_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Kept as a pointer so TearDownTestSuite can tell whether setup got this far.
    root_ = new fs::path(pattern);
    fs::create_directories(*root_ / "drives" / "l" / "logs");
    fs::create_directories(*root_ / "mailroot" / "acme");
    std::ofstream(*root_ / "registry.reg")
        << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n\"Mail Root\"=\""
        << (*root_ / "mailroot").string() << "\"\r\n";
    // The last argument 1 overwrites any value already in the environment, so settings inherited
    // from the caller do not survive into the run.
    setenv("TALLOWMERE_REGISTRY", (*root_ / "registry.reg").c_str(), 1);
    setenv("TALLOWMERE_DRIVES", (*root_ / "drives").c_str(), 1);
    const char* build = getenv("TALLOWMERE_BUILD_DIR");
    // Without TALLOWMERE_BUILD_DIR the path is relative, so the test must then run from the
    // directory that holds build.
    const std::string library = std::string(build ? build : "build") + "/lib/libstatslog.so";
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
    // dlerror's message instead of at the first call.
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // The casts rely on the exported functions having exactly the ProcessFn and GetFn signatures;
    // a mismatch is not detected here.
    process_ = reinterpret_cast<ProcessFn>(dlsym(handle_, "ProcessDelimitedLogFile"));
    getValue_ = reinterpret_cast<GetFn>(dlsym(handle_, "GetStatsString"));
    getFlag_ = reinterpret_cast<GetFn>(dlsym(handle_, "GetStatsStatusString"));
    ASSERT_NE(process_, nullptr);
    ASSERT_NE(getValue_, nullptr);
    ASSERT_NE(getFlag_, nullptr);
    // The day's log, reached through a drive-letter path as a Windows host
    // would write it.
    std::ofstream(*root_ / "drives" / "l" / "logs" / "ex131127.log", std::ios::binary)
        << "#Software: Tallowmere SMTP Service\r\n#Version: 1.0\r\n#Date: 2013-11-27 00:00:00\r\n"
           "#Fields: date time c-ip cs-username cs-method sc-status sc-bytes cs-uri-query\r\n"
           "2013-11-27 00:00:01 192.0.2.1 acme MAIL 250 100 +FROM:<a@acme>\r\n"
           "2013-11-27 00:00:02 192.0.2.1 acme DATA 250 5000 +X-SPAM:yes\r\n"
           "2013-11-27 00:00:03 192.0.2.2 ghost DATA 550 70 -\r\n"
           "\r\n"
           "2013-11-27 00:00:04 192.0.2.3 ..\\..\\etc DATA 250 1 -\r\n"
           "2013-11-27 00:00:05 192.0.2.1 acme DATA 250 300 -\n";
  }
  // root_ stays null if mkdtemp failed, so the guard skips the removal; deleting a null pointer
  // does nothing.
  static void TearDownTestSuite() {
    // The library stays loaded until the process ends, as in a service:
    // its process-wide caches are built to outlive any unload.
    if (root_ != nullptr) fs::remove_all(*root_);
    delete root_;
  }

  // Three numbered fields follow the group: Bytes sums sc-bytes, Sent counts records that are both
  // DATA and status 250, Spam counts queries containing x-spam. The expectations need that match
  // to ignore letter case, since the only matching query is +X-SPAM:yes. FILENAME names any.log,
  // yet ex131127.log is what gets counted for PERIOD D2013M11D27.
  static std::string Definition(const std::string& extra) {
    return "<FILENAME>L:\\logs\\any.log</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D27</PERIOD>"
           "<LOGSCHEMA>SMTP</LOGSCHEMA><FIELDCOUNT>3</FIELDCOUNT>"
           "<FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD><FIELD ID=\"2\">Sent:COUNT(cs-method=DATA sc-status=250)</FIELD>"
           "<FIELD ID=\"3\">Spam:COUNT(cs-uri-query*=x-spam)</FIELD>" +
           extra;
  }

  // Looks up one key in the stored values of server MX1, section SMTP, file D2013M11D27, under the
  // given postoffice; building the string relies on the call leaving buffer null-terminated.
  static std::string Value(const char* postoffice, const char* key) {
    char buffer[256];
    getValue_("MX1", 1, postoffice, "SMTP", "D2013M11D27", key, buffer, sizeof buffer);
    return buffer;
  }
  // Status values are looked up under postoffice System; fileName carries the postoffice and
  // period for group lists, as in acme\\D2013M11D27.
  static std::string Flag(const char* fileName, const char* key) {
    char buffer[256];
    getFlag_("MX1", 1, "System", "SMTP", fileName, key, buffer, sizeof buffer);
    return buffer;
  }
  // Follows the layout the library writes: mailroot, postoffice, STATSROOT, then Servers or
  // Flags/Servers, then the server name.
  static fs::path Servers(const std::string& postoffice, bool flags = false) {
    return *root_ / "mailroot" / postoffice / "STATSROOT" / (flags ? "Flags/Servers" : "Servers") / "MX1";
  }

  static fs::path* root_;
  static void* handle_;
  static ProcessFn process_;
  static GetFn getValue_;
  static GetFn getFlag_;
};

fs::path* ProcessDelimitedLogFileTest::root_ = nullptr;
void* ProcessDelimitedLogFileTest::handle_ = nullptr;
ProcessFn ProcessDelimitedLogFileTest::process_ = nullptr;
GetFn ProcessDelimitedLogFileTest::getValue_ = nullptr;
GetFn ProcessDelimitedLogFileTest::getFlag_ = nullptr;

// Group-list form with STATSROOT acme. Worked: acme has MAIL 100, DATA 5000 with X-SPAM and DATA
// 300, so Count 3, Bytes 5400, Sent 2, Spam 1; ghost's one DATA has status 550, so Sent 0. Each
// value is the count followed by the fields in ID order.
TEST_F(ProcessDelimitedLogFileTest, GroupListDay) {
  const std::string report = (*root_ / "report.tsv").string();
  // Seeded with text so the check below proves the call wrote an empty string.
  char result[256] = "unset";
  const int32_t size = sizeof result;
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><STATSROOT>acme</STATSROOT><OUTPUTFILENAME>" + report +
                                "</OUTPUTFILENAME>")
                         .c_str(),
                     12345, result, &size),
            0);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(Value("acme", "acme"), "3.000000,5400.000000,2.000000,1.000000");
  EXPECT_EQ(Value("acme", "ghost"), "1.000000,70.000000,0.000000,0.000000");
  EXPECT_EQ(Value("acme", "..\\..\\etc"), "1.000000,1.000000,1.000000,0.000000");  // a key, not a path
  // Keys appear in the order their groups were first met in the log, each line ended by CR LF.
  EXPECT_EQ(ReadFile(Servers("acme") / "D2013M11D27.INI"),
            "[SMTP]\r\nacme=3.000000,5400.000000,2.000000,1.000000\r\nghost=1.000000,70.000000,0.000000,0.000000\r\n"
            "..\\..\\etc=1.000000,1.000000,1.000000,0.000000\r\n");
  EXPECT_EQ(Flag("acme\\D2013M11D27", "State"), "[COMPLETE]");
  const std::string lastModified = Flag("acme\\D2013M11D27", "LastModified");
  // LastModified is Unix seconds; a minute's tolerance covers a slow run.
  EXPECT_NEAR(std::stol(lastModified), static_cast<long>(time(nullptr)), 60);
  // The flag file goes under System's Flags/Servers tree, in a subdirectory named for the
  // STATSROOT.
  EXPECT_TRUE(fs::exists(Servers("System", true) / "acme" / "D2013M11D27.INI"));
  // The report uses tabs and LF, puts a Count column before the field names, and keeps the row
  // whose key looks like a path.
  EXPECT_EQ(ReadFile(report),
            "Group\tCount\tBytes\tSent\tSpam\n"
            "acme\t3.000000\t5400.000000\t2.000000\t1.000000\n"
            "ghost\t1.000000\t70.000000\t0.000000\t0.000000\n"
            "..\\..\\etc\t1.000000\t1.000000\t1.000000\t0.000000\n");
}

// Per-postoffice form, called with a null result and size 0. Only acme has a directory in the mail
// root, so it alone gets its own values.
TEST_F(ProcessDelimitedLogFileTest, PerPostofficeDay) {
  int32_t size = 0;
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><RESULTTYPE>0</RESULTTYPE>").c_str(), 0, nullptr, &size), 0);
  EXPECT_EQ(Value("acme", "Total"), "3.000000");
  EXPECT_EQ(Value("acme", "Bytes"), "5400.000000");
  EXPECT_EQ(Value("acme", "Sent"), "2.000000");
  // System counts all five records, ghost's and the path-like key's included: 100+5000+70+1+300 =
  // 5471 bytes.
  EXPECT_EQ(Value("System", "Total"), "5.000000");
  EXPECT_EQ(Value("System", "Bytes"), "5471.000000");
  EXPECT_EQ(Value("System", "Spam"), "1.000000");
  // A group key naming no postoffice is left out, and one that would climb
  // out of the mail root reaches nothing.
  EXPECT_FALSE(fs::exists(*root_ / "mailroot" / "ghost"));
  EXPECT_FALSE(fs::exists(*root_ / "etc"));
  EXPECT_FALSE(fs::exists(*root_ / "mailroot" / "..\\..\\etc"));
  // Without STATSROOT the flag's file name is the bare period.
  EXPECT_EQ(Flag("D2013M11D27", "State"), "[COMPLETE]");
}

// The INI file compares keys ignoring letter case, and so does the lookup of
// a postoffice directory: "Alice" and "alice" are one stored row, "ACME" and
// "acme" one postoffice, each with the sums of what both counted.
TEST_F(ProcessDelimitedLogFileTest, GroupsDifferingOnlyInCaseLoseNothing) {
  // Only a #Fields line precedes the records; the schema name CASE becomes the INI section.
  // Worked: Alice 1, alice 2 and ALICE 4 give count 3 and 7 bytes under the first spelling; ACME
  // 10 and acme 20 give count 2 and 30 bytes.
  std::ofstream(*root_ / "drives" / "l" / "logs" / "ex131128.log", std::ios::binary)
      << "#Fields: date cs-username sc-bytes\r\n"
         "d Alice 1\r\nd alice 2\r\nd ACME 10\r\nd ALICE 4\r\nd acme 20\r\n";
  const std::string definition =
      "<FILENAME>L:\\logs\\any.log</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D28</PERIOD>"
      "<LOGSCHEMA>CASE</LOGSCHEMA><GROUP>cs-username</GROUP><FIELDCOUNT>1</FIELDCOUNT>"
      "<FIELD ID=\"1\">Bytes:SUM(sc-bytes)</FIELD>";
  char result[256];
  const int32_t size = sizeof result;
  ASSERT_EQ(process_((definition + "<RESULTTYPE>1</RESULTTYPE>").c_str(), 0, result, &size), 0);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(ReadFile(Servers("System") / "D2013M11D28.INI"),
            "[CASE]\r\nAlice=3.000000,7.000000\r\nACME=2.000000,30.000000\r\n");
  // Alice has no directory in the mail root, so only the ACME and acme rows land, in the existing
  // lower-case acme directory.
  ASSERT_EQ(process_((definition + "<RESULTTYPE>0</RESULTTYPE>").c_str(), 0, result, &size), 0);
  EXPECT_STREQ(result, "");
  EXPECT_EQ(ReadFile(Servers("acme") / "D2013M11D28.INI"), "[CASE]\r\nTotal=2.000000\r\nBytes=30.000000\r\n");
}

// The tree holds no ex131126.log, so the day has no data: the call still returns 0 with an empty
// result, writes no values file and records [NODATA] as the state.
TEST_F(ProcessDelimitedLogFileTest, NoDataDay) {
  char result[8] = "x";
  const int32_t size = sizeof result;
  EXPECT_EQ(process_("<FILENAME>L:\\logs\\x</FILENAME><SERVER>MX1</SERVER><PERIOD>D2013M11D26</PERIOD>"
                     "<LOGSCHEMA>SMTP</LOGSCHEMA><GROUP>cs-username</GROUP>",
                     0, result, &size),
            0);
  EXPECT_STREQ(result, "");
  EXPECT_FALSE(fs::exists(Servers("System") / "D2013M11D26.INI"));
  char state[64];
  getFlag_("MX1", 1, "System", "SMTP", "D2013M11D26", "State", state, sizeof state);
  EXPECT_STREQ(state, "[NODATA]");
}

TEST_F(ProcessDelimitedLogFileTest, BadArgumentsReturnZero) {
  char result[4] = "abc";
  const int32_t tiny = 1;
  const int32_t negative = -5;
  // With a null definition and room for one byte, only the terminator is written: result[1] keeps
  // its 'b'.
  EXPECT_EQ(process_(nullptr, 0, result, &tiny), 0);
  EXPECT_EQ(result[0], '\0');
  EXPECT_EQ(result[1], 'b');
  // MINVERSION 9 is paired in turn with a negative size, a null size pointer and a null result;
  // each call still returns 0.
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><MINVERSION>9</MINVERSION>").c_str(), 0, result, &negative),
            0);
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><MINVERSION>9</MINVERSION>").c_str(), 0, result, nullptr),
            0);
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><MINVERSION>9</MINVERSION>").c_str(), 0, nullptr, &tiny),
            0);
  const int32_t four = 4;
  // With room for four bytes, the result is cut to three characters and a terminator.
  EXPECT_EQ(process_(Definition("<GROUP>cs-username</GROUP><MINVERSION>9</MINVERSION>").c_str(), 0, result, &four),
            0);
  EXPECT_STREQ(result, "<FA");
}

}  // namespace
