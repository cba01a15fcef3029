// The five value and flag exports, called in-process: where values land,
// what reads give back, the existence rule, the folder rule, and bad input
// that must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_info.h"
#include "statslog/stats/stats_store.h"
#include "stats/stats_fixture.h"
#include "tallowmere/statslog.h"

namespace tallowmere::stats::testing {
namespace {

constexpr int32_t kSystem = TALLOWMERE_SYSTEM_SCOPE;
constexpr int32_t kPostoffice = TALLOWMERE_POSTOFFICE_SCOPE;
constexpr int32_t kNested = TALLOWMERE_NESTED_SCOPE;

// Fixture for the five in-process exports; StatsFixture supplies base_, mailRoot_ and the helpers
// used here (MakeDirectories, ReadText, Tree, Exists, Native, LockFiles, Events, WriteRegistry).
class StatsStoreTest : public StatsFixture {
 protected:
  // SetStatsString with a key the library may change.
  int32_t Set(const char* server, int32_t scope, const char* postoffice, const char* file, const char* section,
              std::string key, const char* value, bool flags = false) {
    // The key is copied into a writable, NUL-terminated buffer because SetStatsString may rewrite
    // the key in place (see the equals-sign test). The library then changes this copy and never
    // the caller's string.
    std::vector<char> buffer(key.begin(), key.end());
    buffer.push_back('\0');
    // flags picks the Flags-tree export; the argument order (file before section) follows the set
    // exports.
    return flags ? SetStatsStatusString(server, scope, postoffice, file, section, buffer.data(), value)
                 : SetStatsString(server, scope, postoffice, file, section, buffer.data(), value);
  }
  // GetStatsString into a 256-byte buffer; the text, or nullopt on result 0.
  std::optional<std::string> Get(const char* server, int32_t scope, const char* postoffice, const char* section,
                                 const char* file, const char* key, bool flags = false) {
    // 256 bytes caps a value read through Get at 255 characters; longer values go through
    // ReadStatsValue or the command line.
    char buffer[256];
    // Prefilling with 'x' makes an untouched buffer visible. The next check then requires result 0
    // exactly when the library wrote an empty string, so a miss that leaves the buffer unwritten
    // also fails.
    std::memset(buffer, 'x', sizeof buffer);
    // The get exports take the section before the file, the reverse of Set's order, so callers of
    // Get pass them that way.
    const int32_t found = flags ? GetStatsStatusString(server, scope, postoffice, section, file, key, buffer, 256)
                                : GetStatsString(server, scope, postoffice, section, file, key, buffer, 256);
    EXPECT_EQ(found == 0, buffer[0] == '\0');
    if (found == 0) return std::nullopt;
    return std::string(buffer);
  }
};

// One table checks where each export writes. The system scope ignores the postoffice ("acme" still
// lands in System), flags insert Flags after STATSROOT, a nested "po\level" puts the level under
// the server directory, and an unknown scope (7) falls back to the system tree.
TEST_F(StatsStoreTest, ValuesAndFlagsLandInTheirTrees) {
  // Values writes into a postoffice need its directory to exist (see the existence rule), so acme
  // is made first.
  MakeDirectories("acme");
  struct Case {
    int32_t scope;
    const char* postoffice;
    bool flags;
    const char* file;
  } cases[] = {
      {kSystem, "", false, "System/STATSROOT/Servers/MX1/M2026M05D01.INI"},
      {kSystem, "acme", true, "System/STATSROOT/Flags/Servers/MX1/M2026M05D01.INI"},
      {kPostoffice, "acme", false, "acme/STATSROOT/Servers/MX1/M2026M05D01.INI"},
      {kPostoffice, "acme", true, "acme/STATSROOT/Flags/Servers/MX1/M2026M05D01.INI"},
      {kNested, "acme\\team", false, "acme/STATSROOT/Servers/MX1/team/M2026M05D01.INI"},
      {kNested, "acme\\team", true, "acme/STATSROOT/Flags/Servers/MX1/team/M2026M05D01.INI"},
      {7, "acme", false, "System/STATSROOT/Servers/MX1/M2026M05D01.INI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Set("MX1", c.scope, c.postoffice, "M2026M05D01", "SMTP", "Hits", "42", c.flags), 1);
    EXPECT_EQ(ReadText(c.file), "[SMTP]\r\nHits=42\r\n");
    EXPECT_EQ(Get("MX1", c.scope, c.postoffice, "SMTP", "M2026M05D01", "Hits", c.flags), "42");
    // Removing each file keeps the expected text exact when a later case writes the same file
    // again, as the scope-7 case does with the first case's file.
    fs::remove(Native(c.file));
  }
}

// A read on a file that isn't there returns 0 and must not create any directory, which is why
// Tree() is still empty after both misses.
TEST_F(StatsStoreTest, ReadsMissAndCreateNothing) {
  EXPECT_EQ(Get("MX1", kSystem, "", "SMTP", "M2026M05D01", "Hits"), std::nullopt);
  EXPECT_EQ(Get("MX1", kPostoffice, "acme", "SMTP", "M2026M05D01", "Hits", true), std::nullopt);
  EXPECT_TRUE(Tree().empty());

  ASSERT_EQ(Set("MX1", kSystem, "", "F", "SMTP", "Empty", ""), 1);
  ASSERT_EQ(Set("MX1", kSystem, "", "F", "SMTP", "Full", "1"), 1);
  // An empty stored value reads back as result 0, the same as a missing key. A key from another
  // section also misses.
  EXPECT_EQ(Get("MX1", kSystem, "", "SMTP", "F", "Empty"), std::nullopt);   // empty value: 0
  EXPECT_EQ(Get("MX1", kSystem, "", "SMTP", "F", "Missing"), std::nullopt);
  EXPECT_EQ(Get("MX1", kSystem, "", "Other", "F", "Full"), std::nullopt);
}

// An empty or null key lists the section's keys as NUL-terminated names followed by one extra NUL.
// For keys a and b that is the 5 bytes "a\0b\0\0".
TEST_F(StatsStoreTest, EmptyKeyListsTheSection) {
  ASSERT_EQ(Set("MX1", kSystem, "", "F", "S", "a", "1"), 1);
  ASSERT_EQ(Set("MX1", kSystem, "", "F", "S", "b", "2"), 1);
  for (const char* key : {"", static_cast<const char*>(nullptr)}) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(GetStatsString("MX1", kSystem, "", "S", "F", key, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer, 5), std::string("a\0b\0\0", 5));
  }
}

// The value "abcdef" needs 7 bytes with its NUL. A smaller positive size truncates to size-1
// characters and still returns 1, size 1 leaves only the empty string and returns 0, and size 0 or
// below writes nothing.
TEST_F(StatsStoreTest, ResultBufferSizes) {
  ASSERT_EQ(Set("MX1", kSystem, "", "F", "S", "k", "abcdef"), 1);
  struct Case {
    int32_t size;
    int32_t result;
    const char* text;  // nullptr: the buffer stays untouched
  } cases[] = {
      {7, 1, "abcdef"}, {6, 1, "abcde"}, {2, 1, "a"}, {1, 0, ""}, {0, 0, nullptr}, {-5, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetStatsString("MX1", kSystem, "", "S", "F", "k", buffer, c.size), c.result);
    if (c.text == nullptr) {
      EXPECT_EQ(buffer[0], '#');
    } else {
      EXPECT_STREQ(buffer, c.text);
      // The byte at index size must stay '#'; for size 1 std::max picks index 1, and for size 7 it
      // checks buffer[7].
      EXPECT_EQ(buffer[std::max(c.size, 1)], '#');  // nothing written past the buffer
    }
  }
  // A null buffer with a positive size is refused with 0.
  EXPECT_EQ(GetStatsString("MX1", kSystem, "", "S", "F", "k", nullptr, 16), 0);
}

TEST_F(StatsStoreTest, EqualsSignsInKeysAreStoredAsColons) {
  char key[] = "x=y=z";
  // SetStatsString rewrites every '=' in the caller's key to ':' before storing, so a later read
  // must use the colon form.
  ASSERT_EQ(SetStatsString("MX1", kSystem, "", "F", "S", key, "1"), 1);
  EXPECT_STREQ(key, "x:y:z");
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "F", "x=y=z"), std::nullopt);
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "F", "x:y:z"), "1");
}

