// The Win32 platform layer against the real Windows services (under Wine in
// scripts/test.sh --windows): registry values set with RegSetValueExA and
// read through the common readers; INI files exchanged with the system's own
// profile functions in both directions; the writers' lock held by another
// process; a writer killed with TerminateProcess in the middle of writes;
// a pause that dispatches posted window messages.
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/event_log_write.h"
#include "common/registry_read.h"
#include "common/wait.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/sync.h"
#include "platform/win32/replace_file.h"
#include "tests/windows/private_hklm.h"
#include "tests/windows/win32_test_util.h"

namespace tallowmere {
// The event log strings expected in the event log test below begin with this text.
const char* const kLibraryDescription = "Tallowmere Provider Library";
}

namespace tallowmere::testing {
namespace {

// ---------------------------------------------------------------------------
// Child processes: this executable started again with TALLOWMERE_TEST_CHILD
// set does one job and ends before any test runs.

int HoldLock(const std::string& directory) {
  // When the lock fails, the child exits with 2, which the parent sees through ChildProcess::Wait.
  platform::win32::WritersLock lock(directory);
  if (!lock.ok()) return 2;
  // The parent waits for this file, which tells it that the lock is now held.
  WriteWholeFile(directory + "\\held.flag", "x");
  // Polls every 10 ms for release.flag, at most 2000 times (about 20 s), then returns either way,
  // which releases the lock.
  for (int i = 0; i < 2000 && ::GetFileAttributesA((directory + "\\release.flag").c_str()) == INVALID_FILE_ATTRIBUTES;
       ++i) {
    ::Sleep(10);
  }
  return 0;
}

// Rewrites one file for ever, each generation with every key set to it.
int WriteForever(const std::string& path) {
  // Ends only when killed or when a write fails (exit 3); 400 keys with values of over 200
  // characters each make every rewrite large, so kills often land in the middle of one.
  for (int generation = 1;; ++generation) {
    std::vector<platform::IniEdit> edits;
    for (int key = 0; key < 400; ++key) {
      edits.push_back({"key" + std::to_string(key), "generation " + std::to_string(generation) + std::string(200, 'x')});
    }
    if (!platform::IniWriteStrings(path, "S", edits)) return 3;
  }
}

// Runs during static initialization, before any test. With TALLOWMERE_TEST_CHILD set to e.g.
// "hold-lock C:\dir", the verb is hold-lock and the argument is everything after the first blank.
// ExitProcess then ends the child with the job's result, or 9 for an unknown verb.
const int gChildResult = [] {
  char job[1024];
  const DWORD length = ::GetEnvironmentVariableA("TALLOWMERE_TEST_CHILD", job, sizeof job);
  // When the variable is unset, empty or too long for the buffer, this is not a child, so the
  // tests run normally.
  if (length == 0 || length >= sizeof job) return 0;
  const std::string text(job, length);
  const size_t blank = text.find(' ');
  const std::string verb = text.substr(0, blank), argument = blank == std::string::npos ? "" : text.substr(blank + 1);
  ::ExitProcess(verb == "hold-lock" ? HoldLock(argument) : verb == "write-forever" ? WriteForever(argument) : 9);
}();

// ---------------------------------------------------------------------------

struct DwordCase {
  // result is what ReadRegistryDword should return, and value is what it should leave in its
  // output; 77 is the value set before each read, so it means untouched.
  DWORD type;
  std::string bytes;
  int result;
  uint32_t value;
};

TEST(Win32RegistryTest, ValuesSetWithRegSetValueExReadThroughTheCommonReaders) {
  PrivateHklm hklm;
  const std::string key = "SOFTWARE\\Tallowmere\\Test";
  // DWORD reads take at most 4 raw bytes whatever the type; a shorter value
  // fills the low bytes; a longer one is "more data" and fails.
  const std::vector<DwordCase> cases = {
      {REG_DWORD, std::string("\x2a\x00\x00\x00", 4), 1, 42},
      {REG_BINARY, std::string("\x01", 1), 1, 1},
      {REG_BINARY, std::string("\x01\x02", 2), 1, 0x0201},
      {REG_BINARY, std::string("\x01\x02\x03", 3), 1, 0x030201},
      {REG_BINARY, std::string("\x01\x02\x03\x04", 4), 1, 0x04030201},
      {REG_BINARY, std::string("\x01\x02\x03\x04\x05", 5), 0, 77},
      {REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0, 77},
      {REG_SZ, std::string("7\0", 2), 1, 0x37},
  };
  // Each case gets its own value name, v0 to v7, under the same key; the REG_SZ case reads the
  // bytes '7' (0x37) and NUL as a little-endian number, giving 0x37.
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "v" + std::to_string(i);
    ASSERT_TRUE(hklm.Raw(key, name, cases[i].type, cases[i].bytes));
    uint32_t value = 77;
    EXPECT_EQ(ReadRegistryDword(key.c_str(), name.c_str(), &value), cases[i].result) << "case " << i;
    EXPECT_EQ(value, cases[i].value) << "case " << i;
  }
  uint32_t untouched = 5;
  // A missing value and a missing key both return 0 and leave the output at 5.
  EXPECT_EQ(ReadRegistryDword(key.c_str(), "missing", &untouched), 0);
  EXPECT_EQ(ReadRegistryDword("SOFTWARE\\Tallowmere\\Nowhere", "v0", &untouched), 0);
  EXPECT_EQ(untouched, 5u);

