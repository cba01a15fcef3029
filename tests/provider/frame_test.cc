// The frame's exits and the connection manager against real MariaDB and
// SQLite, in both connection modes.
#include "provider/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <tuple>

#include "provider/connection.h"
#include "provider/sql_text.h"
#include "provider_test_env.h"

namespace tallowmere::provider::test {
namespace {

// Builds an INSERT of one member row with every value passed through QuoteText, so inserting the
// same address twice meets the duplicate-key case that CommandsAndTheirExits checks.
std::string Insert(const std::string& address, const std::string& postoffice = "po",
                   const std::string& mailbox = "mb") {
  return "INSERT INTO LIST_MEMBER (Address,Postoffice,Mailbox) VALUES (" + QuoteText(address) + "," +
         QuoteText(postoffice) + "," + QuoteText(mailbox) + ");";
}

// Builds a single-row read by address. RowLimitHead must carry the SELECT keyword, since none is
// written here, and RowLimitTail closes the statement after the WHERE text that AddTextCondition
// fills.
std::string SelectByAddress(const std::string& address) {
  std::string match;
  AddTextCondition(match, "Address", address);
  return Settings().RowLimitHead + " ID,Address,Postoffice,Mailbox FROM LIST_MEMBER WHERE (" + match + ") " +
         Settings().RowLimitTail + ";";
}

// Fills every byte of a MemberRecord with `fill`, then terminates the three text fields at indexes
// 255, 127 and 127. Later byte comparisons can then tell whether a read wrote anything at all.
MemberRecord Filled(char fill) {
  MemberRecord record;
  std::memset(&record, fill, sizeof record);
  record.Address[255] = record.Postoffice[127] = record.Mailbox[127] = '\0';
  return record;
}

// The parameter is (engine, connection mode). Mode 0 is the shared connection, as shared() shows,
// and the instantiation runs each test on both engines in both modes.
class FrameTest : public ::testing::TestWithParam<std::tuple<Engine, int32_t>> {
 protected:
  // TALLOWMERE_REQUIRE_SERVICES runs first, so a missing service ends the test before a scratch
  // database is made. The provider is then loaded against that database's connection string in the
  // parameter's mode.
  void SetUp() override {
    TALLOWMERE_REQUIRE_SERVICES();
    database_ = std::make_unique<ScratchDatabase>(engine());
    provider_ = std::make_unique<LoadedProvider>(database_->providerName(), database_->connectionString(), mode());
  }
  // Runs in the reverse order of SetUp: the provider is released before the database it is
  // connected to.
  void TearDown() override {
    provider_.reset();
    database_.reset();
  }
  Engine engine() const { return std::get<0>(GetParam()); }
  int32_t mode() const { return std::get<1>(GetParam()); }
  bool shared() const { return mode() == 0; }
  // The native error number the frame logs for a duplicate key on each engine. The tolerated-line
  // text in CommandsAndTheirExits is built from it.
  int32_t duplicateError() const { return engine() == Engine::kSqlite ? 19 : 1062; }
  // Reads results through a separate ODBC query on the same connection string, outside the frame,
  // so the checks do not rest on the code under test.
  std::vector<std::string> Rows(const std::string& query) {
    return tallowmere::testing::OdbcQuery(database_->connectionString(), query);
  }