// A values write into a postoffice whose directory is missing is refused with nothing created,
// while a flags write creates the path.
TEST_F(StatsStoreTest, ExistenceRuleOfTheValuesTree) {
  // No directory for acme: values refused with nothing created, flags create it.
  EXPECT_EQ(Set("MX1", kPostoffice, "acme", "F", "S", "k", "1"), 0);
  EXPECT_TRUE(Tree().empty());
  EXPECT_EQ(Set("MX1", kPostoffice, "acme", "F", "S", "k", "1", true), 1);
  EXPECT_TRUE(Exists("acme/STATSROOT/Flags/Servers/MX1/F.INI"));
  // Now that acme exists, values go in.
  EXPECT_EQ(Set("MX1", kPostoffice, "acme", "F", "S", "k", "2"), 1);
  EXPECT_EQ(ReadText("acme/STATSROOT/Servers/MX1/F.INI"), "[S]\r\nk=2\r\n");
  // Nested scope: the rule applies to the postoffice part.
  EXPECT_EQ(Set("MX1", kNested, "other\\team", "F", "S", "k", "1"), 0);
  EXPECT_FALSE(Exists("other"));
}

// The postoffice named SYSTEM, in any letter case, and the system scope all share one branch.
// Server, file, section and key are also matched without regard to case (mx1, f, s, C).
TEST_F(StatsStoreTest, SystemPostofficeIsCreatedInAnyCaseAndIsOneBranch) {
  EXPECT_EQ(Set("MX1", kPostoffice, "SYSTEM", "F", "S", "a", "1"), 1);
  EXPECT_EQ(Set("MX1", kPostoffice, "system", "F", "S", "b", "2"), 1);
  EXPECT_EQ(Set("MX1", kSystem, "", "f", "s", "c", "3"), 1);
  EXPECT_EQ(Set("mx1", kPostoffice, "System", "F", "S", "d", "4", true), 1);
  const std::vector<std::string> tree = Tree();
  // Entries without '/' are the top-level directories; exactly one means the four writes did not
  // split into case variants.
  EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const std::string& p) { return p.find('/') == std::string::npos; }),
            1);
  EXPECT_EQ(ReadText("SYSTEM/STATSROOT/Servers/MX1/F.INI"), "[S]\r\na=1\r\nb=2\r\nc=3\r\n");
  EXPECT_EQ(Get("mx1", kPostoffice, "sYsTeM", "s", "f", "C"), "3");
}

