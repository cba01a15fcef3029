// Test helpers over real databases.
#include "support/test_database.h"

#include "platform/odbc_api.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tallowmere::testing {
namespace {

// Only SQL_SUCCESS and SQL_SUCCESS_WITH_INFO count as success; every other return code,
// SQL_NO_DATA included, counts as failure here.
bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Formats only the first diagnostic record as "SQLSTATE native-code message", and returns "?" when
// no record can be read; state holds the five-character SQLSTATE plus its terminator.
std::string Diag(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {0}, message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!Ok(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) return "?";
  return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
         reinterpret_cast<char*>(message);
}

// A connection of the helper's own; closed at destruction.
struct PlainConnection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string error;
  // Connects without prompting. On failure the diagnostic must be read from dbc before dbc is
  // freed; dbc is then reset to SQL_NULL_HDBC, which is how callers and the destructor recognise a
  // failed connection.
  explicit PlainConnection(const std::string& connectionString) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
      error = Diag(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc = SQL_NULL_HDBC;
    }
  }
  // dbc is disconnected and freed only after a successful connect; env is freed in both cases.
  ~PlainConnection() {
    if (dbc != SQL_NULL_HDBC) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

// kMariaDb reads TALLOWMERE_TEST_MARIADB_DSN, and any other engine reads the NBE variable; both
// servers share one user and password.
std::string MariaDbBase(Engine engine) {
  const char* dsn = engine == Engine::kMariaDb ? "TALLOWMERE_TEST_MARIADB_DSN" : "TALLOWMERE_TEST_MARIADB_NBE_DSN";
  return "DSN=" + Env(dsn) + ";UID=" + Env("TALLOWMERE_TEST_MARIADB_USER") +
         ";PWD=" + Env("TALLOWMERE_TEST_MARIADB_PASSWORD");
}

}  // namespace

const char* EngineName(Engine engine) {
  switch (engine) {
    case Engine::kMariaDb: return "MariaDb";
    case Engine::kMariaDbNoBackslashEscapes: return "MariaDbNoBackslashEscapes";
    case Engine::kSqlite: return "Sqlite";
  }
  return "?";
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool HaveServices() { return !Env("TALLOWMERE_TEST_SERVICES").empty() && !Env("ODBCSYSINI").empty(); }

bool ServicesRequired() { return !Env("TALLOWMERE_TEST_REQUIRE_SERVICES").empty(); }

// Lines starting with "--" and lines that are exactly "GO" are dropped, and the remaining lines
// are joined with newlines until one ends in ';'. For example, "CREATE TABLE t (", "  a INT" and
// ");" give one statement of three lines with a trailing newline. Text after the last such line is
// not returned, and an unreadable file gives an empty list.
std::vector<std::string> SchemaStatements(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> statements;
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0 || line == "GO") continue;
    current += line + "\n";
    if (!line.empty() && line.back() == ';') {
      statements.push_back(current);
      current.clear();
    }
  }
  return statements;
}

// Runs every statement on one connection and stops at the first failure, so earlier statements
// stay run. SQL_NO_DATA, which a statement touching no rows can return, counts as success. An
// empty list returns true once connected.
bool OdbcRun(const std::string& connectionString, const std::vector<std::string>& statements,
             std::string* error) {
  PlainConnection c(connectionString);
  if (c.dbc == SQL_NULL_HDBC) {
    if (error != nullptr) *error = "connect: " + c.error;
    return false;
  }
  for (const std::string& text : statements) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt);
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    if (!Ok(rc) && rc != SQL_NO_DATA) {
      if (error != nullptr) *error = text + ": " + Diag(SQL_HANDLE_STMT, stmt);
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      return false;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  return true;
}