  std::unique_ptr<ScratchDatabase> database_;
  std::unique_ptr<LoadedProvider> provider_;
};

// Walks the outcomes of RunCommand. A new row gives kSuccess. A duplicate key still gives
// kSuccess. A syntax error gives kRejected. The frame must go on working afterwards.
TEST_P(FrameTest, CommandsAndTheirExits) {
  EXPECT_EQ(RunCommand(Insert("a@x")), FrameExit::kSuccess) << LogCapture::Dump();
  EXPECT_EQ(Rows("SELECT Address FROM LIST_MEMBER"), std::vector<std::string>{"a@x"});

  // A duplicate key is tolerated with one level-10 line; no second row.
  LogCapture::Clear();
  EXPECT_EQ(RunCommand(Insert("a@x")), FrameExit::kSuccess);
  // Exactly one tolerated line carries the engine's number, for example "Native error 1062." on
  // MariaDB or 19 on SQLite.
  EXPECT_EQ(LogCapture::Count(kLogTolerated, "TW-IXXXX: Native error " + std::to_string(duplicateError()) + ".\n"),
            1u)
      << LogCapture::Dump();
  // A count of 1 shows that the tolerated duplicate added no row.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM LIST_MEMBER"), std::vector<std::string>{"1"});

  // A syntax error is rejected, not taken for a duplicate.
  LogCapture::Clear();
  EXPECT_EQ(RunCommand("INSERT INTO LIST_MEMBER (Address) VALUE ('x' ;"), FrameExit::kRejected);
  // The rejected path asks the driver for details and logs the native error at kLogDiagnostic,
  // once each.
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Getting error details.\n"), 1u);
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Database Connection Failed, Native Error: "), 1u)
      << LogCapture::Dump();
  // Counting with an empty text checks that no kLogTolerated line at all was written for the
  // syntax error.
  EXPECT_EQ(LogCapture::Count(kLogTolerated, ""), 0u);
  // In shared mode a rejected statement recycles the one connection, so one close and one open are
  // logged. Per-operation mode opens and closes on every call anyway, so these counts are checked
  // only here.
  if (shared()) {
    // The shared connection was recycled: closed and opened again.
    EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Closed DB Connection\n"), 1u) << LogCapture::Dump();
    EXPECT_EQ(LogCapture::Count(kLogOpenConnection, "TW-IXXXX: Open DB Connection"), 1u);
  }
  // ...and the frame works on afterwards.
  EXPECT_EQ(RunCommand(Insert("b@x")), FrameExit::kSuccess) << LogCapture::Dump();
}

// An UPDATE or DELETE that matches no row returns kRejected without the error-details query. In
// per-operation mode each of the two still closes its connection, while shared mode keeps its
// connection.
TEST_P(FrameTest, MatchedNothingTakesTheNoDataPath) {
  ASSERT_EQ(RunCommand(Insert("a@x")), FrameExit::kSuccess);
  LogCapture::Clear();
  EXPECT_EQ(RunCommand("UPDATE LIST_MEMBER SET Mailbox='z' WHERE (Address = 'none');"), FrameExit::kRejected);
  EXPECT_EQ(RunCommand("DELETE FROM LIST_MEMBER WHERE (Address = 'none');"), FrameExit::kRejected);
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "Getting error details"), 0u) << LogCapture::Dump();
  // 2 is one close for the UPDATE and one for the DELETE in per-operation mode. It is 0 in shared
  // mode, where the no-data case does not recycle the connection.
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "Closed DB Connection\n"), shared() ? 0u : 2u);
  // A row that matched but is left unchanged still counts as matched.
  EXPECT_EQ(RunCommand("UPDATE LIST_MEMBER SET Mailbox='mb' WHERE (Address = 'a@x');"), FrameExit::kSuccess);
  EXPECT_EQ(RunCommand("UPDATE LIST_MEMBER SET Mailbox='z' WHERE (Address = 'a@x');"), FrameExit::kSuccess);
  EXPECT_EQ(RunCommand("DELETE FROM LIST_MEMBER WHERE (Address = 'a@x');"), FrameExit::kSuccess);
  // Statements without a row count (DDL) run with requireMatch off.
  RunOptions options;
  // requireMatch is switched off for DDL, which changes no rows and would otherwise meet the
  // matched-nothing check above.
  options.requireMatch = false;
  EXPECT_EQ(RunCommand("CREATE TABLE scratch_t (x INT);", options), FrameExit::kSuccess);
  EXPECT_EQ(RunCommand("DROP TABLE scratch_t;", options), FrameExit::kSuccess);
}

TEST_P(FrameTest, SingleRowReads) {
  ASSERT_EQ(RunCommand(Insert("a@x", "post", "box")), FrameExit::kSuccess);
  // The id comes back as text through the ODBC helper and is compared with std::to_string of the
  // bound int32.
  const std::string id = Rows("SELECT ID FROM LIST_MEMBER").at(0);

  MemberRecord record = Filled('Q');
  int32_t gotId = -5;
  // MemberTarget binds the selected columns to the record, and the ID column goes to gotId. -5 is
  // a sentinel that a real id replaces.
  EXPECT_EQ(RunSingleRowRead(SelectByAddress("a@x"), MemberTarget(record, &gotId)), FrameExit::kSuccess);
  EXPECT_STREQ(record.Address, "a@x");
  EXPECT_STREQ(record.Postoffice, "post");
  EXPECT_STREQ(record.Mailbox, "box");
  EXPECT_EQ(std::to_string(gotId), id);

  // No row: the record and the id stay as they were.
  MemberRecord untouched = Filled('Q');
  // A byte copy of the whole record, so memcmp below also catches changes to the 'Q' filler after
  // each terminator.
  MemberRecord before = untouched;
  gotId = -5;
  EXPECT_EQ(RunSingleRowRead(SelectByAddress("nobody"), MemberTarget(untouched, &gotId)), FrameExit::kNoRow);
  EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
  EXPECT_EQ(gotId, -5);

  // A NULL column fails the fetch (no indicator is bound), leaving the record.
  const std::string withNull = Settings().RowLimitHead + " ID,Address,NULL,Mailbox FROM LIST_MEMBER " +
                               Settings().RowLimitTail + ";";
  // This MemberTarget has no id pointer. The NULL in the Postoffice position makes the fetch fail,
  // and the frame reports that as kNoRow, not kRejected.
  EXPECT_EQ(RunSingleRowRead(withNull, MemberTarget(untouched)), FrameExit::kNoRow);
  EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);

  // A statement the database rejects.
  EXPECT_EQ(RunSingleRowRead("SELECT ID,Nope FROM LIST_MEMBER;", MemberTarget(untouched)), FrameExit::kRejected);
}