TEST_F(StatsStoreTest, FolderRule) {
  // The file argument may carry one folder before the name; the write creates that folder's
  // directory. Reads accept '/' as the separator too.
  EXPECT_EQ(Set("MX1", kSystem, "", "Reports\\F", "S", "k", "1", true), 1);
  EXPECT_EQ(ReadText("System/STATSROOT/Flags/Servers/MX1/Reports/F.INI"), "[S]\r\nk=1\r\n");
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "Reports/F", "k", true), "1");
  // Two folder levels: only the first would be created, so the write fails
  // and creates nothing...
  EXPECT_EQ(Set("MX1", kSystem, "", "A\\B\\F", "S", "k", "1"), 0);
  EXPECT_FALSE(Exists("System/STATSROOT/Servers/MX1/A"));
  // ...unless the deeper directory exists already.
  MakeDirectories("System/STATSROOT/Servers/MX1/A/B");
  EXPECT_EQ(Set("MX1", kSystem, "", "A\\B\\F", "S", "k", "1"), 1);
  EXPECT_TRUE(Exists("System/STATSROOT/Servers/MX1/A/B/F.INI"));
}

// A second write to a key replaces its line in place, a new key is appended, and a null value
// deletes the key's line.
TEST_F(StatsStoreTest, WritesReplaceAndRemove) {
  EXPECT_EQ(Set("MX1", kSystem, "", "F", "S", "k", "1"), 1);
  EXPECT_EQ(Set("MX1", kSystem, "", "F", "S", "k", "2"), 1);
  EXPECT_EQ(Set("MX1", kSystem, "", "F", "S", "j", "3"), 1);
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "F", "k"), "2");
  EXPECT_EQ(Set("MX1", kSystem, "", "F", "S", "k", nullptr), 1);
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "F", "k"), std::nullopt);
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/F.INI"), "[S]\r\nj=3\r\n");
}

