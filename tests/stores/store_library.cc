/*
 * Sets up the per-process test databases and a direct ODBC connection that works beside the store
 * libraries. CreateTestDatabase builds a unique name from the process id and a counter. It makes a
 * SQLite file or a MariaDB database under that name, and ApplySchema then runs each statement that
 * ScriptStatements splits out of the schema script. DropTestDatabase gets the name back by parsing
 * the connection string that CreateTestDatabase returned. A DirectOdbc keeps one environment
 * handle and one connection handle for its whole life; each query allocates and frees its own
 * statement handle and records any failure in lastError_.
 */
#include "store_library.h"

#include "support/test_process.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tallowmere::testing {
namespace fs = std::filesystem;
namespace {

// The fallback applies only when the variable is unset; a variable that is set but empty yields
// "".
std::string EnvOr(const char* name, const std::string& fallback = std::string()) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

fs::path SourceDir() { return EnvOr("TALLOWMERE_SOURCE_DIR", TALLOWMERE_TEST_SOURCE_DIR); }

// Only the first diagnostic record is read: a five-character SQLSTATE, the native code and the
// message, joined by spaces.
std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
    return "(no diagnostic)";
  return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
         reinterpret_cast<char*>(message);
}

// Statements of a schema script: split at ";" ending a line, "--" comments dropped.
std::vector<std::string> ScriptStatements(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> statements;
  std::string line, current;
  while (std::getline(in, line)) {
    // Trailing blanks and CR are trimmed after the comment is cut, so that "CREATE TABLE t (a
    // INT); -- note" ends in ";" and closes a statement at the check below.
    if (auto dash = line.find("--"); dash != std::string::npos) line.erase(dash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    current += line + "\n";
    if (line.back() == ';') {
      statements.push_back(current);
      current.clear();
    }
  }
  // A last statement without a closing ";" is still kept, unless it holds only spaces and
  // newlines.
  if (current.find_first_not_of(" \n") != std::string::npos) statements.push_back(current);
  return statements;
}

// Stops at the first failing statement; statements already run stay applied, and the message names
// the script.
bool ApplySchema(const std::string& connectionString, const fs::path& script, std::string* error) {
  DirectOdbc db(connectionString);
  if (!db.ok()) {
    *error = "cannot connect: " + db.lastError();
    return false;
  }
  const auto statements = ScriptStatements(script);
  if (statements.empty()) {
    *error = "no statements in " + script.string();
    return false;
  }
  for (const auto& statement : statements) {
    if (!db.Exec(statement)) {
      *error = script.string() + ": " + db.lastError();
      return false;
    }
  }
  return true;
}

}  // namespace

std::filesystem::path TestBuildDir() { return EnvOr("TALLOWMERE_BUILD_DIR", TALLOWMERE_TEST_BUILD_DIR); }

// Yields seven entries in this order: MariaDbShared, SqliteShared, MariaDbPerCall, SqlitePerCall,
// then MariaDbNbeShared.
std::vector<Backend> AllBackends() {
  std::vector<Backend> backends;
  for (auto mode : {ConnectionMode::kShared, ConnectionMode::kPerCall}) {
    const std::string suffix = mode == ConnectionMode::kShared ? "Shared" : "PerCall";
    backends.push_back({Engine::kMariaDb, mode, "MariaDb" + suffix, {}});
    backends.push_back({Engine::kSqlite, mode, "Sqlite" + suffix, {}});
  }
  backends.push_back({Engine::kMariaDbNoBackslashEscapes, ConnectionMode::kShared, "MariaDbNbeShared", {}});
  return backends;
}