// A text column bound with a 16-byte buffer receives 15 characters plus the terminator, and
// nothing beyond the field is written. The 127-character Postoffice exactly fills its 128-byte
// field.
TEST_P(FrameTest, LongTextsEndWithinTheirField) {
  // Bound to 16 bytes, a 40-character value arrives as its first 15 characters.
  const std::string longAddress(40, 'L');
  ASSERT_EQ(RunCommand(Insert(longAddress, std::string(127, 'P'))), FrameExit::kSuccess);
  struct Narrow {
    char Address[16];
    char Postoffice[128];
    // guard is never bound, so its 'Z' bytes must survive and show the fetch stayed inside
    // recordSize.
    char guard[16];
  } record;
  std::memset(&record, 'Z', sizeof record);
  // Each entry gives a column kind, the offset of its field inside Narrow and the byte size the
  // driver may write.
  const ResultColumn columns[] = {{ResultColumn::kText, offsetof(Narrow, Address), 16},
                                  {ResultColumn::kText, offsetof(Narrow, Postoffice), 128}};
  RowTarget target;
  target.record = &record;
  target.recordSize = sizeof record;
  target.columns = columns;
  EXPECT_EQ(RunSingleRowRead(Settings().RowLimitHead + " ID,Address,Postoffice FROM LIST_MEMBER " +
                                 Settings().RowLimitTail + ";",
                             target),
            FrameExit::kSuccess);
  // 15 'L' characters: the 16-byte buffer holds 15 characters and the terminator, and the other 25
  // of the 40 are dropped.
  EXPECT_EQ(std::string(record.Address), std::string(15, 'L'));
  EXPECT_EQ(std::string(record.Postoffice), std::string(127, 'P'));
  EXPECT_EQ(std::string(record.guard, 16), std::string(16, 'Z'));
}

// In shared mode the connection already exists, so three commands log no open or close at all. In
// per-operation mode each command logs one open with the DSN and one close.
TEST_P(FrameTest, OpenAndCloseLinesPerOperation) {
  LogCapture::Clear();
  // 'u' + to_string(i) gives u0, u1 and u2, distinct addresses, so no insert meets the
  // duplicate-key path.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(RunCommand(Insert('u' + std::to_string(i))), FrameExit::kSuccess);
  if (shared()) {
    EXPECT_EQ(LogCapture::Count(kLogOpenConnection, ""), 0u);
    EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "Closed DB Connection"), 0u);
  } else {
    EXPECT_EQ(LogCapture::Count(kLogOpenConnection, "TW-IXXXX: Open DB Connection (DSN:"), 3u);
    EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Closed DB Connection\n"), 3u) << LogCapture::Dump();
  }
}

TEST_P(FrameTest, ExecuteQuery) {
  DbSession session;
  // ExecuteQuery works on an explicitly acquired session. AcquireSession must return 1 before it
  // is called, and ReleaseSession ends the session.
  ASSERT_EQ(AcquireSession(session), 1);
  LogCapture::Clear();
  EXPECT_EQ(ExecuteQuery(session, Insert("d@x").c_str()), 1);
  EXPECT_EQ(ExecuteQuery(session, "DELETE FROM LIST_MEMBER;"), 1);
  // Each statement is logged with its full text at kLogDiagnostic.
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Executing Query: DELETE FROM LIST_MEMBER;\n"), 1u);
  EXPECT_EQ(ExecuteQuery(session, Insert("e@x").c_str()), 1);
  // A duplicate key still returns 1, while a statement the database refuses returns 0.
  EXPECT_EQ(ExecuteQuery(session, Insert("e@x").c_str()), 1);  // duplicate tolerated
  EXPECT_EQ(ExecuteQuery(session, "NOT SQL AT ALL"), 0);
  ReleaseSession(session);
  // Only e@x remains: d@x was deleted, the second e@x was a duplicate, and the invalid statement
  // changed nothing.
  EXPECT_EQ(Rows("SELECT Address FROM LIST_MEMBER"), std::vector<std::string>{"e@x"});
}

