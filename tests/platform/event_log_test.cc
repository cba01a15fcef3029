// Event log: the JSON-lines file, its escaping, concurrent appends, and the
// messages that reach the syslog socket beside a host's own syslog(3) use.
#include "platform/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace tallowmere::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX suffix in place, so pattern names the created directory
    // afterwards. ASSERT_NE stops SetUp before the variable is set if creation fails.
    char pattern[] = "/tmp/event_log_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/events.jsonl";
    // The final argument 1 overwrites any value inherited from the environment or left by an
    // earlier test, so ReportEvent writes exactly where Lines() reads.
    setenv("TALLOWMERE_EVENTLOG", path_.c_str(), 1);
  }
  void TearDown() override {
    // The variable is cleared before the directory goes, so no later test inherits a path that no
    // longer exists.
    unsetenv("TALLOWMERE_EVENTLOG");
    fs::remove_all(dir_);
  }

  // getline strips each newline, so every element is one entry. A file that was never created
  // fails to open, and the vector comes back empty.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string dir_;
  std::string path_;
};

// Entries append in call order, one line per call. An empty message string stays in the array as
// "" rather than being dropped.
TEST_F(EventLogTest, EntryIsOneJsonLine) {
  ASSERT_TRUE(ReportEvent("Tallowmere", kEventError, 10000, "Tallowmere Database Provider error: 2",
                          "Database failure"));
  ASSERT_TRUE(ReportEvent("Other", kEventInformation, 0x40000001, "", ""));
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["source"], "Tallowmere");
  EXPECT_EQ(first["type"], 1);
  EXPECT_EQ(first["id"], 10000);
  EXPECT_EQ(first["strings"], nlohmann::json::array({"Tallowmere Database Provider error: 2",
                                                     "Database failure"}));
  auto second = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(second["source"], "Other");
  EXPECT_EQ(second["type"], 4);
  EXPECT_EQ(second["id"], 0x40000001u);
  EXPECT_EQ(second["strings"], nlohmann::json::array({"", ""}));
}