// SQLite needs no server. Each MariaDB variant counts as available only when its DSN variable is
// non-empty.
bool BackendAvailable(Engine engine) {
  switch (engine) {
    case Engine::kSqlite:
      return true;
    case Engine::kMariaDb:
      return !EnvOr("TALLOWMERE_TEST_MARIADB_DSN").empty();
    case Engine::kMariaDbNoBackslashEscapes:
      return !EnvOr("TALLOWMERE_TEST_MARIADB_NBE_DSN").empty();
  }
  // Reached only for a value outside the enumerators.
  return false;
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// A login on the test MariaDB server (main or NO_BACKSLASH_ESCAPES) that may
// create databases named tallowmere_*.
std::string MariaDbLogin(Engine engine) {
  const char* dsn = engine == Engine::kMariaDbNoBackslashEscapes ? "TALLOWMERE_TEST_MARIADB_NBE_DSN"
                                                                  : "TALLOWMERE_TEST_MARIADB_DSN";
  // User and password default to fixed values when their variables are unset.
  return "DSN=" + EnvOr(dsn) + ";UID=" + EnvOr("TALLOWMERE_TEST_MARIADB_USER", "tallowmere") +
         ";PWD=" + EnvOr("TALLOWMERE_TEST_MARIADB_PASSWORD", "tallowmere");
}

std::optional<std::string> CreateTestDatabase(Engine engine, std::string* error) {
  // One counter is shared by both engines and never resets, so a process with id 1234 yields
  // "1234_0", "1234_1", and so on.
  static std::atomic<int> counter{0};
  const std::string unique = std::to_string(TestProcessId()) + "_" + std::to_string(counter++);
  if (engine == Engine::kSqlite) {
    // The driver runs on the build machine: TALLOWMERE_TEST_SQLITE_DIR gives
    // a directory that both it and the test name alike (the Windows tests
    // under Wine), and the path is written with "/".
    const fs::path dir =
        EnvOr("TALLOWMERE_TEST_SQLITE_DIR", (fs::temp_directory_path() / "tallowmere-stores-tests").string());
    fs::create_directories(dir);
    const fs::path file = dir / ("stores_" + unique + ".db");
    // Removes a file left by an earlier process with the same id, so the schema is applied to an
    // empty database.
    fs::remove(file);
    const std::string connection = "DRIVER=" + EnvOr("TALLOWMERE_TEST_SQLITE_DRIVER", "SQLite3") +
                                   ";Database=" + file.generic_string() + ";Timeout=10000";
    if (!ApplySchema(connection, EnvOr("TALLOWMERE_TEST_SQLITE_SCHEMA", (SourceDir() / "schema" / "sqlite.sql").string()),
                     error))
      return std::nullopt;
    return connection;
  }
  // MariaDB: a database of our own on the test server, so that test
  // processes running side by side never see each other's rows.
  const std::string admin = MariaDbLogin(engine);
  const std::string database = "tallowmere_stores_" + unique;
  {
    // Scoped so that the admin connection is closed before the schema connection opens.
    DirectOdbc db(admin);
    if (!db.ok() || !db.Exec("DROP DATABASE IF EXISTS " + database) ||
        !db.Exec("CREATE DATABASE " + database + " CHARACTER SET latin1")) {
      *error = "cannot create database: " + db.lastError();
      return std::nullopt;
    }
  }
  // The name sits last, after ";DATABASE=", which is the key DropTestDatabase searches for.
  const std::string connection = admin + ";DATABASE=" + database;
  if (!ApplySchema(connection, EnvOr("TALLOWMERE_TEST_MARIADB_SCHEMA", (SourceDir() / "schema" / "mariadb.sql").string()),
                   error))
    return std::nullopt;
  return connection;
}

void DropTestDatabase(Engine engine, const std::string& connectionString) {
  // The keys match how CreateTestDatabase built each string. For
  // "DRIVER=SQLite3;Database=/tmp/t/stores_12_0.db;Timeout=10000" the name is cut at the next ";"
  // to give "/tmp/t/stores_12_0.db". For the MariaDB form there is no ";" after the name, so the
  // rest of the string is used.
  const auto key = engine == Engine::kSqlite ? std::string("Database=") : std::string(";DATABASE=");
  const auto at = connectionString.rfind(key);
  if (at == std::string::npos) return;
  std::string name = connectionString.substr(at + key.size());
  name = name.substr(0, name.find(';'));
  if (engine == Engine::kSqlite) {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing.
    fs::remove(name, ec);
    return;
  }
  DirectOdbc db(MariaDbLogin(engine));
  if (db.ok()) db.Exec("DROP DATABASE IF EXISTS " + name);
}

// If the connect fails, dbc_ is freed and reset to null, so ok() reports false and the destructor
// skips the disconnect. env_ stays until destruction.
DirectOdbc::DirectOdbc(const std::string& connectionString) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc =
      SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
                       SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    lastError_ = Diagnostic(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
    return;
  }
  // Byte-exact text: backslashes are plain characters on MariaDB.
  if (connectionString.find("SQLite") == std::string::npos &&
      connectionString.find("sqlite") == std::string::npos)
    Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
}