// Four instances, MariaDB and SQLite each in modes 0 and 1, named by EngineName followed by
// ModeName.
INSTANTIATE_TEST_SUITE_P(Engines, FrameTest,
                         ::testing::Combine(::testing::Values(Engine::kMariaDb, Engine::kSqlite),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                           return std::string(EngineName(std::get<0>(info.param))) + ModeName(std::get<1>(info.param));
                         });

// --- Connection failures ---

class ConnectFailureTest : public ::testing::TestWithParam<int32_t> {};

// Points the provider at a socket path in a fresh temp dir where no server listens. Each of three
// commands returns kNoSession and logs the SQLDriverConnect failure with return code -1. The
// connection string is logged with its password masked.
TEST_P(ConnectFailureTest, ServerThatIsNotThereFailsEveryOperation) {
  TALLOWMERE_REQUIRE_SERVICES();
  tallowmere::testing::TempDir dir;
  const std::string eventLog = dir.path() + "/events.jsonl";
  // The event log goes to a file in the temp dir through TALLOWMERE_EVENTLOG. The variable is
  // cleared at the end so it does not carry into later tests.
  tallowmere::testing::SetTestEnvironment("TALLOWMERE_EVENTLOG", eventLog.c_str());
  LoadedProvider provider("MySQL",
                          "DRIVER=MariaDB;SOCKET=" + dir.path() + "/nothing.sock;UID=u;PWD=secret;CONN_TIMEOUT=5",
                          GetParam(), /*eventLogStatus=*/1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunCommand("DELETE FROM LIST_MEMBER;"), FrameExit::kNoSession);
  const std::string log = LogCapture::Dump();
  EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Database Command (SQLDriverConnect) Failed; Error: -1; "
                                              "Native Error: "),
            3u)
      << log;
  // The password from the connection string must not appear anywhere in the captured log.
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  // The logged connection text keeps each part except the password, which becomes ****.
  EXPECT_EQ(LogCapture::Count(kLogOpenConnection, "PWD=****;CONN_TIMEOUT=5; USER:)\n"), 3u) << log;
  // The two modes report the failure differently. Mode 0 logs a timeout while opening. Mode 1 logs
  // a close of a connection that was already closed.
  if (GetParam() == 0) {
    EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Timeout occurred Opening DB Connection\n"), 3u);
  } else {
    EXPECT_EQ(LogCapture::Count(kLogDiagnostic, "TW-IXXXX: Closed DB Connection, but it was already closed.\n"), 3u);
  }
  // "Event Log Status" 1: only the first failure after load is written.
  std::ifstream in(eventLog);
  std::string line;
  size_t entries = 0;
  while (std::getline(in, line)) entries += line.find("SQLDriverConnect") != std::string::npos;
  EXPECT_EQ(entries, 1u);
  tallowmere::testing::SetTestEnvironment("TALLOWMERE_EVENTLOG", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConnectFailureTest, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// Status 0 writes no event-log entries, status 2 writes one per failure (3 here), and another
// value such as 9 writes none, like 0.
TEST(EventLogStatusTest, ZeroNeverTwoAlways) {
  TALLOWMERE_REQUIRE_SERVICES();
  for (uint32_t status : {0u, 2u, 9u}) {
    // A new temp dir for each status, so each event log starts empty.
    tallowmere::testing::TempDir dir;
    const std::string eventLog = dir.path() + "/events.jsonl";
    tallowmere::testing::SetTestEnvironment("TALLOWMERE_EVENTLOG", eventLog.c_str());
    {
      // The inner scope unloads the provider before its event log file is counted.
      LoadedProvider provider("MySQL", "DRIVER=MariaDB;SOCKET=" + dir.path() + "/none.sock", 1, status);
      // Return values are ignored here, because only the event log is under test.
      for (int i = 0; i < 3; ++i) RunCommand("DELETE FROM LIST_MEMBER;");
    }
    std::ifstream in(eventLog);
    std::string line;
    size_t entries = 0;
    while (std::getline(in, line)) entries += line.find("SQLDriverConnect") != std::string::npos;
    EXPECT_EQ(entries, status == 2 ? 3u : 0u) << status;
    tallowmere::testing::SetTestEnvironment("TALLOWMERE_EVENTLOG", nullptr);
  }
}

}  // namespace
}  // namespace tallowmere::provider::test
