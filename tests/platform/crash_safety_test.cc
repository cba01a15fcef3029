// Crash safety of INI writes: a child process writes statistics-like values
// into a few files without pause and is killed with SIGKILL at a random
// moment, many times over. After every kill each file is either absent (never
// written yet) or complete: not empty, every line whole, every value exactly
// one that was written. The lock of a killed writer is released with it, so
// the next writer proceeds. Bounded: at most kRounds kills or kBudget seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "support/scratch_dir.h"

namespace tallowmere::platform {
namespace {

using testing::ScratchDir;

constexpr int kRounds = 150;
constexpr auto kBudget = std::chrono::seconds(20);

// Value i carries its own length and number, so that any cut or mix shows.
std::string ValueFor(unsigned i) {
  unsigned length = (i * 37) % 400;
  return std::to_string(i) + "|" + std::string(length, static_cast<char>('a' + i % 26)) + "|" +
         std::to_string(length);
}

bool ValueIsWhole(std::string_view value) {
  size_t bar = value.find('|'), last = value.rfind('|');
  if (bar == std::string_view::npos || last == bar) return false;
  unsigned i = static_cast<unsigned>(std::stoul(std::string(value.substr(0, bar))));
  return value == ValueFor(i);
}

[[noreturn]] void WriteForever(const std::vector<std::string>& files, unsigned seed) {
  for (unsigned i = seed;; ++i) {
    const std::string& file = files[i % files.size()];
    std::string section = 'S' + std::to_string(i % 4);
    if (i % 5 == 0) {
      std::vector<IniEdit> edits;
      for (unsigned k = 0; k < 20; ++k) edits.push_back({'k' + std::to_string((i + k) % 60), ValueFor(i + k)});
      IniWriteStrings(file, section, edits);
    } else {
      std::string key = 'k' + std::to_string(i % 60);
      IniWriteString(file, section.c_str(), key.c_str(), ValueFor(i).c_str());
    }
  }
}

// Every line is a header "[Sn]" or "kn=<whole value>", each ended by CR LF.
void ExpectWholeFile(const std::string& path) {
  if (!ScratchDir::Exists(path)) return;
  std::string text = ScratchDir::Read(path);
  ASSERT_FALSE(text.empty()) << path << " is empty";
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << path << " ends inside a line";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']') continue;
    size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << path << ": torn line " << line;
    EXPECT_EQ(line[0], 'k') << path << ": " << line;
    EXPECT_TRUE(ValueIsWhole(line.substr(eq + 1))) << path << ": torn value " << line;
  }
}

TEST(CrashSafetyTest, KilledWriterNeverLeavesATornOrEmptyFile) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Sub"));
  std::vector<std::string> files{dir / "A.INI", dir / "B.INI", dir / "Sub/C.INI"};
  // Hidden temporary files in the files' directories.
  auto Leftovers = [&] {
    std::vector<std::string> found;
    for (const std::string& directory : {dir.path(), dir / "Sub"}) {
      for (const std::string& name : ScratchDir::List(directory)) {
        if (name.rfind(".tallowmere-", 0) == 0) found.push_back(directory + "/" + name);
      }
    }
    return found;
  };
  std::set<std::string> insideWrite;
  std::mt19937 random(12345);
  auto start = std::chrono::steady_clock::now();
  int rounds = 0;
  for (; rounds < kRounds && std::chrono::steady_clock::now() - start < kBudget; ++rounds) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteForever(files, static_cast<unsigned>(rounds) * 7919u);
    ::usleep(1000 + random() % 20000);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    IniClearCache();
    for (const std::string& file : files) {
      ExpectWholeFile(file);
      if (::testing::Test::HasFailure()) return;
    }
    // A writer killed between creating its temporary file and renaming it
    // leaves that hidden file behind (never an .INI name); how often shows
    // that kills did land inside writes. The next writer removes it.
    for (const std::string& leftover : Leftovers()) insideWrite.insert(leftover);
  }
  EXPECT_GE(rounds, 20) << "too few kills in the time budget to mean anything";
  std::printf("%d writers killed, %zu inside a write\n", rounds, insideWrite.size());
  // A killed writer's lock went with it: this process can still write, and
  // its first write into each directory removes what killed writers left
  // (one more planted in each, so that there is something to remove).
  ScratchDir::Write(dir / ".tallowmere-1-0.tmp", "[S0]\r\nk0=");
  ScratchDir::Write(dir / "Sub/.tallowmere-1-0.tmp", "");
  for (const std::string& file : files) {
    EXPECT_TRUE(ScratchDir::Exists(file)) << "never written: " << file;
    EXPECT_TRUE(IniWriteString(file, "S0", "k0", ValueFor(0).c_str()));
    ExpectWholeFile(file);
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tallowmere::platform
