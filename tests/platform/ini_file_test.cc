// INI reading and writing with the Windows rules, bad files, the cache, and
// concurrent writers in several processes.
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/ini_cache.h"
#include "platform/last_error.h"
#include "support/scratch_dir.h"

namespace tallowmere::platform {
namespace {

using namespace std::string_literals;
using testing::ScratchDir;

// Base fixture for the tests below. The cache that IniGetString fills lives outside the fixture,
// so SetUp empties it; otherwise a file cached by an earlier test under the same path could answer
// for this one. gtest builds a fresh fixture, and so a fresh dir_, for each test.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { IniClearCache(); }

  // Writes text to file_, then reads one value into a buffer of size + 1 bytes filled with '#',
  // passing only size to IniGetString. The extra byte is a guard that must still be '#'
  // afterwards. The string returned is the n bytes the call counted, not the bytes up to a NUL.
  // For example, "a=abcdef" with size 4 gives "abc" and n = 3.
  std::string Get(const std::string& text, const char* section, const char* key, const char* def = "",
                  size_t size = 256, size_t* result = nullptr) {
    ScratchDir::Write(file_, text);
    std::vector<char> buffer(size + 1, '#');
    size_t n = IniGetString(file_, section, key, def, buffer.data(), size);
    if (result) *result = n;
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    // Built from the returned count, so a value cut at an embedded NUL is compared by its length
    // as reported.
    return std::string(buffer.data(), n);
  }