// A null or empty server name resolves to platform::ComputerName(), so both writes share one file.
TEST_F(StatsStoreTest, EmptyServerMeansThisComputer) {
  const std::string host = platform::ComputerName();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(Set(nullptr, kSystem, "", "F", "S", "k", "1"), 1);
  EXPECT_EQ(Set("", kSystem, "", "F", "S", "j", "2"), 1);
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/" + host + "/F.INI"), "[S]\r\nk=1\r\nj=2\r\n");
  EXPECT_EQ(Get(host.c_str(), kSystem, "", "S", "F", "j"), "2");
}

// Each malformed input is tried against both set exports and must return 0. Afterwards the tree
// listing and the one stored value are unchanged, including for paths that would leave the mail
// root and for over-long names.
TEST_F(StatsStoreTest, BadInputChangesNothing) {
  MakeDirectories("acme");
  ASSERT_EQ(Set("MX1", kPostoffice, "acme", "F", "S", "k", "original"), 1);
  const std::vector<std::string> before = Tree();
  const std::string longText(2000, 'y');
  struct Case {
    const char* name;
    const char* server;
    int32_t scope;
    const char* postoffice;
    const char* file;
    const char* section;
    const char* key;  // nullptr: null key
    const char* value;
  } cases[] = {
      {"null key", "MX1", kPostoffice, "acme", "F", "S", nullptr, "x"},
      {"null section", "MX1", kPostoffice, "acme", "F", nullptr, "k", "x"},
      {"null file", "MX1", kPostoffice, "acme", nullptr, "S", "k", "x"},
      {"null postoffice", "MX1", kPostoffice, nullptr, "F", "S", "k", "x"},
      {"empty key", "MX1", kPostoffice, "acme", "F", "S", "", "x"},
      {"key starting with [", "MX1", kPostoffice, "acme", "F", "S", "[k", "x"},
      {"key starting with ;", "MX1", kPostoffice, "acme", "F", "S", ";k", "x"},
      {"key with blank ends", "MX1", kPostoffice, "acme", "F", "S", " k ", "x"},
      {"key with line feed", "MX1", kPostoffice, "acme", "F", "S", "k\nj", "x"},
      {"value with line feed", "MX1", kPostoffice, "acme", "F", "S", "k", "a\r\nb=c"},
      {"section with line feed", "MX1", kPostoffice, "acme", "F", "S\n[T]", "k", "x"},
      {"postoffice ..", "MX1", kPostoffice, "..", "F", "S", "k", "x"},
      {"postoffice escaping", "MX1", kPostoffice, "acme\\..\\..", "F", "S", "k", "x"},
      {"file escaping", "MX1", kPostoffice, "acme", "..\\..\\F", "S", "k", "x"},
      {"file absolute", "MX1", kPostoffice, "acme", "/tmp/F", "S", "k", "x"},
      {"server escaping", "..", kPostoffice, "acme", "F", "S", "k", "x"},
      {"server drive", "C:", kPostoffice, "acme", "F", "S", "k", "x"},
      {"server control", "MX\x1b", kPostoffice, "acme", "F", "S", "k", "x"},
      {"over-long server", longText.c_str(), kPostoffice, "acme", "F", "S", "k", "x"},
      {"over-long file", "MX1", kPostoffice, "acme", longText.c_str(), "S", "k", "x"},
      {"nested without level", "MX1", kNested, "acme", "F", "S", "k", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool flags : {false, true}) {
      std::vector<char> key;
      // The key plus its terminating NUL (strlen + 1) is copied into writable memory because the
      // set exports may rewrite it.
      if (c.key != nullptr) key.assign(c.key, c.key + std::strlen(c.key) + 1);
      char* keyPointer = c.key == nullptr ? nullptr : key.data();
      const int32_t result = flags ? SetStatsStatusString(c.server, c.scope, c.postoffice, c.file, c.section, keyPointer, c.value)
                                   : SetStatsString(c.server, c.scope, c.postoffice, c.file, c.section, keyPointer, c.value);
      EXPECT_EQ(result, 0);
    }
  }
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(ReadText("acme/STATSROOT/Servers/MX1/F.INI"), "[S]\r\nk=original\r\n");
}

