// The writers' lock of a directory (its lock file): who can take it, and that
// removing the lock file never lets two holders in. The cross-thread and
// cross-process exclusion of whole writes, the bounded wait and the swept
// temporary files are shown by ini_file_test, fault_injection_test and
// crash_safety_test.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/last_error.h"
#include "platform/sync.h"
#include "support/scratch_dir.h"

namespace tallowmere::platform {
namespace {

using testing::ScratchDir;

// What an unprivileged user managed to do to a statistics directory.
struct Attempts {
  int lockDirectory = -1;   // 0 when it held an flock of the directory itself
  int lockIniFile = -1;     // 0 when it held an flock of the INI file
  int openLockFile = -1;    // 0 when it opened the lock file for reading, else errno
  int lockLockFile = -1;    // 0 when it opened the lock file for writing and held its flock, else errno
};

// Runs, as `user`, every way of holding a lock on `directory` and its files,
// and keeps what it got until it is killed. Returns its pid; `attempts` is
// what it reported.
pid_t HoldAsUser(const passwd& user, const std::string& directory, Attempts& attempts) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const std::string ini = directory + "/F.INI";
  const std::string lockFile = directory + "/" + std::string(kLockFileName);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    Attempts got;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) ::_exit(2);
    auto tryLock = [](const char* path, int flags) {
      const int fd = ::open(path, flags | O_CLOEXEC);
      if (fd < 0) return errno;
      return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;  // the descriptor stays open: the lock holds
    };
    got.lockDirectory = tryLock(directory.c_str(), O_RDONLY | O_DIRECTORY);
    got.lockIniFile = tryLock(ini.c_str(), O_RDONLY);
    const int reader = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    got.openLockFile = reader >= 0 ? 0 : errno;
    got.lockLockFile = tryLock(lockFile.c_str(), O_RDWR);
    if (::write(report[1], &got, sizeof got) != static_cast<ssize_t>(sizeof got)) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(report[1]);
  if (child > 0 && ::read(report[0], &attempts, sizeof attempts) != static_cast<ssize_t>(sizeof attempts)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(report[0]);
    return -1;
  }
  ::close(report[0]);
  return child;
}

void Stop(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IniClearCache();
    // The lock wait bound of 30 s, scaled to 0.3 s.
    SetPauseScaleForTests([](uint32_t ms) { return ms / 100; });
  }
  void TearDown() override { SetPauseScaleForTests(nullptr); }

  // A directory a local user can reach and read, as a statistics directory is.
  std::string ReadableDirectory(const std::string& name, mode_t mode) {
    EXPECT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const std::string path = dir_ / name;
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  static std::string LockFile(const std::string& directory) { return directory + "/" + std::string(kLockFileName); }

  ScratchDir dir_;
};