  ScratchDir dir_;
  // Initialised from dir_, so dir_ must stay declared above it; members are built in declaration
  // order.
  std::string file_ = dir_ / "F.INI";
};

// ---------------------------------------------------------------------------
// Reading one value.

struct ReadCase {
  const char* name;
  // A std::string rather than a char pointer, so cases written with the ""s literal keep the bytes
  // after an embedded NUL.
  std::string text;
  const char* section;
  const char* key;
  // May be nullptr; NullDefaultIsEmpty expects an empty result then.
  const char* def;
  std::string expected;
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReturnsWhatWindowsReturns) {
  const ReadCase& c = GetParam();
  size_t result = 0;
  // Both the text and the count are checked; the count equals expected.size(), so it never
  // includes the terminating NUL.
  EXPECT_EQ(Get(c.text, c.section, c.key, c.def, 256, &result), c.expected);
  EXPECT_EQ(result, c.expected.size());
}

// The lambda turns each case's name into the test name, so names must be unique and use only
// letters, digits and underscores. Less obvious rules: only ASCII letters fold case, so bytes 0xC4
// and 0xE4, which differ by 0x20 just as 'A' and 'a' do, do not match. The three byte-order-mark
// bytes put the first line ahead of its '[', so that line is no header. Of two sections named
// alike ignoring case, only the first is searched.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        ReadCase{"MissingKeyGivesDefault", "[s]\r\na=1\r\n", "s", "b", "dflt", "dflt"},
        ReadCase{"MissingSectionGivesDefault", "[s]\r\na=1\r\n", "t", "a", "dflt", "dflt"},
        ReadCase{"DefaultLosesTrailingBlanks", "", "s", "a", "d  \t", "d"},
        ReadCase{"NullDefaultIsEmpty", "", "s", "a", nullptr, ""},
        ReadCase{"EmptyValueIsNotDefault", "[s]\r\na=\r\n", "s", "a", "dflt", ""},
        ReadCase{"BlankValueIsEmpty", "[s]\r\na=  \t \r\n", "s", "a", "dflt", ""},
        ReadCase{"NamesIgnoreAsciiCase", "[Stats]\r\nCount=7\r\n", "sTATS", "cOUNT", "", "7"},
        ReadCase{"HighBytesCompareExactly", "[\xC4]\r\na=1\r\n", "\xE4", "a", "d", "d"},
        ReadCase{"HighBytesMatchThemselves", "[\xC4]\r\n\xE9=1\r\n", "\xC4", "\xE9", "d", "1"},
        ReadCase{"BlanksAroundEverythingIgnored", "  [ s ] \r\n \t key  =  va lue \t\r\n", " s ", " key\t", "", "va lue"},
        ReadCase{"DoubleQuotesRemoved", "[s]\r\na=\"x y\"\r\n", "s", "a", "", "x y"},
        ReadCase{"SingleQuotesRemoved", "[s]\r\na='x y'\r\n", "s", "a", "", "x y"},
        ReadCase{"OnlyOnePairRemoved", "[s]\r\na=\"\"x\"\"\r\n", "s", "a", "", "\"x\""},
        ReadCase{"UnmatchedQuotesStay", "[s]\r\na=\"x'\r\n", "s", "a", "", "\"x'"},
        ReadCase{"InnerQuoteStays", "[s]\r\na=x\"y\r\n", "s", "a", "", "x\"y"},
        ReadCase{"LoneQuoteStays", "[s]\r\na=\"\r\n", "s", "a", "", "\""},
        ReadCase{"QuotedEmpty", "[s]\r\na=\"\"\r\n", "s", "a", "d", ""},
        ReadCase{"QuotesInsideBlanks", "[s]\r\na=  \" x \"  \r\n", "s", "a", "", " x "},
        ReadCase{"QuotesAroundNamesStay", "[s]\r\n\"a\"=1\r\n", "s", "\"a\"", "", "1"},
        ReadCase{"QuotedNameIsNotTheBareName", "[s]\r\n\"a\"=1\r\n", "s", "a", "d", "d"},
        ReadCase{"SemicolonLineIsComment", "[s]\r\n;a=1\r\n", "s", ";a", "d", "d"},
        ReadCase{"IndentedSemicolonIsComment", "[s]\r\n  ;a=1\r\n", "s", ";a", "d", "d"},
        ReadCase{"HashIsNotComment", "[s]\r\n#a=1\r\n", "s", "#a", "d", "1"},
        ReadCase{"SemicolonInValueKept", "[s]\r\na=1 ; note\r\n", "s", "a", "", "1 ; note"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[s]\r\na\r\na=2\r\n", "s", "a", "d", "2"},
        ReadCase{"FirstDuplicateKeyWins", "[s]\r\na=1\r\nA=2\r\n", "s", "a", "", "1"},
        ReadCase{"OnlyFirstDuplicateSectionSearched", "[s]\r\na=1\r\n[S]\r\nb=2\r\n", "s", "b", "d", "d"},
        ReadCase{"HeaderUpToLastBracket", "[a]y]\r\nk=1\r\n", "a]y", "k", "", "1"},
        ReadCase{"HeaderJunkAfterBracket", "[s] junk\r\nk=1\r\n", "s", "k", "", "1"},
        ReadCase{"OpenBracketIsNoHeader", "[s]\r\n[open\r\nk=1\r\n", "s", "k", "", "1"},
        ReadCase{"EmptySectionName", "[]\r\nk=1\r\n", "", "k", "", "1"},
        ReadCase{"KeysBeforeFirstHeaderInNoSection", "k=1\r\n[s]\r\n", "", "k", "d", "d"},
        ReadCase{"LfOnly", "[s]\na=1\nb=2\n", "s", "b", "", "2"},
        ReadCase{"CrOnly", "[s]\ra=1\rb=2\r", "s", "b", "", "2"},
        ReadCase{"MixedLineEnds", "[s]\r\na=1\rb=2\nc=3", "s", "c", "", "3"},
        ReadCase{"NoLineEndAtAll", "[s]", "s", "a", "d", "d"},
        ReadCase{"ByteOrderMarkHidesFirstSection", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "a", "d", "d"},
        ReadCase{"ByteOrderMarkLaterSectionsFine", "\xEF\xBB\xBF[s]\r\na=1\r\n[t]\r\nb=2\r\n", "t", "b", "d", "2"},
        ReadCase{"NulEndsValue", "[s]\r\na=ab\0cd\r\n"s, "s", "a", "", "ab"},
        ReadCase{"NulEndsName", "[s]\r\nab\0cd=1\r\n"s, "s", "ab", "", "1"},
        ReadCase{"EmptyKeyGivesDefault", "[s]\r\n=1\r\n", "s", "", "d", "d"},
        ReadCase{"EqualsInValueKept", "[s]\r\na=b=c\r\n", "s", "a", "", "b=c"},
        ReadCase{"MissingFile", "", "s", "a", "d", "d"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, ValueIsCutToBufferSize) {
  size_t result = 0;
  // Size 4 leaves room for three bytes and the NUL, and the count is 3.
  EXPECT_EQ(Get("[s]\r\na=abcdef\r\n", "s", "a", "", 4, &result), "abc");
  EXPECT_EQ(result, 3u);
  // With size 1 only the NUL fits, so the value is empty and the count is 0.
  EXPECT_EQ(Get("[s]\r\na=abcdef\r\n", "s", "a", "", 1, &result), "");
  EXPECT_EQ(result, 0u);
  char untouched = 'x';
  // With size 0 nothing is written, not even a NUL; the untouched 'x' shows this.
  EXPECT_EQ(IniGetString(file_, "s", "a", "", &untouched, 0), 0u);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(IniFileTest, MissingFileSetsLastError) {
  char buffer[8];
  // Cleared first, so an ENOENT left by an earlier call cannot make the check below pass.
  SetLastError(0);
  EXPECT_EQ(IniGetString(dir_ / "none.ini", "s", "a", "", buffer, sizeof buffer), 0u);
  EXPECT_EQ(LastError(), ENOENT);
}

// ---------------------------------------------------------------------------
// Reading the key list (null key).

struct ListCase {
  const char* name;
  std::string text;
  const char* section;
  size_t size;
  // Each listed name ends in a NUL, and one more NUL ends the list; TwoKeys gives "a\0b\0\0" with
  // a result of 4, the bytes before that last NUL.
  std::string expected;  // bytes of the buffer up to the result + the final NUL(s)
  // When the list is cut, the result is size - 2 and the buffer ends in two NULs. CutInsideName
  // with size 4 gives "ab\0\0" and a result of 2.
  size_t result;
};

class IniKeyListTest : public IniFileTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(IniKeyListTest, ListsAndCutsAsWindows) {
  const ListCase& c = GetParam();
  ScratchDir::Write(file_, c.text);
  std::vector<char> buffer(c.size + 1, '#');
  // A null key asks for the names of the keys in the section instead of one value.
  size_t n = IniGetString(file_, c.section, nullptr, "", buffer.data(), c.size);
  EXPECT_EQ(n, c.result);
  // Only the expected bytes are compared; what lies between them and the guard byte is not
  // checked.
  EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
  EXPECT_EQ(buffer[c.size], '#');
}

// Names are listed trimmed and spelled as in the file, so "  Count = 1" lists as "Count" with a
// result of 6. Every line with a name before '=' is listed, duplicates included, while comments,
// blank lines, lines without '=' and "=x" are skipped. ExactFit needs six bytes for "ab\0c\0\0"
// and gives a result of 5.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniKeyListTest,
    ::testing::Values(
        ListCase{"TwoKeys", "[s]\r\na=1\r\nb=2\r\n", "s", 64, "a\0b\0\0"s, 4},
        ListCase{"CommentsAndOtherLinesSkipped", "[s]\r\n;c=1\r\na=1\r\nplain\r\n\r\n=x\r\nb=\r\n", "s", 64, "a\0b\0\0"s, 4},
        ListCase{"DuplicatesListed", "[s]\r\na=1\r\nA=2\r\n", "s", 64, "a\0A\0\0"s, 4},
        ListCase{"SpellingAsInFile", "[S]\r\n  Count = 1\r\n", "s", 64, "Count\0\0"s, 6},
        ListCase{"MissingSectionGivesDefault", "[s]\r\na=1\r\n", "t", 64, "\0"s, 0},
        ListCase{"EmptySectionGivesDefault", "[s]\r\n[t]\r\na=1\r\n", "s", 64, "\0"s, 0},
        ListCase{"ExactFit", "[s]\r\nab=1\r\nc=2\r\n", "s", 6, "ab\0c\0\0"s, 5},
        ListCase{"CutInsideName", "[s]\r\nabc=1\r\nde=2\r\n", "s", 4, "ab\0\0"s, 2},
        ListCase{"CutAfterWholeName", "[s]\r\na=1\r\nbc=2\r\n", "s", 4, "a\0\0\0"s, 2},
        ListCase{"SizeTwo", "[s]\r\na=1\r\n", "s", 2, "\0\0"s, 0},
        ListCase{"SizeOne", "[s]\r\na=1\r\n", "s", 1, "\0"s, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With both section and key null, the names of the sections come back in the same NUL-separated
// form as key lists.
TEST_F(IniFileTest, NullSectionListsSectionNames) {
  ScratchDir::Write(file_, "[a]\r\nk=1\r\n[b]\r\n");
  char buffer[16];
  size_t n = IniGetString(file_, nullptr, nullptr, "", buffer, sizeof buffer);
  // The n + 1 bytes compared include the NUL after the last name: for n = 4 that is the whole of
  // "a\0b\0\0".
  EXPECT_EQ(std::string(buffer, n + 1), "a\0b\0\0"s.substr(0, n + 1));
  EXPECT_EQ(n, 4u);
}

// ---------------------------------------------------------------------------
// Writing: the bytes of the file afterwards.

struct WriteCase {
  const char* name;
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* value;
  const char* after;   // nullptr: no file afterwards
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

// Each case starts from the bytes in before, or from no file, makes one write, and compares the
// whole file byte for byte.
TEST_P(IniWriteTest, ChangesOnlyItsOwnLine) {
  const WriteCase& c = GetParam();
  if (c.before) ScratchDir::Write(file_, c.before);
  ASSERT_TRUE(IniWriteString(file_, c.section, c.key, c.value)) << LastError();
  if (c.after) {
    EXPECT_EQ(ScratchDir::Read(file_), c.after);
  } else {
    EXPECT_FALSE(ScratchDir::Exists(file_));
  }
  // Counts the files in the directory, so a temporary file left behind by a rewrite fails the case
  // even when F.INI is right.
  EXPECT_EQ(ScratchDir::List(dir_.path()).size(), c.after ? 1u : 0u) << "stray file left";
}

// A new key goes after the last key line of its section, ahead of any comments and blank lines
// that follow it, or straight after the header when the section has no keys. A last line without a
// line end gets one before text is appended, and new lines copy the file's line ends. A replaced
// line is written trimmed with the file's spelling of the key. Values with outer blanks or outer
// quotes are wrapped in double quotes, so that the reader's trimming and single-pair stripping
// give them back.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", nullptr, "s", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"NewKeyAfterLastKeyLine", "[s]\r\na=1\r\n;note\r\n\r\n[t]\r\nx=1\r\n", "s", "b", "2",
                  "[s]\r\na=1\r\nb=2\r\n;note\r\n\r\n[t]\r\nx=1\r\n"},
        WriteCase{"NewKeyInSectionWithoutKeys", "[s]\r\n;only a comment\r\n[t]\r\n", "s", "b", "2",
                  "[s]\r\nb=2\r\n;only a comment\r\n[t]\r\n"},
        WriteCase{"NewSectionAtEnd", "[s]\r\na=1\r\n", "t", "b", "2", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
        WriteCase{"NewSectionAfterUnterminatedLine", "[s]\r\na=1", "t", "b", "2", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
        WriteCase{"NewKeyAfterUnterminatedLine", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
        WriteCase{"ReplaceKeepsSpellingAndRest", "; top\r\n[Stats]\r\n  Count = 5 \r\nother line\r\n", "STATS", "COUNT",
                  "6", "; top\r\n[Stats]\r\nCount=6\r\nother line\r\n"},
        WriteCase{"ReplaceUnterminatedLastLine", "[s]\r\na=1", "s", "a", "2", "[s]\r\na=2"},
        WriteCase{"LfFileGetsLfLines", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
        WriteCase{"ReplaceKeepsLineEndOfLine", "[s]\na=1\r\nb=1\n", "s", "a", "2", "[s]\na=2\r\nb=1\n"},
        WriteCase{"RemoveKey", "[s]\r\na=1\r\nb=2\r\n", "s", "a", nullptr, "[s]\r\nb=2\r\n"},
        WriteCase{"RemoveLastKeyKeepsHeader", "[s]\r\na=1\r\n[t]\r\n", "s", "a", nullptr, "[s]\r\n[t]\r\n"},
        WriteCase{"RemoveMissingKeySucceeds", "[s]\r\na=1\r\n", "s", "b", nullptr, "[s]\r\na=1\r\n"},
        WriteCase{"RemoveFromMissingFileCreatesNothing", nullptr, "s", "b", nullptr, nullptr},
        WriteCase{"ReplaceFirstDuplicate", "[s]\r\na=1\r\na=2\r\n", "s", "A", "3", "[s]\r\na=3\r\na=2\r\n"},
        WriteCase{"RemoveFirstDuplicate", "[s]\r\na=1\r\na=2\r\n", "s", "a", nullptr, "[s]\r\na=2\r\n"},
        WriteCase{"FirstDuplicateSection", "[s]\r\na=1\r\n[s]\r\nb=1\r\n", "s", "b", "2",
                  "[s]\r\na=1\r\nb=2\r\n[s]\r\nb=1\r\n"},
        WriteCase{"LineWithoutEqualsIsNotReplaced", "[s]\r\na=1\r\nk\r\n", "s", "k", "1", "[s]\r\na=1\r\nk=1\r\nk\r\n"},
        WriteCase{"SectionNameTrimmed", nullptr, " s\t", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"ValueWithBlanksProtected", nullptr, "s", "k", " a ", "[s]\r\nk=\" a \"\r\n"},
        WriteCase{"QuotedValueProtected", nullptr, "s", "k", "'a'", "[s]\r\nk=\"'a'\"\r\n"},
        WriteCase{"EmptyValue", nullptr, "s", "k", "", "[s]\r\nk=\r\n"},
        WriteCase{"SameValueLeavesFileAlone", "[s]\r\nk=v\r\n", "s", "k", "v", "[s]\r\nk=v\r\n"},
        WriteCase{"NullKeyRemovesSection", "[s]\r\na=1\r\n[t]\r\nb=2\r\n", "s", nullptr, nullptr, "[t]\r\nb=2\r\n"},
        WriteCase{"ByteOrderMarkFileGetsNewSection", "\xEF\xBB\xBF[s]\r\na=1\r\n", "s", "b", "2",
                  "\xEF\xBB\xBF[s]\r\na=1\r\n[s]\r\nb=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value a write accepts reads back exactly, under this reader's rules.
TEST_F(IniFileTest, AcceptedValuesReadBackAsWritten) {
  // Each value hits one reading rule: blanks, single and double quote pairs, lone or unmatched
  // quotes, '=', a leading ';' or '[', bytes above 127 and doubled quotes.
  const std::vector<std::string> values = {"", " ", "a", " a", "a ", "\"x\"", "'x'", "\"", "'", "\"x'", "a=b", ";c",
                                           "#", "[x]", "\t\"q\"\t", "\xE4\xF6\xFC", "x\"\"", "\"\"", "''"};
  for (size_t i = 0; i < values.size(); ++i) {
    // 'k' + std::to_string(i) gives k0, k1 and so on, one key per value, all in section s.
    std::string key = 'k' + std::to_string(i);
    ASSERT_TRUE(IniWriteString(file_, "s", key.c_str(), values[i].c_str())) << values[i];
  }
  for (size_t i = 0; i < values.size(); ++i) {
    std::string key = 'k' + std::to_string(i);
    char buffer[64];
    // The default "default" differs from every value, so an empty value read back cannot be
    // confused with a missing key.
    size_t n = IniGetString(file_, "s", key.c_str(), "default", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n), values[i]) << "key " << key;
  }
}

struct RefusedCase {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
};

class IniRefusedWriteTest : public IniFileTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused write returns false, sets EINVAL, leaves an existing file byte for byte as it was and
// creates no missing file.
TEST_P(IniRefusedWriteTest, LeavesFileUntouched) {
  const RefusedCase& c = GetParam();
  const std::string before = "[s]\r\na=1\r\n";
  ScratchDir::Write(file_, before);
  SetLastError(0);
  EXPECT_FALSE(IniWriteString(file_, c.section, c.key, c.value));
  EXPECT_EQ(LastError(), EINVAL);
  EXPECT_EQ(ScratchDir::Read(file_), before);
  std::string missing = dir_ / "new.ini";
  EXPECT_FALSE(IniWriteString(missing, c.section, c.key, c.value));
  EXPECT_FALSE(ScratchDir::Exists(missing));
}

// Each case holds a key, value or section that the line format cannot carry unchanged. A CR or LF
// would split the line. A key with '=' would be split at its first '=', and a key starting with
// ';' would read as a comment. Blanks around a key are trimmed on reading. A null or empty name is
// refused as well.
INSTANTIATE_TEST_SUITE_P(Rule19, IniRefusedWriteTest,
                         ::testing::Values(RefusedCase{"KeyWithEquals", "s", "a=b", "1"},
                                           RefusedCase{"KeyStartingWithBracket", "s", "[a", "1"},
                                           RefusedCase{"KeyStartingWithSemicolon", "s", ";a", "1"},
                                           RefusedCase{"KeyWithLeadingBlank", "s", " a", "1"},
                                           RefusedCase{"KeyWithTrailingTab", "s", "a\t", "1"},
                                           RefusedCase{"KeyWithCr", "s", "a\rb", "1"},
                                           RefusedCase{"KeyWithLf", "s", "a\nb", "1"},
                                           RefusedCase{"EmptyKey", "s", "", "1"},
                                           RefusedCase{"ValueWithLf", "s", "a", "1\n[x]"},
                                           RefusedCase{"ValueWithCr", "s", "a", "1\r"},
                                           RefusedCase{"SectionWithLf", "s\nx", "a", "1"},
                                           RefusedCase{"NullSection", nullptr, "a", "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, WriteIntoMissingDirectoryFails) {
  SetLastError(0);
  // The directory chain does not exist, so the write fails with ENOENT instead of creating
  // directories.
  EXPECT_FALSE(IniWriteString(dir_ / "no/such/F.INI", "s", "a", "1"));
  EXPECT_EQ(LastError(), ENOENT);
}

TEST_F(IniFileTest, ReadOnlyFileIsNotWritten) {
  const std::string before = "[s]\r\na=1\r\n";
  ScratchDir::Write(file_, before);
  // Mode 0444 gives the owner no write permission, so the write must fail with EACCES and the
  // bytes must stay as they were.
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  SetLastError(0);
  EXPECT_FALSE(IniWriteString(file_, "s", "a", "2"));
  EXPECT_EQ(LastError(), EACCES);
  EXPECT_EQ(ScratchDir::Read(file_), before);
}

TEST_F(IniFileTest, ReplacementKeepsPermissions) {
  ScratchDir::Write(file_, "[s]\r\na=1\r\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  ASSERT_TRUE(IniWriteString(file_, "s", "a", "2"));
  struct stat st;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  // Masking with 07777 drops the file-type bits from st_mode, leaving the permission bits, which
  // must still be 0640 after the file is rewritten.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Paths match an existing file whatever their case. The write through "DAY.INI" changes "Day.ini"
// rather than creating a second file, and the read through "day.INI" then finds b = 2, one byte.
TEST_F(IniFileTest, PathIsFoundWhateverItsCase) {
  ScratchDir::Write(dir_ / "Day.ini", "[s]\r\na=1\r\n");
  ASSERT_TRUE(IniWriteString(dir_ / "DAY.INI", "S", "b", "2"));
  EXPECT_EQ(ScratchDir::List(dir_.path()), std::vector<std::string>{"Day.ini"});
  char buffer[8];
  EXPECT_EQ(IniGetString(dir_ / "day.INI", "s", "b", "", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "2");
}

// ---------------------------------------------------------------------------
// Several edits in one rewrite.

TEST_F(IniFileTest, WriteStringsEqualsTheSameSingleWrites) {
  // Random sequences of sets and removals over a few keys, duplicates in the
  // file included, give the same bytes in one batch as one by one.
  std::mt19937 random(12345);
  // "a" and "A" name the same lines ignoring case, and "d" is absent from the start file, so sets,
  // replacements and removals all occur.
  const std::vector<std::string> keys = {"a", "B", "c", "A", "d"};
  // Section s holds a duplicate key, a comment and a blank line, with sections before and after
  // it, so where an edit lands matters.
  const std::string start = "; head\r\n[x]\r\nq=1\r\n[s]\r\na=1\r\n;c\r\nA=2\r\n\r\nb=3\r\n[t]\r\nz=9\r\n";
  std::string single = dir_ / "single.ini", batch = dir_ / "batch.ini";
  // The fixed seed 12345 makes the 120 rounds repeat the same sequences on every run.
  for (int round = 0; round < 120; ++round) {
    ScratchDir::Write(single, start);
    ScratchDir::Write(batch, start);
    std::vector<IniEdit> edits;
    int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      // A value left as nullopt means removal; the next line turns two draws in three into a set
      // of a value from v0 to v99.
      IniEdit edit{keys[random() % keys.size()], std::nullopt};
      if (random() % 3 != 0) edit.value = 'v' + std::to_string(random() % 100);
      edits.push_back(edit);
      ASSERT_TRUE(IniWriteString(single, "s", edit.key.c_str(), edit.value ? edit.value->c_str() : nullptr));
    }
    ASSERT_TRUE(IniWriteStrings(batch, "s", edits));
    // The batch must give exactly the bytes that the single writes gave one after another.
    ASSERT_EQ(ScratchDir::Read(batch), ScratchDir::Read(single)) << "round " << round;
  }
}

TEST_F(IniFileTest, WriteStringsIntoNewSection) {
  ScratchDir::Write(file_, "[s]\r\na=1\r\n");
  std::vector<IniEdit> edits = {{"x", "1"}, {"y", std::nullopt}, {"z", " 2"}, {"X", "3"}};
  ASSERT_TRUE(IniWriteStrings(file_, "new", edits));
  // x is written first and X later replaces it, so the line keeps the first spelling "x" with
  // value 3. Removing the absent y adds nothing, and " 2" is quoted because of its leading blank.
  EXPECT_EQ(ScratchDir::Read(file_), "[s]\r\na=1\r\n[new]\r\nx=3\r\nz=\" 2\"\r\n");
}

TEST_F(IniFileTest, WriteStringsIsAllOrNothing) {
  const std::string before = "[s]\r\na=1\r\n";
  ScratchDir::Write(file_, before);
  // The first edit is valid, but the bad key in the middle refuses the whole batch, so "b" must
  // not appear either.
  std::vector<IniEdit> edits = {{"b", "2"}, {"bad=key", "3"}, {"c", "4"}};
  EXPECT_FALSE(IniWriteStrings(file_, "s", edits));
  EXPECT_EQ(ScratchDir::Read(file_), before);
  edits = {{"b", "2"}, {"c", "line\nbreak"}};
  EXPECT_FALSE(IniWriteStrings(file_, "s", edits));
  EXPECT_EQ(ScratchDir::Read(file_), before);
}

// A batch of values held as texts, for IniWriteValues.
class TextValues : public IniValueSource {
 public:
  // Entries are kept in the given order, which is the order the writer reads through size, Key and
  // AppendValue.
  explicit TextValues(std::vector<std::pair<std::string, std::string>> entries) : entries_(std::move(entries)) {}
  size_t size() const override { return entries_.size(); }
  std::string_view Key(size_t i) const override { return entries_[i].first; }
  // Appends with += and leaves whatever out already holds in front, so the writer owns the buffer
  // the value goes into.
  void AppendValue(size_t i, std::string& out) const override { out += entries_[i].second; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Over files with and without the section, with every kind of line end, and
// batches with repeated keys and values that need quotes, the values give
// the same bytes as single writes in order (a missing section takes the
// one-pass path, an existing one the edit batch).
TEST_F(IniFileTest, WriteValuesEqualsTheSameSingleWrites) {
  std::vector<std::pair<std::string, std::string>> many;
  // 400 distinct keys whose values run from 1 to 50 'v's: user49 gets 50, user50 gets 1 again, and
  // user399 gets 399 % 50 + 1 = 50.
  for (int i = 0; i < 400; ++i) many.emplace_back("user" + std::to_string(i), std::string(1 + i % 50, 'v'));
  const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>> batches = {
      {"plain", {{"a", "1"}, {"b", "2,3"}, {"Zed", ""}}},
      {"quotes", {{"a", " 2"}, {"b", "'q'"}, {"c", "\"x\""}, {"d", "x\""}, {"e", "\t"}}},
      {"repeats", {{"x", "1"}, {"y", "2"}, {"X", "3"}}},
      {"many", many},
  };
  // nullopt means no file at all. The other starting texts cover missing and existing sections,
  // each kind of line end and a last line without a line end.
  const std::vector<std::pair<const char*, std::optional<std::string>>> files = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"other sections", "; head\r\n[x]\r\nq=1\r\n[t]\r\nz=9\r\n"},
      {"no last line end", "[x]\r\nq=1"},
      {"LF lines", "[x]\nq=1\n"},
      {"CR lines", "[x]\rq=1\r"},
      {"section exists", "[x]\r\nq=1\r\n[ S ]\r\nA=0\r\n;c\r\nb=7\r\na=dup\r\n\r\n[t]\r\nz=9\r\n"},
      {"section last, key line without line end", "[x]\nq=1\n[s]\nb=1"},
      {"section last, comment without line end", "[s]\rother\ra=1\r; tail"},
      {"header without line end", "[x]\r\n[s]"},
  };
  const std::string single = dir_ / "single.ini", batch = dir_ / "batch.ini";
  for (const auto& [fileName, start] : files) {
    for (const auto& [batchName, entries] : batches) {
      SCOPED_TRACE(std::string(fileName) + ", " + batchName);
      // Both files are removed first so the "missing" case really starts without a file; removing
      // a file that is absent is not an error.
      std::filesystem::remove(single);
      std::filesystem::remove(batch);
      if (start) {
        ScratchDir::Write(single, *start);
        ScratchDir::Write(batch, *start);
      }
      for (const auto& [key, value] : entries) ASSERT_TRUE(IniWriteString(single, "s", key.c_str(), value.c_str()));
      // The section is passed as " s " while the single writes use "s"; trimming must make them
      // the same section.
      ASSERT_TRUE(IniWriteValues(batch, " s ", TextValues(entries)));
      ASSERT_EQ(ScratchDir::Read(batch), ScratchDir::Read(single));
      char buffer[64];
      // The last entry is the one that must win: X = 3 in "repeats", and user399 with 50 'v's in
      // "many", which fits the 64-byte buffer.
      const auto& [lastKey, lastValue] = entries.back();
      IniGetString(batch, "s", lastKey.c_str(), "", buffer, sizeof buffer);
      // buffer is a char array, so the comparison is by content against lastValue.
      EXPECT_EQ(buffer, lastValue);
    }
  }
}

TEST_F(IniFileTest, WriteValuesIsAllOrNothing) {
  // The first file lacks section s and the second has it, so both ways of writing reject the batch
  // before changing anything.
  for (const char* before : {"[t]\r\na=1\r\n", "[s]\r\na=1\r\n"}) {
    SCOPED_TRACE(before);
    ScratchDir::Write(file_, before);
    EXPECT_FALSE(IniWriteValues(file_, "s", TextValues({{"b", "2"}, {"c", "line\nbreak"}})));
    EXPECT_EQ(LastError(), kErrorInvalidArgument);
    EXPECT_FALSE(IniWriteValues(file_, "s", TextValues({{"b", "2"}, {"bad=key", "3"}})));
    EXPECT_EQ(LastError(), kErrorInvalidArgument);
    EXPECT_EQ(ScratchDir::Read(file_), before);
  }
  // An empty batch on a missing file succeeds and creates no file.
  EXPECT_TRUE(IniWriteValues(dir_ / "NEW.INI", "s", TextValues({})));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NEW.INI"));
}

// Pairs come in file order, trimmed and unquoted, with one pair per key ignoring case: B=4 is
// dropped, ";c=3" and "plain" are skipped, and d from the second [S] is never seen.
TEST_F(IniFileTest, ReadSectionGivesFirstOfEachKey) {
  ScratchDir::Write(file_, "[s]\r\nb = \"2\" \r\n;c=3\r\na=1\r\nB=4\r\nplain\r\n[S]\r\nd=5\r\n");
  auto section = IniReadSection(file_, " S ");
  ASSERT_TRUE(section.has_value());
  std::vector<std::pair<std::string, std::string>> expected = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(*section, expected);
  EXPECT_FALSE(IniReadSection(file_, "missing").has_value());
  EXPECT_FALSE(IniReadSection(dir_ / "none.ini", "s").has_value());
  // A trailing blank in the name still finds section s.
  auto empty = IniReadSection(file_, "s ");
  ASSERT_TRUE(empty.has_value());
}

TEST_F(IniFileTest, WholeReadsTellAnUnreadableFileFromAMissingOne) {
  const std::string longValue(5000, 'x');
  ScratchDir::Write(file_, "[s]\r\nk=" + longValue + "\r\n");
  std::filesystem::create_directory(dir_ / "dir.ini");
  bool unreadable = true;
  // IniGetValue returns the whole 5000-byte value with no buffer to cut it, and clears the
  // unreadable flag on success.
  EXPECT_EQ(IniGetValue(file_, " S ", "K", &unreadable), longValue);
  EXPECT_FALSE(unreadable);
  // A missing key, a missing file and a directory named like the file all give no value with
  // unreadable false. A directory therefore counts as missing, not as unreadable.
  for (const auto& [path, key] : {std::pair{file_, "none"}, {dir_ / "none.ini", "k"}, {dir_ / "dir.ini", "k"}}) {
    unreadable = true;
    EXPECT_FALSE(IniGetValue(path, "s", key, &unreadable).has_value()) << path;
    EXPECT_FALSE(unreadable) << path;
    unreadable = true;
    // For file_ the lookup uses section "none", which does not exist; the other paths use section
    // s.
    EXPECT_FALSE(IniReadSection(path, key == std::string("none") ? "none" : "s", &unreadable).has_value()) << path;
    EXPECT_FALSE(unreadable) << path;
  }
  for (int read = 0; read < 2; ++read) {
    IniClearCache();
    // Opens fail with EIO while armed; the read must then report unreadable, not merely missing,
    // and leave EIO as the last error.
    ArmFileFault({.failAt = 1, .error = EIO, .operations = kFileOpen});
    unreadable = false;
    const bool found = read == 0 ? IniGetValue(file_, "s", "k", &unreadable).has_value()
                                 : IniReadSection(file_, "s", &unreadable).has_value();
    DisarmFileFault();
    EXPECT_FALSE(found);
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(LastError(), EIO);
  }
}

// ---------------------------------------------------------------------------
// The cache never answers with a stale file.

TEST_F(IniFileTest, InPlaceRewriteWithSameSizeAndTimeIsSeen) {
  ScratchDir::Write(file_, "[s]\r\na=1\r\n");
  struct stat st;
  // The size and times are recorded before the first read caches the file.
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  char buffer[8];
  ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
  ASSERT_STREQ(buffer, "1");
  // Another program rewrites the same inode with the same size and puts the
  // modification time back.
  {
    // "r+b" opens the existing file without truncating it, so the inode stays the same.
    FILE* out = std::fopen(file_.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    // The new text has the same length as the old, so the size does not change either.
    std::fputs("[s]\r\na=2\r\n", out);
    std::fclose(out);
    // Puts the recorded access and modification times back. Inode, size and modification time then
    // all match what the cache saw, yet the read below must still give 2.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
  }
  ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "2");
}

TEST_F(IniFileTest, QuickSuccessiveInPlaceRewritesAreSeen) {
  // Rewrites within one timestamp tick, same size, same inode.
  ScratchDir::Write(file_, "[s]\r\na=0\r\n");
  char buffer[8];
  for (int i = 1; i <= 9; ++i) {
    ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
    // Each round first sees the value written in the round before: '0' + i - 1 is the character 0
    // through 8.
    ASSERT_EQ(buffer[0], '0' + i - 1);
    FILE* out = std::fopen(file_.c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "[s]\r\na=%d\r\n", i);
    std::fclose(out);
  }
  ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "9");
}

TEST_F(IniFileTest, ReplacedFileIsReadAfresh) {
  ScratchDir::Write(file_, "[s]\r\na=1\r\n");
  char buffer[8];
  ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
  std::string other = dir_ / "other";
  ScratchDir::Write(other, "[s]\r\na=2\r\n");
  // rename puts a different file under the same path, and the read after it must give the new
  // value.
  ASSERT_EQ(::rename(other.c_str(), file_.c_str()), 0);
  ASSERT_EQ(IniGetString(file_, "s", "a", "", buffer, sizeof buffer), 1u);
  EXPECT_STREQ(buffer, "2");
  ASSERT_EQ(::unlink(file_.c_str()), 0);
  // Once the file is removed, the default "gone" comes back with its length of 4.
  EXPECT_EQ(IniGetString(file_, "s", "a", "gone", buffer, sizeof buffer), 4u);
}

// ---------------------------------------------------------------------------
// What the cache keeps: reads of a kept file open nothing.

// Files opened for reading while `reads` runs.
template <typename Reads>
uint64_t OpensDuring(Reads reads) {
  // Limits the hook to open operations; CountedFileOperations then reports how many happened while
  // reads ran.
  ArmFileFault({.failAt = 0, .operations = kFileOpen});
  reads();
  const uint64_t opened = CountedFileOperations();
  DisarmFileFault();
  return opened;
}

// Until a file has settled, each read checks its bytes (see ini_cache.h).
void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

// A day of 300,000 groups (its parse is larger than the 32 MiB a single file
// might once hold): after the first read, thousands of single-key reads open
// and parse nothing.
TEST_F(IniFileTest, ManyKeyReadsOfALargeFileCostOneParse) {
  std::string text = "[SMTP]\r\n";
  for (int i = 0; i < 300000; ++i) {
    text += "user" + std::to_string(i) + "@example.com=18.000000,281780.000000,3.000000,0.000000\r\n";
  }
  ScratchDir::Write(file_, text);
  // Lets the file settle first, so the reads below can rely on the cache without checking the
  // file's bytes.
  LetSettle();
  char buffer[64];
  // This first read parses the file and fills the cache.
  ASSERT_GT(IniGetString(file_, "SMTP", "user0@example.com", "", buffer, sizeof buffer), 0u);
  const uint64_t opened = OpensDuring([&] {
    // Every 100th key, 3000 reads in all, must be answered from the one parse already cached.
    for (int i = 0; i < 300000; i += 100) {
      const std::string key = "user" + std::to_string(i) + "@example.com";
      ASSERT_EQ(IniGetString(file_, "SMTP", key.c_str(), "", buffer, sizeof buffer), 41u) << key;
    }
  });
  EXPECT_EQ(opened, 0u);
}

// Bounded by total size (here about two files of 1,000 keys), the least
// recently used file leaves first; a file larger than the whole bound is
// kept while it is the most recently used, and leaves first after.
TEST_F(IniFileTest, CacheLetsTheLeastRecentlyUsedFileGoFirst) {
  struct Restore {
    // Runs when the test leaves, even through a failed ASSERT, so later tests do not inherit the
    // small limit.
    ~Restore() { SetIniCacheLimitForTests(0); }
  } restore;
  SetIniCacheLimitForTests(250000);
  auto make = [&](const std::string& name, int keys) {
    std::string text = "[s]\r\n";
    for (int i = 0; i < keys; ++i) text += "key" + std::to_string(i) + "=1\r\n";
    ScratchDir::Write(dir_ / name, text);
    return dir_ / name;
  };
  const std::string a = make("A.INI", 1000), b = make("B.INI", 1000), c = make("C.INI", 1000);
  const std::string large = make("LARGE.INI", 5000);
  LetSettle();
  char buffer[8];
  auto read = [&](const std::string& file) { IniGetString(file, "s", "key7", "", buffer, sizeof buffer); };
  auto opens = [&](const std::string& file) { return OpensDuring([&] { read(file); }); };
  read(a);
  read(b);
  read(a);
  // After A, B, A and C, B is the least recently used, and adding C pushes it out.
  read(c);  // B is the least recently used
  EXPECT_EQ(opens(a), 0u);
  EXPECT_EQ(opens(c), 0u);
  // Reading B again needs one open. It also makes B the most recent, so A now becomes the least
  // recent.
  EXPECT_EQ(opens(b), 1u);
  // LARGE alone is over the limit, so every other file leaves while it is kept as the most recent.
  read(large);  // alone over the bound: everything else leaves
  EXPECT_EQ(opens(large), 0u);
  // B was pushed out by LARGE and must be opened again, which makes B the most recent.
  EXPECT_EQ(opens(b), 1u);
  // LARGE is larger than the whole limit and no longer the most recent, so it left first and needs
  // a new open.
  EXPECT_EQ(opens(large), 1u);
}

// ---------------------------------------------------------------------------
// Bad files are data.

TEST_F(IniFileTest, BadFilesNeverBreakReadsOrWrites) {
  std::mt19937 random(7);
  // One MiB of random bytes from the fixed seed 7, so the same garbage comes back on every run.
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  const std::vector<std::pair<const char*, std::string>> files = {
      {"binary garbage", garbage},
      {"10 MB line", "[s]\r\nk=" + std::string(10 << 20, 'x')},
      {"10 MB header", '[' + std::string(10 << 20, 's')},
      {"no line ends", std::string(1 << 20, 'a') + "=" + std::string(1000, 'b')},
      {"CR only lines", [] {
         std::string text;
         for (int i = 0; i < 200000; ++i) text += 'k' + std::to_string(i) + "=1\r";
         return "[s]\r" + text;
       }()},
      {"NUL bytes", "[s]\0\r\nk\0=\0v\r\n\0\0\0[t\0]\r\n=\0\r\n"s + std::string(1000, '\0')},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    // Cleared so that each bad file is parsed from scratch, not judged against the entry cached
    // from the one before.
    IniClearCache();
    ScratchDir::Write(file_, text);
    char value[16];
    size_t n = IniGetString(file_, "s", "k", "", value, sizeof value);
    EXPECT_LT(n, sizeof value);
    // However bad the file, the value fits the buffer and ends in a NUL at the returned count.
    EXPECT_EQ(value[n], '\0');
    char list[64];
    n = IniGetString(file_, "s", nullptr, "", list, sizeof list);
    // For a 64-byte list buffer the count may be at most 63.
    EXPECT_LE(n, sizeof list - 2 + 1);
    // The result is not checked; the call only has to return.
    IniReadSection(file_, "s");
    ASSERT_TRUE(IniWriteString(file_, "added", "key", "value"));
    EXPECT_EQ(IniGetString(file_, "added", "key", "", value, sizeof value), 5u);
    std::string after = ScratchDir::Read(file_);
    // The file's old bytes must be an exact prefix of the new file: the write only added its
    // section after them.
    EXPECT_EQ(after.compare(0, text.size(), text), 0) << "the old bytes changed";
  }
  ScratchDir::Write(file_, "[s]\r\nk=" + std::string(10 << 20, 'x'));
  char value[16];
  // The 10 MiB value is cut to 15 bytes, leaving room for the NUL in the 16-byte buffer.
  EXPECT_EQ(IniGetString(file_, "s", "k", "", value, sizeof value), 15u);
}

// ---------------------------------------------------------------------------
// Writers in 4 processes x 4 threads; a reader beside them.

TEST_F(IniFileTest, ConcurrentWritersLoseNothingAndReaderSeesWholeFiles) {
  constexpr int kProcesses = 4, kThreads = 4, kKeysPerThread = 250;
  // 4 x 4 x 250 = 4000 distinct keys, all in section "stats".
  constexpr int kAllKeys = kProcesses * kThreads * kKeysPerThread;
  auto keyName = [](int process, int thread, int i) {
    return 'p' + std::to_string(process) + "t" + std::to_string(thread) + "k" + std::to_string(i);
  };
  // The value follows from the key, so the reader can check any line on its own.
  auto valueOf = [](const std::string& key) { return "value of " + key; };

  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    // Each child process runs four threads that write their own keys into the same file.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<std::thread> threads;
      std::atomic<bool> ok{true};
      for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
          for (int i = 0; i < kKeysPerThread; ++i) {
            std::string key = keyName(process, thread, i);
            // Any failed write marks the whole child as failed, and it exits with status 1.
            if (!IniWriteString(file_, "stats", key.c_str(), valueOf(key).c_str())) ok = false;
          }
        });
      }
      for (auto& t : threads) t.join();
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // The reader: every file it sees is whole (ends in a line end, every line
  // is a header or a complete key with its value), and keys never disappear.
  // It stops when the parent closes the pipe after the writers have ended.
  int done[2];
  // The parent closes the write end once every writer has ended; the reader polls the read end to
  // learn this.
  ASSERT_EQ(::pipe(done), 0);
  pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(done[1]);
    size_t lastCount = 0;
    for (bool last = false; !last;) {
      struct pollfd wait = {done[0], POLLIN, 0};
      // Waits up to 5 ms. Readiness after the write end is closed means the writers are done, so
      // one last look follows.
      last = ::poll(&wait, 1, 5) > 0;  // the writers have ended: one more look
      std::string text = ScratchDir::Read(file_);
      if (text.empty()) continue;  // not created yet
      std::string_view rest(text);
      // A whole file starts with the 9 bytes "[stats]\r\n" and ends in "\r\n"; a half-written file
      // fails here with status 2.
      if (rest.substr(0, 9) != "[stats]\r\n" || rest.substr(rest.size() - 2) != "\r\n") ::_exit(2);
      rest.remove_prefix(9);
      size_t count = 0;
      while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        size_t eq = line.find('=');
        // Every line must hold '=' and the value derived from its key; status 3 means a broken or
        // mismatched line.
        if (eq == std::string_view::npos || line.substr(eq + 1) != valueOf(std::string(line.substr(0, eq)))) ::_exit(3);
        ++count;
        rest.remove_prefix(end + 2);
      }
      // The key count may only grow between looks; status 4 means a key vanished.
      if (count < lastCount) ::_exit(4);
      lastCount = count;
      auto section = IniReadSection(file_, "stats");
      // Reading through the library must also see at least as many keys as the raw bytes showed;
      // status 5 otherwise.
      if (!section || section->size() < lastCount) ::_exit(5);
    }
    ::_exit(lastCount == static_cast<size_t>(kAllKeys) ? 0 : 6);
  }
  ::close(done[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A writer's status of 0 means all of its writes returned true.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;

  // Cleared so the final count comes from a fresh parse of the file.
  IniClearCache();
  auto section = IniReadSection(file_, "stats");
  ASSERT_TRUE(section.has_value());
  // All 4000 keys are distinct, so any lost write shows up as a shorter section.
  ASSERT_EQ(section->size(), static_cast<size_t>(kAllKeys));
  for (const auto& [key, value] : *section) EXPECT_EQ(value, valueOf(key));
  // Only F.INI may remain; any temporary file left by a concurrent rewrite would also be listed
  // here.
  EXPECT_EQ(ScratchDir::List(dir_.path()), std::vector<std::string>{"F.INI"}) << "temporary files left";
}

}  // namespace
}  // namespace tallowmere::platform