  ASSERT_TRUE(hklm.Text(key, "Text", "abcd"));
  // Starting from junk shows that a read that does not fit empties the buffer.
  char text[8] = "junk";
  EXPECT_EQ(ReadRegistryString(key.c_str(), "Text", text, 5), 1);  // exactly size - 1 characters
  EXPECT_STREQ(text, "abcd");
  EXPECT_EQ(ReadRegistryString(key.c_str(), "Text", text, 4), 0);  // one more than fits
  EXPECT_STREQ(text, "");
  EXPECT_EQ(ReadRegistryString(key.c_str(), "missing", text, sizeof text), 0);
  // A Wow6432Node part of a text read's key path is read from the plain key.
  EXPECT_EQ(ReadRegistryString("SOFTWARE\\WOW6432NODE\\Tallowmere\\Test", "Text", text, sizeof text), 1);
  EXPECT_STREQ(text, "abcd");
}

// ---------------------------------------------------------------------------

class Win32IniTest : public ::testing::Test {
 protected:
  // Clears the reader's cache and any pause scale left by an earlier test, so each test reads its
  // files afresh and waits the full length.
  void SetUp() override {
    platform::IniClearCache();
    platform::SetPauseScaleForTests(nullptr);
  }
  void TearDown() override { platform::SetPauseScaleForTests(nullptr); }
  ScratchDirectory dir_;
};

struct Entry {
  const char* section;
  const char* key;
  const char* value;
};

// Covers a key written twice, an empty value that is later removed, a blank in a section name, a
// semicolon in a key and in a value, and leading and trailing blanks.
const std::vector<Entry> kEntries = {
    {"SMTP", "Messages", "42"},
    {"SMTP", "Bytes", "281780.000000"},
    {"SMTP", "user0@example.com", "18.000000,281780.000000,3.000000"},
    {"Flags", "State", "[COMPLETE]"},
    {"Flags", "Empty", ""},
    {"SMTP", "Messages", "43"},  // replaces the first value
    {"Other Section", "semi;colon", "a;b"},
    {"Flags", "Spaced", "  blanks kept  "},
};

std::string ReadWithSystem(const std::string& path, const char* section, const char* key) {
  char buffer[4096];
  // The count excludes the final NUL; with a null key the buffer holds each key name followed by a
  // NUL, and the count keeps those inner NULs in the string.
  const DWORD n = ::GetPrivateProfileStringA(section, key, "<default>", buffer, sizeof buffer, path.c_str());
  return std::string(buffer, n);
}

std::string ReadWithOurs(const std::string& path, const char* section, const char* key) {
  char buffer[4096];
  const size_t n = platform::IniGetString(path, section, key, "<default>", buffer, sizeof buffer);
  return std::string(buffer, n);
}

TEST_F(Win32IniTest, OurFilesReadTheSameThroughGetPrivateProfileString) {
  const std::string path = dir_.path() + "\\ours.INI";
  for (const Entry& e : kEntries) ASSERT_TRUE(platform::IniWriteString(path, e.section, e.key, e.value)) << e.key;
  // Removing Flags/Empty makes both readers fall back to <default> for it.
  ASSERT_TRUE(platform::IniWriteString(path, "Flags", "Empty", nullptr));  // removal
  for (const Entry& e : kEntries) {
    EXPECT_EQ(ReadWithSystem(path, e.section, e.key), ReadWithOurs(path, e.section, e.key)) << e.key;
  }
  EXPECT_EQ(ReadWithSystem(path, "Flags", "Empty"), "<default>");
  EXPECT_EQ(ReadWithSystem(path, "SMTP", "Messages"), "43");
  EXPECT_EQ(ReadWithSystem(path, "Flags", "Spaced"), "  blanks kept  ");
  // The key lists of each section, NUL-separated.
  for (const char* section : {"SMTP", "Flags", "Other Section"}) {
    EXPECT_EQ(ReadWithSystem(path, section, nullptr), ReadWithOurs(path, section, nullptr)) << section;
  }
}

TEST_F(Win32IniTest, SystemWrittenFilesReadTheSameThroughOurs) {
  const std::string path = dir_.path() + "\\system.INI";
  for (const Entry& e : kEntries) {
    // Only the Spaced entry starts with a blank.
    if (*e.value == ' ') continue;  // the system writes blanks it cannot read back
    ASSERT_TRUE(::WritePrivateProfileStringA(e.section, e.key, e.value, path.c_str())) << e.key;
  }
  ASSERT_TRUE(::WritePrivateProfileStringA("Flags", "Empty", nullptr, path.c_str()));
  ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // flush the system's cache
  for (const Entry& e : kEntries) {
    EXPECT_EQ(ReadWithOurs(path, e.section, e.key), ReadWithSystem(path, e.section, e.key)) << e.key;
  }
  for (const char* section : {"SMTP", "Flags", "Other Section"}) {
    EXPECT_EQ(ReadWithOurs(path, section, nullptr), ReadWithSystem(path, section, nullptr)) << section;
  }
  // Our write into the system's file changes only its own line.
  ASSERT_TRUE(platform::IniWriteString(path, "SMTP", "Bytes", "1"));
  EXPECT_EQ(ReadWithSystem(path, "SMTP", "Bytes"), "1");
  EXPECT_EQ(ReadWithSystem(path, "SMTP", "user0@example.com"), "18.000000,281780.000000,3.000000");
}

TEST_F(Win32IniTest, ReadOnlyFilesAreRefusedAsWindowsRefusesThem) {
  const std::string path = dir_.path() + "\\ro.INI";
  ASSERT_TRUE(platform::IniWriteString(path, "S", "k", "1"));
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Expects the same refusal as Windows gives: false with ERROR_ACCESS_DENIED, and the value left
  // at 1.
  EXPECT_FALSE(platform::IniWriteString(path, "S", "k", "2"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(platform::DeleteFile(path));
  EXPECT_EQ(ReadWithOurs(path, "S", "k"), "1");
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32IniTest, WritersWaitForTheLockHeldByAnotherProcess) {
  const std::string path = dir_.path() + "\\locked.INI";
  // The child takes the writers' lock on the scratch directory and signals with held.flag.
  ChildProcess holder("hold-lock " + dir_.path());
  ASSERT_TRUE(WaitForFile(dir_.path() + "\\held.flag", 20000));
  // The lambda returns 300 for every requested length.
  platform::SetPauseScaleForTests([](uint32_t) { return 300u; });  // the 30 s wait, shortened
  EXPECT_FALSE(platform::IniWriteString(path, "S", "k", "v"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // nothing written
  WriteWholeFile(dir_.path() + "\\release.flag", "x");
  // Exit code 0 means the child obtained the lock and ended normally.
  EXPECT_EQ(holder.Wait(20000), 0u);
  EXPECT_TRUE(platform::IniWriteString(path, "S", "k", "v"));
  EXPECT_EQ(ReadWithSystem(path, "S", "k"), "v");
}

TEST_F(Win32IniTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::string path = dir_.path() + "\\killed.INI";
  // Sleeps of 40, 63, and so on up to 293 ms spread the moment of the kill over the twelve rounds.
  for (int round = 0; round < 12; ++round) {
    ChildProcess writer("write-forever " + path);
    ::Sleep(40 + 23 * round);
    writer.Kill();
    // Clearing the cache makes the read see the file as the kill left it.
    platform::IniClearCache();
    auto values = platform::IniReadSection(path, "S");
    if (!values) {
      // Killed before its first replacement: no file yet, never a partial one.
      EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "round " << round;
      continue;
    }
    ASSERT_EQ(values->size(), 400u) << "round " << round;
    // All 400 values equal to the first means the file holds a single generation, never a mix of
    // old and new lines.
    for (const auto& [key, value] : *values) EXPECT_EQ(value, values->front().second) << key;
  }
  // This process's first write into the directory removes the temporary
  // files that the killed writers left.
  ASSERT_TRUE(platform::IniWriteString(dir_.path() + "\\other.INI", "S", "k", "v"));
  // The pattern matches the temporary files that writers leave in the directory.
  EXPECT_EQ(CountFiles(dir_.path() + "\\.tallowmere-*.tmp"), 0);
}

// ---------------------------------------------------------------------------

TEST(Win32EventLogTest, EntriesGoToTheEventLogAndTheirJsonCopyKeepingTheLastError) {
  // TALLOWMERE_EVENTLOG names a file that receives one JSON line per entry, which the final
  // expectation compares whole.
  ScratchDirectory dir;
  const std::string copy = dir.path() + "\\events.jsonl";
  const std::string setting = "TALLOWMERE_EVENTLOG=" + copy;
  ASSERT_EQ(_putenv(setting.c_str()), 0);
  ::SetLastError(1234);
  // The empty source appears as Tallowmere in the copy, and the id 0x40000001 appears as
  // 1073741825.
  WriteEventLog(4, "", nullptr, 0x40000001, "Call to DeleteFile failed for C:\\x.INI");
  // The writer leaves the caller's last error unchanged, and also reports that error in the first
  // string.
  EXPECT_EQ(::GetLastError(), 1234u);
  ::SetLastError(5);
  WriteEventLog(1, "Other Source", nullptr, 10000, "second");
  // Emptying the setting keeps later entries out of the copy.
  _putenv("TALLOWMERE_EVENTLOG=");
  // The backslash of C:\x.INI is escaped once in JSON, hence four backslashes in the C++ literal.
  EXPECT_EQ(ReadWholeFile(copy),
            "{\"source\":\"Tallowmere\",\"type\":4,\"id\":1073741825,\"strings\":[\"Tallowmere Provider Library error: "
            "1234\",\"Call to DeleteFile failed for C:\\\\x.INI\"]}\n"
            "{\"source\":\"Other Source\",\"type\":1,\"id\":10000,\"strings\":[\"Tallowmere Provider Library error: "
            "5\",\"second\"]}\n");
}

// ---------------------------------------------------------------------------

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) {
    // GWLP_USERDATA holds the counter's address, which is stored after the window is made.
    ++*reinterpret_cast<int*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    return 0;
  }
  return ::DefWindowProcA(window, message, w, l);
}

TEST(Win32WaitTest, APauseDispatchesPostedMessagesAndKeepsItsLength) {
  WNDCLASSA type = {};
  type.lpfnWndProc = CountingWindow;
  type.hInstance = ::GetModuleHandleA(nullptr);
  type.lpszClassName = "TallowmereWaitTest";
  ::RegisterClassA(&type);
  // HWND_MESSAGE makes a message-only window, which receives posted messages but is never shown.
  HWND window = ::CreateWindowExA(0, type.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  type.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  int dispatched = 0;
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&dispatched));
  ASSERT_TRUE(::PostMessageA(window, WM_APP, 0, 0));
  ASSERT_TRUE(::PostMessageA(window, WM_APP, 0, 0));

  // The event is never set, so MessageWait lasts its full 400 ms, and both posted messages must be
  // dispatched during it.
  std::unique_ptr<platform::Event> never = platform::CreateEvent();
  const ULONGLONG start = ::GetTickCount64();
  MessageWait(never.get(), 400);
  const ULONGLONG elapsed = ::GetTickCount64() - start;
  EXPECT_EQ(dispatched, 2);
  // 390 rather than 400 allows for the resolution of GetTickCount64, and 3000 bounds a pause that
  // runs long.
  EXPECT_GE(elapsed, 390u);
  EXPECT_LT(elapsed, 3000u);
  ::DestroyWindow(window);
}

TEST(Win32WaitTest, AnUnnamedMutexAbandonedByItsThreadIsReportedSo) {
  // A null name gives an unnamed mutex.
  MutexHandle lock = OpenOrCreateMutex(nullptr);
  ASSERT_TRUE(lock);
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        // The thread ends without releasing the mutex it obtained, which abandons it.
        return static_cast<DWORD>(WaitForMutex(*static_cast<MutexHandle*>(argument), 1000));  // ends holding it
      },
      &lock, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  DWORD first = 0;
  ::GetExitCodeThread(thread, &first);
  ::CloseHandle(thread);
  EXPECT_EQ(first, static_cast<DWORD>(kWaitObtained));
  // This wait obtains the abandoned mutex and reports kWaitAbandoned, so this thread holds it for
  // the release that follows.
  EXPECT_EQ(WaitForMutex(lock, 1000), kWaitAbandoned);
  ReleaseMutex(lock);
}

}  // namespace
}  // namespace tallowmere::testing