// Failures are recorded with ADD_FAILURE instead of being returned, so the caller gets whatever
// rows were read, possibly none. Rows are read one at a time until SQLFetch stops succeeding.
std::vector<std::string> OdbcQuery(const std::string& connectionString, const std::string& query) {
  std::vector<std::string> rows;
  PlainConnection c(connectionString);
  if (c.dbc == SQL_NULL_HDBC) {
    ADD_FAILURE() << "connect: " << c.error;
    return rows;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt);
  if (!Ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS))) {
    ADD_FAILURE() << query << ": " << Diag(SQL_HANDLE_STMT, stmt);
  } else {
    while (Ok(SQLFetch(stmt))) {
      char buffer[8192];
      SQLLEN indicator = 0;
      SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      rows.push_back(indicator == SQL_NULL_DATA ? "<NULL>" : std::string(buffer));
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

// n comes from a counter shared by every instance in the process, so names differ per process and
// per instance, e.g. tallowmere_4711_0 then tallowmere_4711_1. Set-up failures are recorded, but
// the object is still built with its connection string.
ScratchDatabase::ScratchDatabase(Engine engine) : engine_(engine) {
  static std::atomic<int> counter{0};
  const int n = counter++;
  std::string error;
  if (engine == Engine::kSqlite) {
    // A directory that the driver (on the build machine) and the test (on
    // Windows, under Wine) name alike, written with "/".
    const std::string dir = Env("TALLOWMERE_TEST_SQLITE_DIR");
    const std::filesystem::path directory =
        dir.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(dir);
    std::filesystem::create_directories(directory);
    // generic_string keeps "/" separators in the path that goes into the connection string.
    name_ = (directory / ("tallowmere_" + std::to_string(TestProcessId()) + "_" + std::to_string(n) + ".db"))
                .generic_string();
    // Any file left under the same name is removed, so the schema goes into an empty database.
    std::filesystem::remove(name_);
    connectionString_ = "DRIVER=" + Env("TALLOWMERE_TEST_SQLITE_DRIVER") + ";Database=" + name_ + ";Timeout=10000;JournalMode=WAL;SyncPragma=NORMAL";
    if (!OdbcRun(connectionString_, SchemaStatements(Env("TALLOWMERE_TEST_SQLITE_SCHEMA")), &error)) {
      ADD_FAILURE() << "SQLite schema: " << error;
    }
    return;
  }
  name_ = "tallowmere_" + std::to_string(TestProcessId()) + "_" + std::to_string(n);
  const std::string base = MariaDbBase(engine);
  // Drop and create run on the server connection without DATABASE, because the database does not
  // exist yet. DATABASE is appended only afterwards, for the schema.
  if (!OdbcRun(base, {"DROP DATABASE IF EXISTS " + name_, "CREATE DATABASE " + name_ + " CHARACTER SET latin1"},
               &error)) {
    ADD_FAILURE() << "create database: " << error;
  }
  connectionString_ = base + ";DATABASE=" + name_;
  if (!OdbcRun(connectionString_, SchemaStatements(Env("TALLOWMERE_TEST_MARIADB_SCHEMA")), &error)) {
    ADD_FAILURE() << "MariaDB schema: " << error;
  }
}

ScratchDatabase::~ScratchDatabase() {
  if (engine_ == Engine::kSqlite) {
    std::error_code ignored;
    // The empty suffix removes the main file and the others remove its companion files; missing
    // ones are ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(name_ + suffix, ignored);
    return;
  }
  // The result is not checked, so a failed drop does not fail the test.
  OdbcRun(MariaDbBase(engine_), {"DROP DATABASE IF EXISTS " + name_});
}

const char* ScratchDatabase::providerName() const { return engine_ == Engine::kSqlite ? "SQLite" : "MySQL"; }

// Backslash and double quote are escaped with a backslash and the value is quoted, so C:\mail is
// stored as "C:\\mail"; the file is rewritten after each setter.
RegistryFile& RegistryFile::Text(const std::string& key, const std::string& name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  entries_.push_back({key, name, "\"" + escaped + "\""});
  Write();
  return *this;
}

RegistryFile& RegistryFile::Dword(const std::string& key, const std::string& name, uint32_t value) {
  char data[32];
  // %08x gives eight lowercase hex digits: 255 is stored as dword:000000ff, the form the Windows
  // Write parses back with strtoul.
  std::snprintf(data, sizeof data, "dword:%08x", value);
  entries_.push_back({key, name, data});
  Write();
  return *this;
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // Up to 100 names are tried, and counter advances on every attempt. create_directory returns
  // false for a name already taken; if every attempt fails, path_ stays empty.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() /
        ("tallowmere_" + std::to_string(TestProcessId()) + "_dir" + std::to_string(counter++));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
  }
  if (path_.empty()) ADD_FAILURE() << "no temporary directory could be made";
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tallowmere::testing