TEST_F(EventLogTest, EmptySourceWritesNothing) {
  // An empty source is refused with false before the file is ever created.
  EXPECT_FALSE(ReportEvent("", kEventError, 1, "a", "b"));
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(EventLogTest, NoFileWithoutTheVariable) {
  unsetenv("TALLOWMERE_EVENTLOG");
  // Without the variable the call still reports success but creates no file, so the file sink is
  // optional.
  EXPECT_TRUE(ReportEvent("Tallowmere", kEventWarning, 1, "a", "b"));
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(EventLogTest, UnwritableFileIsIgnored) {
  // The directories in this path do not exist, so the file cannot be opened. ReportEvent still
  // returns true: a failed file write is not passed back to the caller.
  setenv("TALLOWMERE_EVENTLOG", (dir_ + "/no/such/dir/x.jsonl").c_str(), 1);
  EXPECT_TRUE(ReportEvent("Tallowmere", kEventWarning, 1, "a", "b"));
}

// Text in, the string JSON must give back (as UTF-8).
struct EscapeCase {
  std::string text;
  std::string decoded;
};

// Each text goes in as the source and as both strings. The s suffix on the NUL case keeps the
// embedded zero byte, which a plain literal would end the std::string at.
const EscapeCase kEscapes[] = {
    {"plain", "plain"},
    {"quote \" and backslash \\", "quote \" and backslash \\"},
    {"line\nfeed\r\ttab", "line\nfeed\r\ttab"},
    {"nul\0byte"s, "nul\0byte"s},
    {"\x01\x1f\x7f", "\x01\x1f\x7f"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // UTF-8 kept
    {"caf\xE9 \x80 \x9F", "caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8"},  // 1252 bytes converted
    {"\x81\x8D", "\xC2\x81\xC2\x8D"},  // bytes 1252 leaves undefined
    {"\xC3", "\xC3\x83"},              // a cut UTF-8 sequence
    {"\xC0\xAF", "\xC3\x80\xC2\xAF"},  // an overlong one
    {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // an encoded surrogate
    {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
};

TEST_F(EventLogTest, StringsAreEscapedAsJsonRequires) {
  for (const auto& c : kEscapes) {
    // Every case is written first and then checked by index, which relies on one line per call, in
    // call order.
    ASSERT_TRUE(ReportEvent(c.text, kEventWarning, 7, c.text, c.text));
  }
  auto lines = Lines();
  ASSERT_EQ(lines.size(), std::size(kEscapes));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // A byte below 0x20 here would be a control character left unescaped. The cast to unsigned
    // char stops bytes 0x80 and above from comparing as negative.
    for (char ch : lines[i]) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);  // no raw controls
    nlohmann::json entry;
    // nlohmann::json rejects invalid UTF-8 inside strings, so parsing succeeds only if every byte
    // sequence came out as valid UTF-8 and valid JSON.
    ASSERT_NO_THROW(entry = nlohmann::json::parse(lines[i]));
    EXPECT_EQ(entry["source"].get<std::string>(), kEscapes[i].decoded);
    EXPECT_EQ(entry["strings"][0].get<std::string>(), kEscapes[i].decoded);
    EXPECT_EQ(entry["strings"][1].get<std::string>(), kEscapes[i].decoded);
  }
}

// Lines of concurrent threads in several processes never interleave.
TEST_F(EventLogTest, ConcurrentWritersNeverInterleave) {
  // Three processes times four threads times 100 entries gives 1200 lines. Each line carries a
  // filler of several kilobytes, so bytes from two writers mixed into one line would show up.
  constexpr int kProcesses = 3, kThreads = 4, kEntries = 100;
  auto writeMany = [](int process) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([process, t] {
        // Thread t repeats the letter 'a' + t, 3000 + 100 * t times. For example, thread 2 writes
        // 3200 'c's, and the reader rebuilds this from the id alone.
        const std::string filler(3000 + 100 * t, static_cast<char>('a' + t));
        for (int i = 0; i < kEntries; ++i) {
          // The id process * 1000 + t is unique per writer. For example, process 2 thread 3 is
          // 2003, and id % 1000 gives back t = 3.
          ReportEvent("Tallowmere", kEventError, static_cast<uint32_t>(process * 1000 + t),
                      std::to_string(i), filler);
        }
      });
    }
    for (auto& th : threads) th.join();
  };
  std::vector<pid_t> children;
  // The parent is process 0. Children for 1 and 2 are forked before this process starts any
  // thread, so each child begins single-threaded.
  for (int p = 1; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      writeMany(p);
      // _exit skips gtest and atexit teardown in the child, so only the parent reports results and
      // removes the directory.
      _exit(0);
    }
    children.push_back(pid);
  }
  writeMany(0);
  for (pid_t pid : children) {
    int status = 0;
    // A child that crashed or exited nonzero fails here, not only through a short line count.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto lines = Lines();
  // Lost or merged lines change this count.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kProcesses * kThreads * kEntries));
  std::map<uint32_t, int> perWriter;
  for (const auto& line : lines) {
    auto entry = nlohmann::json::parse(line);
    const uint32_t id = entry["id"];
    const std::string filler = entry["strings"][1];
    const int t = static_cast<int>(id % 1000);
    // A line spliced from two writers either fails to parse above or carries a filler of the wrong
    // letter or length.
    EXPECT_EQ(filler, std::string(3000 + 100 * t, static_cast<char>('a' + t)));
    ++perWriter[id];
  }
  // Twelve distinct ids, each with exactly 100 entries.
  EXPECT_EQ(perWriter.size(), static_cast<size_t>(kProcesses * kThreads));
  for (auto& [id, count] : perWriter) EXPECT_EQ(count, kEntries) << id;
}

// Runs `act` in a child process whose /dev is a private tmpfs holding a
// datagram socket at /dev/log, and returns every message that reached that
// socket, in order. Sets `skipped` to the reason when this system gives the
// test no mount namespace (neither as root nor in a user namespace).
std::vector<std::string> CaptureSyslog(const std::function<void()>& act, std::string& skipped) {
  // The pipe carries results from child to parent. It holds either a plain-text skip reason or a
  // stream of length-prefixed messages.
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    // A failed pipe write ends the child with status 3, which the parent's check for 0 then
    // reports.
    auto give = [&](const std::string& text) {
      if (write(channel[1], text.data(), text.size()) < 0) _exit(3);
    };
    // The ids are read before any new user namespace exists. Inside one whose maps are not yet
    // written, getuid no longer reports the outer id.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // A plain mount namespace needs privilege, so this first attempt only succeeds when run as
    // root.
    if (unshare(CLONE_NEWNS) != 0) {
      // Unprivileged: a user namespace in which this user is root.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        give("unshare: " + std::string(strerror(errno)));
        // Exit status 77 tells the parent to skip, and the text already sent becomes the reason.
        _exit(77);
      }
      auto writeFile = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY);
        const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return ok;
      };
      // The result of this write is ignored; only the two map writes that follow are checked.
      writeFile("/proc/self/setgroups", "deny");
      // Maps uid 0 inside to the caller's own id outside, one id wide. For a caller with uid 1000
      // the map reads "0 1000 1".
      if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        give("user namespace id maps refused");
        _exit(77);
      }
    }
    // Nothing below may reach the machine's own mounts: make every mount of
    // this namespace private first, and stop if that fails.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
      // strerror(errno) describes whichever of the two mounts failed.
      give("mount: " + std::string(strerror(errno)));
      _exit(77);
    }
    // A datagram socket delivers each syslog message as one recv, whole and separate from the
    // next.
    const int server = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/dev/log");
    // Status 2 marks a failed socket or bind; the parent's check for 0 then fails.
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    // act runs after /dev/log is bound, so its syslog and ReportEvent calls reach this socket
    // rather than the host's.
    act();
    char buffer[65536];
    // MSG_DONTWAIT drains only what is already queued and ends on the first error, such as EAGAIN,
    // instead of blocking.
    for (ssize_t n; (n = recv(server, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
      const std::string message(buffer, static_cast<size_t>(n));
      const uint32_t length = static_cast<uint32_t>(message.size());
      // A pipe keeps no message boundaries, so each message is framed by a 4-byte native-endian
      // length. For example, a 12-byte message becomes 16 bytes.
      give(std::string(reinterpret_cast<const char*>(&length), sizeof length) + message);
    }
    _exit(0);
  }
  // Closing this write end lets read reach end-of-file once the child's copy closes at exit.
  close(channel[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal fails here; its exit status would be meaningless.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    skipped = received;
    return {};
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> messages;
  // Each step reads a 4-byte length at at, takes that many bytes after it, and advances by 4 +
  // length. A trailing piece shorter than 4 bytes is ignored.
  for (size_t at = 0; at + 4 <= received.size();) {
    uint32_t length;
    memcpy(&length, received.data() + at, sizeof length);
    messages.push_back(received.substr(at + 4, length));
    at += 4 + length;
  }
  return messages;
}

// The pieces of one message as Parse splits them. A priority of -1 marks a message not in the
// expected form.
struct SyslogMessage {
  int priority = -1;
  std::string tag;
  long pid = -1;
  std::string text;
};

// "<PRI>Mmm dd hh:mm:ss TAG[PID]: TEXT", as syslog(3) sends it; priority
// -1 when the message has another form.
SyslogMessage Parse(const std::string& message) {
  SyslogMessage parsed;
  // month and clock hold 3 and 8 characters plus NUL, matching the scan widths %3[ and %8[.
  int priority = -1, consumed = 0;
  char month[4] = {}, clock[9] = {};
  unsigned day = 0;
  // %n does not count toward the return value of 4, and consumed stays 0 if scanning never reached
  // it. For example, "<13>Mar  5 01:02:03 t[42]: hi" gives priority 13, tag "t", pid 42 and text
  // "hi".
  if (std::sscanf(message.c_str(), "<%d>%3[A-Za-z] %2u %8[0-9:] %n", &priority, month, &day, clock, &consumed) != 4 ||
      consumed == 0 || std::strlen(month) != 3 || std::strlen(clock) != 8 || day < 1 || day > 31) {
    return parsed;
  }
  const std::string rest = message.substr(static_cast<size_t>(consumed));
  // The split uses the first '[' and the first "]: ". The expected tags below show the source's
  // spaces, colon and brackets turned into underscores, which keeps this split intact.
  const size_t open = rest.find('['), close = rest.find("]: ");
  if (open == std::string::npos || close == std::string::npos || close < open) return parsed;
  parsed.priority = priority;
  parsed.tag = rest.substr(0, open);
  // std::stol throws if the text between the brackets is not a number; the exception then fails
  // the test.
  parsed.pid = std::stol(rest.substr(open + 1, close - open - 1));
  parsed.text = rest.substr(close + 3);
  return parsed;
}

// A host that opened syslog under its own ident, options and facility keeps
// all three after a library's event-log entries, and each entry crosses the
// socket with the source as tag, facility mail and the type's severity.
TEST(EventLogSyslogTest, HostSyslogIdentitySurvivesAnEntry) {
  std::string skipped;
  const auto messages = CaptureSyslog(
      [] {
        // The host opens syslog with its own ident, LOG_PID and LOG_LOCAL3 before any entry. The
        // final "after" message checks that these settings survive ReportEvent.
        openlog("mailhost", LOG_PID, LOG_LOCAL3);
        syslog(LOG_NOTICE, "before");
        ReportEvent("Tallowmere", kEventError, 10000, "Tallowmere Database Provider error: 2", "line\none");
        ReportEvent("Two words:x[1]", kEventWarning, 7, "a", "b");
        ReportEvent("Tallowmere", kEventInformation, 0x40000001, "", "");
        syslog(LOG_NOTICE, "after");
        closelog();
      },
      skipped);
  // Without a private /dev, nothing can be observed safely, so the test is skipped rather than
  // failed.
  if (!skipped.empty()) GTEST_SKIP() << "no private mount namespace here: " << skipped;
  ASSERT_EQ(messages.size(), 5u);
  std::vector<SyslogMessage> parsed;
  for (const auto& message : messages) {
    parsed.push_back(Parse(message));
    EXPECT_GE(parsed.back().priority, 0) << "not in syslog form: " << message;
  }
  // Every message must carry the same pid, taken from the first one.
  const long pid = parsed[0].pid;
  constexpr int kHost = LOG_LOCAL3 | LOG_NOTICE;
  // The newline in "line\none" crosses as a backslash and n. The id is printed in decimal, so
  // 0x40000001 appears as 1073741825, and empty strings leave ": : ".
  const struct {
    int priority;
    const char* tag;
    std::string text;
  } expected[] = {
      {kHost, "mailhost", "before"},
      {LOG_MAIL | LOG_ERR, "Tallowmere", "event 10000: Tallowmere Database Provider error: 2: line\\none"},
      {LOG_MAIL | LOG_WARNING, "Two_words_x_1_", "event 7: a: b"},
      {LOG_MAIL | LOG_INFO, "Tallowmere", "event 1073741825: : "},
      {kHost, "mailhost", "after"},
  };
  for (size_t i = 0; i < parsed.size(); ++i) {
    SCOPED_TRACE(messages[i]);
    EXPECT_EQ(parsed[i].priority, expected[i].priority);
    EXPECT_EQ(parsed[i].tag, expected[i].tag);
    EXPECT_EQ(parsed[i].pid, pid);
    EXPECT_EQ(parsed[i].text, expected[i].text);
  }
}

}  // namespace
}  // namespace tallowmere::platform
