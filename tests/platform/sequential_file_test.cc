/*
 * Tests that SequentialFile reads only what a file held at open time and opens only regular files
 * or links to them. On a failed open, the test checks that LastError holds the expected errno.
 * ReadAll drains a file through a five-byte buffer, so every read that matters crosses a chunk
 * boundary.
 */
#include "platform/sequential_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "support/scratch_dir.h"
#include "support/non_regular_files.h"

namespace tallowmere::platform {
namespace {

using testing::ScratchDir;

std::string ReadAll(SequentialFile& file) {
  std::string text;
  char buffer[5];
  // The 14-byte log comes back in reads of 5, 5 and 4 bytes. The next read returns 0 and ends the
  // loop, and a -1 would end it as well.
  for (long n; (n = file.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(SequentialFileTest, ReadsWhatTheFileHeldWhenOpened) {
  ScratchDir dir;
  ScratchDir::Write(dir / "Log.txt", "line 1\nline 2\n");
  SequentialFile file;
  ASSERT_TRUE(file.Open(dir / "LOG.TXT"));  // found in any letter case
  EXPECT_EQ(file.size(), 14u);
  // What is appended after the open is not read: a log that keeps growing
  // cannot keep its reader busy.
  std::ofstream(dir / "Log.txt", std::ios::app) << "line 3\n";
  EXPECT_EQ(ReadAll(file), "line 1\nline 2\n");
  // At end of file, Read returns 0 without touching the buffer, so a null one is accepted.
  EXPECT_EQ(file.Read(nullptr, 10), 0);
  file.Close();
  // Once closed, Read returns -1 instead of 0, so a caller can tell a closed file from an
  // exhausted one.
  EXPECT_EQ(file.Read(nullptr, 10), -1);
}

TEST(SequentialFileTest, OnlyRegularFilesOpen) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& path)> make;
    int error;  // 0: opens
  };
  // The "missing" case creates nothing, so the open meets an absent path and must report ENOENT.
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) { return true; }, ENOENT},
      {"directory", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }, EISDIR},
      {"FIFO without a writer", testing::MakeFifo, EINVAL},
      {"link to /dev/zero", testing::MakeDeviceLink, EINVAL},
      {"socket", testing::MakeSocket, EINVAL},
      {"link to a regular file",
       [](const std::string& path) {
         ScratchDir::Write(path + ".target", "x");
         return symlink((path + ".target").c_str(), path.c_str()) == 0;
       },
       0},
  };
  alarm(60);  // an open that blocks ends the test run instead of hanging it
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "entry";
    ASSERT_TRUE(c.make(path)) << c.name;
    SequentialFile file;
    SetLastError(0);
    // Open's result must be true exactly when the case expects no error. The errno is checked only
    // for the failing cases.
    EXPECT_EQ(file.Open(path), c.error == 0) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(LastError(), c.error) << c.name;
    }
  }
  alarm(0);
}

}  // namespace
}  // namespace tallowmere::platform
