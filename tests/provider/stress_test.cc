// Many threads at once in each connection mode, and recovery after the
// database server is killed and started again.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <tuple>

#include "provider/frame.h"
#include "provider/sql_text.h"
#include "provider_test_env.h"

namespace tallowmere::provider::test {
namespace {

// Address and Mailbox are quoted by QuoteText, and Postoffice is fixed to 'po'.
std::string InsertMember(const std::string& address, const std::string& mailbox) {
  return "INSERT INTO LIST_MEMBER (Address,Postoffice,Mailbox) VALUES (" + QuoteText(address) + ",'po'," +
         QuoteText(mailbox) + ");";
}

// Builds the same one-row read by address as the frame tests, with the row-limit pieces from
// Settings().
std::string SelectMember(const std::string& address) {
  std::string match;
  AddTextCondition(match, "Address", address);
  return Settings().RowLimitHead + " ID,Address,Postoffice,Mailbox FROM LIST_MEMBER WHERE (" + match + ") " +
         Settings().RowLimitTail + ";";
}

class ConcurrencyTest : public ::testing::TestWithParam<std::tuple<Engine, int32_t>> {};

// Eight threads share one loaded provider. Each runs 100 rounds (500 operations, 5 per round):
// insert, read, update, delete, then read after delete, all on its own addresses. So threads never
// share a row, and the table must end empty.
TEST_P(ConcurrencyTest, EightThreadsFiveHundredOperationsEach) {
  TALLOWMERE_REQUIRE_SERVICES();
  ScratchDatabase database(std::get<0>(GetParam()));
  LoadedProvider provider(database.providerName(), database.connectionString(), std::get<1>(GetParam()));
  constexpr int kThreads = 8;
  constexpr int kOperations = 500;
  std::atomic<int> wrong{0};
  std::vector<std::string> firstWrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every failure increments `wrong`. A thread keeps only its first failure text, and only
      // while fewer than 20 failures have been counted, so firstWrong[t] is written by thread t
      // alone.
      auto check = [&](bool ok, const std::string& what) {
        if (!ok && wrong++ < 20 && firstWrong[t].empty()) firstWrong[t] = what;
      };
      for (int i = 0; i < kOperations / 5; ++i) {
        // Addresses such as t3n42@x are unique per thread and round, so no insert meets another
        // thread's row.
        const std::string address = 't' + std::to_string(t) + "n" + std::to_string(i) + "@x";
        check(RunCommand(InsertMember(address, "m")) == FrameExit::kSuccess, "insert " + address);
        MemberRecord record;
        std::memset(&record, 0, sizeof record);
        check(RunSingleRowRead(SelectMember(address), MemberTarget(record)) == FrameExit::kSuccess &&
                  std::string(record.Address) == address && std::string(record.Mailbox) == "m",
              "read " + address);
        check(RunCommand("UPDATE LIST_MEMBER SET Mailbox='u' WHERE (Address = '" + address + "');") ==
                  FrameExit::kSuccess,
              "update " + address);
        check(RunCommand("DELETE FROM LIST_MEMBER WHERE (Address = '" + address + "');") == FrameExit::kSuccess,
              "delete " + address);
        // record still holds the earlier row here, so only the exit code is checked after the
        // delete.
        check(RunSingleRowRead(SelectMember(address), MemberTarget(record)) == FrameExit::kNoRow,
              "read deleted " + address);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::string first;
  for (const std::string& w : firstWrong) first += w.empty() ? "" : w + "; ";
  // The log dump is cut to 4000 characters to keep the failure message short.
  EXPECT_EQ(wrong.load(), 0) << first << "\n" << LogCapture::Dump().substr(0, 4000);
  EXPECT_EQ(tallowmere::testing::OdbcQuery(database.connectionString(), "SELECT COUNT(*) FROM LIST_MEMBER"),
            std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrencyTest,
                         ::testing::Combine(::testing::Values(Engine::kMariaDb, Engine::kSqlite),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                           return std::string(EngineName(std::get<0>(info.param))) + ModeName(std::get<1>(info.param));
                         });

// Runs the services script and returns its standard output (trimmed).
std::string Script(const std::string& arguments) {
  const std::string command = '\'' + tallowmere::testing::Env("TALLOWMERE_TEST_SERVICES_SCRIPT") + "' " + arguments;
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (pclose(pipe) != 0) ADD_FAILURE() << command << " failed";
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

class RecoveryTest : public ::testing::TestWithParam<int32_t> {};

// Starts its own MariaDB server through the services script and stores one row. It then kills the
// server and expects reads and inserts to fail, restarts it on the same socket, and expects
// success within three reads.
TEST_P(RecoveryTest, KilledServerFailsOperationsThenRecoversWhenBack) {
  TALLOWMERE_REQUIRE_SERVICES();
  if (tallowmere::testing::Env("TALLOWMERE_TEST_SERVICES_SCRIPT").empty()) {
    GTEST_SKIP() << "no services script to kill and restart a server with (the Windows tests cannot run it)";
  }
  const std::string dir = tallowmere::testing::Env("TALLOWMERE_TEST_SERVICES");
  // The name carries the process id and the mode, so parallel runs and both instances each get
  // their own server.
  const std::string name = "recovery_" + std::to_string(tallowmere::testing::TestProcessId()) + "_" + ModeName(GetParam());
  const std::string socket = Script("server-start '" + dir + "' " + name);
  ASSERT_FALSE(socket.empty());
  // Built from the started server's socket and the environment's driver and user, with
  // CONN_TIMEOUT=5 as in the connection-failure tests.
  const std::string connection = "DRIVER=" + tallowmere::testing::Env("TALLOWMERE_TEST_MARIADB_DRIVER") +
                                 ";SOCKET=" + socket + ";DATABASE=tallowmere;UID=" +
                                 tallowmere::testing::Env("TALLOWMERE_TEST_MARIADB_USER") +
                                 ";PWD=" + tallowmere::testing::Env("TALLOWMERE_TEST_MARIADB_PASSWORD") +
                                 ";CHARSET=latin1;CONN_TIMEOUT=5";
  {
    LoadedProvider provider("MySQL", connection, GetParam());
    // Clears rows left on this server by an earlier run. The exit is not checked because a DELETE
    // that matches nothing returns kRejected.
    RunCommand("DELETE FROM LIST_MEMBER;");
    ASSERT_EQ(RunCommand(InsertMember("kept@x", "before")), FrameExit::kSuccess) << LogCapture::Dump();
    MemberRecord record;
    ASSERT_EQ(RunSingleRowRead(SelectMember("kept@x"), MemberTarget(record)), FrameExit::kSuccess);

    Script("server-kill '" + dir + "' " + name);
    LogCapture::Clear();
    for (int i = 0; i < 3; ++i) {
      // Any exit other than kSuccess is accepted while the server is down.
      EXPECT_NE(RunSingleRowRead(SelectMember("kept@x"), MemberTarget(record)), FrameExit::kSuccess);
      EXPECT_NE(RunCommand(InsertMember("lost" + std::to_string(i) + "@x", "down")), FrameExit::kSuccess);
    }
    EXPECT_GT(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: "), 0u);

    // The restart must report the same socket path, so the unchanged connection string reaches the
    // new server.
    ASSERT_EQ(Script("server-start '" + dir + "' " + name), socket);
    int attempts = 0;
    FrameExit exit = FrameExit::kNoSession;
    // Allows up to 20 reads, so a slow recovery shows up in the attempts check below rather than
    // as an endless wait.
    while (attempts < 20 && exit != FrameExit::kSuccess) {
      ++attempts;
      std::memset(&record, 0, sizeof record);
      exit = RunSingleRowRead(SelectMember("kept@x"), MemberTarget(record));
    }
    EXPECT_EQ(exit, FrameExit::kSuccess) << LogCapture::Dump();
    EXPECT_LE(attempts, 3);
    // "before" shows that the row written before the kill is still there after the restart.
    EXPECT_STREQ(record.Mailbox, "before");
    // Every operation works again.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(RunCommand(InsertMember("after" + std::to_string(i) + "@x", "after")), FrameExit::kSuccess);
    }
  }
  // The provider's scope has ended by now, so it is unloaded while the server is still running.
  Script("server-stop '" + dir + "' " + name);
  Script("server-remove '" + dir + "' " + name);
}

INSTANTIATE_TEST_SUITE_P(Modes, RecoveryTest, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

}  // namespace
}  // namespace tallowmere::provider::test