DirectOdbc::~DirectOdbc() {
  if (dbc_ != SQL_NULL_HDBC) {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  }
  if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool DirectOdbc::Exec(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
    lastError_ = Diagnostic(SQL_HANDLE_DBC, dbc_);
    return false;
  }
  const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                     static_cast<SQLINTEGER>(sql.size()));
  // SQL_NO_DATA counts as success, as returned for example by an UPDATE or DELETE that matches no
  // row.
  const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  // Only the first 200 characters of the statement are kept in the message.
  if (!ok) lastError_ = Diagnostic(SQL_HANDLE_STMT, stmt) + " in: " + sql.substr(0, 200);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

std::optional<std::string> DirectOdbc::QueryText(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return std::nullopt;
  std::optional<std::string> result;
  if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                  static_cast<SQLINTEGER>(sql.size()))) &&
      SQL_SUCCEEDED(SQLFetch(stmt))) {
    // Longer values are truncated: the driver reports the full length, and the min clamps it, so a
    // 10000-byte value yields its first 8192 bytes.
    std::vector<char> buffer(8192);
    SQLLEN length = 0;
    // Reading as SQL_C_BINARY returns the bytes unchanged, with no terminator added.
    if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_BINARY, buffer.data(), buffer.size(), &length)) &&
        length != SQL_NULL_DATA)
      result = std::string(buffer.data(), static_cast<size_t>(std::min<SQLLEN>(length, buffer.size())));
  } else {
    // This branch also runs when the query returns no row, so lastError_ is overwritten then as
    // well.
    lastError_ = Diagnostic(SQL_HANDLE_STMT, stmt);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return result;
}

std::vector<std::vector<std::optional<std::string>>> DirectOdbc::QueryRows(const std::string& sql,
                                                                       std::vector<std::string>* columns) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return rows;
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                   static_cast<SQLINTEGER>(sql.size())))) {
    lastError_ = Diagnostic(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  // Each column's C target type is chosen once, from its SQL type, before any rows are fetched.
  std::vector<bool> isText(static_cast<size_t>(count));
  if (columns) columns->clear();
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[128] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
    isText[c - 1] = type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WCHAR ||
                    type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
    if (columns) columns->push_back(reinterpret_cast<char*>(name));
  }
  std::vector<char> buffer(8192);
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    auto& row = rows.emplace_back();
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      SQLLEN length = 0;
      // Text columns are read as binary to keep their bytes exact; all other types are read as
      // character data, giving the driver's decimal text.
      const SQLSMALLINT target = isText[c - 1] ? SQL_C_BINARY : SQL_C_CHAR;
      if (!SQL_SUCCEEDED(SQLGetData(stmt, c, target, buffer.data(), static_cast<SQLLEN>(buffer.size()), &length)) ||
          length == SQL_NULL_DATA) {
        // A NULL value or a failed read leaves nullopt in that cell, so every row keeps count
        // entries.
        row.emplace_back();
        continue;
      }
      row.emplace_back(std::string(buffer.data(), static_cast<size_t>(std::min<SQLLEN>(length, buffer.size()))));
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

int64_t DirectOdbc::QueryInt(const std::string& sql) {
  auto text = QueryText(sql);
  // -999999 covers NULL, no row and a failed query alike; std::stoll throws if the text is not a
  // number.
  return text ? std::stoll(*text) : -999999;
}

// The path is made unique from the process id and a per-process counter; the destructor removes
// the whole tree and ignores any error.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("tallowmere-stores-" + std::to_string(TestProcessId()) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tallowmere::testing