// Files planted outside the mail root must stay unreadable through ".." in the postoffice, server
// or file argument. A null section or file returns 0 and still clears the buffer's first byte.
TEST_F(StatsStoreTest, ReadsOutsideTheTreeAreRefused) {
  // Values files above the mail root, where ".." would reach.
  fs::create_directories(base_ + "/STATSROOT/Servers/MX1");
  std::ofstream(base_ + "/STATSROOT/Servers/MX1/F.INI") << "[S]\r\nk=secret\r\n";
  fs::create_directories(base_ + "/x/STATSROOT/Servers/MX1");
  std::ofstream(base_ + "/x/STATSROOT/Servers/MX1/F.INI") << "[S]\r\nk=secret\r\n";
  EXPECT_EQ(Get("MX1", kPostoffice, "..", "S", "F", "k"), std::nullopt);
  EXPECT_EQ(Get("MX1", kPostoffice, "..\\x", "S", "F", "k"), std::nullopt);
  EXPECT_EQ(Get("..\\..\\..\\..\\STATSROOT\\Servers\\MX1", kSystem, "", "S", "F", "k"), std::nullopt);
  EXPECT_EQ(Get("MX1", kSystem, "", "S", "..\\..\\..\\..\\..\\STATSROOT\\Servers\\MX1\\F", "k"), std::nullopt);
  char buffer[8] = "x";
  EXPECT_EQ(GetStatsString("MX1", kSystem, "", nullptr, "F", "k", buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetStatsString("MX1", kSystem, "", "S", nullptr, "k", buffer, 8), 0);
  // The planted files lie outside what Tree() lists, so it must still be empty: refused reads
  // create nothing.
  EXPECT_TRUE(Tree().empty());
}

// IncStatsCounter returns 1 for both all-zero and extreme arguments and writes nothing.
TEST_F(StatsStoreTest, IncStatsCounterDoesNothing) {
  EXPECT_EQ(IncStatsCounter(0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(IncStatsCounter(-1, 7, INT32_MIN, INT32_MAX, 1, 2, 3), 1);
  EXPECT_TRUE(Tree().empty());
}

TEST_F(StatsStoreTest, MailRootDefaultsToTheDriveDirectory) {
  // The check runs only where ToNativePath maps a drive letter elsewhere (under base_/drives/d
  // here); where "D:\" names a real drive it is skipped.
  if (platform::ToNativePath("D:\\") == "D:\\") GTEST_SKIP() << "drive letters name real drives here (Windows)";
  // The registry lacks "Mail Root", and the reset drops the cached root so the default is taken on
  // the next call.
  WriteRegistry("\"Other\"=\"x\"\n");
  ResetMailRootForTests();
  fs::create_directories(base_ + "/drives/d/Tallowmere/Postoffices");
  EXPECT_EQ(Set("MX1", kSystem, "", "F", "S", "k", "1"), 1);
  EXPECT_TRUE(fs::exists(base_ + "/drives/d/Tallowmere/Postoffices/System/STATSROOT/Servers/MX1/F.INI"));
  EXPECT_EQ(GetMailRoot(), "D:\\Tallowmere\\Postoffices");
}

// The mail root is cached on first use; a later registry change has no effect within the process.
TEST_F(StatsStoreTest, MailRootIsReadOnce) {
  EXPECT_EQ(GetMailRoot(), mailRoot_);
  WriteRegistry("\"Mail Root\"=\"/somewhere/else\"\n");
  EXPECT_EQ(GetMailRoot(), mailRoot_);
}

// The writers' lock file stays only in the directories that hold statistics
// files (server, level and folder directories), never in the mail root, a
// postoffice or the levels above the servers; purging the whole cache takes
// it with the rest.
TEST_F(StatsStoreTest, LockFilesStayWhereStatisticsFilesAre) {
  MakeDirectories("acme");
  ASSERT_EQ(Set("MX1", kSystem, "", "F", "S", "k", "1"), 1);
  ASSERT_EQ(Set("MX1", kNested, "acme\\team", "F", "S", "k", "1"), 1);
  ASSERT_EQ(Set("MX1", kPostoffice, "acme", "F", "S", "k", "1"), 1);
  ASSERT_EQ(Set("MX1", kPostoffice, "beta", "Reports\\F", "S", "k", "1", true), 1);
  EXPECT_EQ(LockFiles(), (std::vector<std::string>{
                             "System/STATSROOT/Servers/MX1/.tallowmere.lock",
                             "acme/STATSROOT/Servers/MX1/.tallowmere.lock",
                             "acme/STATSROOT/Servers/MX1/team/.tallowmere.lock",
                             "beta/STATSROOT/Flags/Servers/MX1/Reports/.tallowmere.lock",
                         }));
  // Purging before a day keeps the lock files, while the full purge removes them and leaves only
  // the top-level postoffice directories.
  EXPECT_EQ(PurgeStatsCacheBeforeDate("M2026M05D01"), 1);
  EXPECT_EQ(LockFiles().size(), 4u);
  EXPECT_EQ(PurgeEntireStatsCache(), 1);
  EXPECT_TRUE(LockFiles().empty());
  EXPECT_EQ(Tree(), (std::vector<std::string>{"System", "acme", "beta"}));
  EXPECT_TRUE(Events().empty());
}

// WriteStatsStrings applies a batch as one rewrite. Keys get the same '=' to ':' change, a nullopt
// value removes a key, and one invalid key ("[bad") rejects the whole batch with the file
// unchanged.
TEST_F(StatsStoreTest, BatchWriteIsOneRewriteAndAllOrNothing) {
  const StatsFile file{StatsTree::kValues, "MX1", kSystem, "", "F", "S"};
  ASSERT_TRUE(WriteStatsStrings(file, {{"a", "1"}, {"b=c", "2"}, {"d", std::nullopt}}));
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/F.INI"), "[S]\r\na=1\r\nb:c=2\r\n");
  EXPECT_FALSE(WriteStatsStrings(file, {{"a", "9"}, {"[bad", "2"}}));
  EXPECT_EQ(ReadText("System/STATSROOT/Servers/MX1/F.INI"), "[S]\r\na=1\r\nb:c=2\r\n");
  // ReadStatsValue matches the key without regard to case and returns values far longer than Get's
  // 256-byte buffer, such as 5000 characters.
  EXPECT_EQ(ReadStatsValue(file, "A"), "1");
  const std::string longValue(5000, '7');
  ASSERT_TRUE(WriteStatsString(file, "long", longValue.c_str()));
  EXPECT_EQ(ReadStatsValue(file, "long"), longValue);
}

// A group list produced on demand: stored keys only (a key with "=" or "["
// is refused, nothing written); a value with a line break fails.
TEST_F(StatsStoreTest, ValueListWritesStoredKeysOnly) {
  // Value source for WriteStatsValues: the value for index i is value_ followed by i, so keys a
  // and b:c with "v" give v0 and v1.
  class Values : public platform::IniValueSource {
   public:
    Values(std::vector<std::string> keys, std::string value) : keys_(std::move(keys)), value_(std::move(value)) {}
    size_t size() const override { return keys_.size(); }
    std::string_view Key(size_t i) const override { return keys_[i]; }
    void AppendValue(size_t i, std::string& out) const override { out += value_ + std::to_string(i); }

   private:
    std::vector<std::string> keys_;
    std::string value_;
  };
  const StatsFile file{StatsTree::kValues, "MX1", kSystem, "", "F", "S"};
  const std::string path = "System/STATSROOT/Servers/MX1/F.INI";
  // Starting at true shows that a refused key resets failed to false. Only a value with a line
  // break sets it to true, and the file keeps the first write throughout.
  bool failed = true;
  ASSERT_TRUE(WriteStatsValues(file, Values({"a", "b:c"}, "v"), &failed));
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadText(path), "[S]\r\na=v0\r\nb:c=v1\r\n");
  for (const char* bad : {"b=c", "[x", " x"}) {
    EXPECT_FALSE(WriteStatsValues(file, Values({"a", bad}, "w"), &failed)) << bad;
    EXPECT_FALSE(failed) << bad;
  }
  EXPECT_FALSE(WriteStatsValues(file, Values({"a"}, "line\nbreak"), &failed));
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadText(path), "[S]\r\na=v0\r\nb:c=v1\r\n");
}

}  // namespace
}  // namespace tallowmere::stats::testing