// The lock file gets read and write permission for exactly the classes that
// may write its directory, whatever the umask.
TEST_F(LockFileTest, LockFileIsOpenOnlyToThoseWhoMayWriteTheDirectory) {
  struct Case {
    mode_t directory;
    mode_t lockFile;
  };
  struct RestoreUmask {
    mode_t old = ::umask(077);
    ~RestoreUmask() { ::umask(old); }
  } restore;
  for (const Case c : {Case{0755, 0600}, Case{0700, 0600}, Case{0775, 0660}, Case{0730, 0660}, Case{0777, 0666},
                       Case{01777, 0666}, Case{0757, 0606}}) {
    const std::string directory = ReadableDirectory("d" + std::to_string(c.directory), c.directory);
    ASSERT_TRUE(IniWriteString(directory + "/F.INI", "S", "k", "v"));
    struct stat st;
    ASSERT_EQ(::stat(LockFile(directory).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.lockFile) << std::oct << "directory " << c.directory;
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
}

// A user who may read the statistics but not write them (the directories
// are 0755) takes every lock it can get on the directory and its files and
// keeps them: it can neither open nor lock the lock file, and writes,
// directory creation and whole-file replacement go on at once. The owner of
// the directory, when root created the lock file, can take the lock (and
// then holds the writers up, as a writer does).
TEST_F(LockFileTest, UserWhoMayOnlyReadCannotHoldTheWritersUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const passwd* found = ::getpwnam("nobody");
  ASSERT_NE(found, nullptr);
  const passwd nobody = *found;

  const std::string directory = ReadableDirectory("MX1", 0755);
  ASSERT_TRUE(IniWriteString(directory + "/F.INI", "S", "k", "1"));
  Attempts attempts;
  const pid_t reader = HoldAsUser(nobody, directory, attempts);
  ASSERT_GT(reader, 0);
  EXPECT_EQ(attempts.lockDirectory, 0) << "the reader could not even lock the directory: the test shows nothing";
  EXPECT_EQ(attempts.lockIniFile, 0);
  EXPECT_EQ(attempts.openLockFile, EACCES);
  EXPECT_EQ(attempts.lockLockFile, EACCES);
  const auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  EXPECT_TRUE(IniWriteString(directory + "/F.INI", "S", "k", "2")) << "errno " << LastError();
  EXPECT_TRUE(MakeDirectory(directory + "/Reports")) << "errno " << LastError();
  EXPECT_TRUE(ReplaceFileContents(directory + "/report.tsv", "x\n")) << "errno " << LastError();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  Stop(reader);
  char value[8];
  IniGetString(directory + "/F.INI", "S", "k", "", value, sizeof value);
  EXPECT_STREQ(value, "2");

  // A directory that belongs to that user: root creates the lock file for
  // its owner, who may then take it.
  const std::string owned = ReadableDirectory("MX2", 0755);
  ASSERT_EQ(::chown(owned.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
  ASSERT_TRUE(IniWriteString(owned + "/F.INI", "S", "k", "1"));
  struct stat st;
  ASSERT_EQ(::stat(LockFile(owned).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody.pw_uid);
  EXPECT_EQ(st.st_gid, nobody.pw_gid);
  const pid_t writer = HoldAsUser(nobody, owned, attempts);
  ASSERT_GT(writer, 0);
  EXPECT_EQ(attempts.lockLockFile, 0);
  SetLastError(0);
  EXPECT_FALSE(IniWriteString(owned + "/F.INI", "S", "k", "2"));
  EXPECT_EQ(LastError(), ETIMEDOUT);
  Stop(writer);
  EXPECT_TRUE(IniWriteString(owned + "/F.INI", "S", "k", "2"));
}

// Holders come and go in several threads while another thread deletes the
// lock file over and over (as a purge deleting the directory does) and
// another creates subdirectories (whose lock is removed on release): at no
// moment are two holders inside, and everyone keeps getting in.
TEST_F(LockFileTest, RemovingTheLockFileNeverLetsTwoHoldersIn) {
  SetPauseScaleForTests(nullptr);
  const std::string directory = dir_ / "MX1";
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<bool> stop{false};
  std::atomic<long> entries{0};
  auto hold = [&] {
    while (!stop) {
      {
        DirectoryLock lock(directory);
        if (!lock.ok()) continue;
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        inside.fetch_sub(1);
        ++entries;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(hold);
  long removed = 0;
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      if (DeleteFile(LockFile(directory))) ++removed;
      MakeDirectory(directory + "/sub" + std::to_string(i % 20));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_GT(entries, 100);
  EXPECT_GT(removed, 10);
  for (const std::string& name : ScratchDir::List(directory)) {
    EXPECT_EQ(name.rfind(".tallowmere-", 0), std::string::npos) << name;
  }
}

// Locks taken for anything but INI writes leave no lock file behind.
TEST_F(LockFileTest, OnlyIniWritesLeaveTheLockFile) {
  const std::string directory = dir_ / "MX1";
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  ASSERT_TRUE(MakeDirectory(directory + "/Reports"));
  ASSERT_TRUE(ReplaceFileContents(directory + "/report.tsv", "x\n"));
  EXPECT_FALSE(ScratchDir::Exists(LockFile(directory)));
  ASSERT_TRUE(IniWriteString(directory + "/F.INI", "S", "k", "v"));
  EXPECT_TRUE(ScratchDir::Exists(LockFile(directory)));
  // A lock file that is not a plain file is nobody's lock: writes fail.
  ASSERT_TRUE(DeleteFile(LockFile(directory)));
  ASSERT_EQ(::symlink("F.INI", LockFile(directory).c_str()), 0);
  SetLastError(0);
  EXPECT_FALSE(IniWriteString(directory + "/F.INI", "S", "k", "w"));
  EXPECT_EQ(LastError(), ELOOP);
}

}  // namespace
}  // namespace tallowmere::platform
