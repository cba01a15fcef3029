/*
 * Checks the unixODBC side of a provider's connection before any connect is tried. Attributes are
 * read from the connection string first, then from the section of odbc.ini named by its DSN,
 * through SQLGetPrivateProfileString. In the connection mode 0, the driver's Threading level is
 * read from odbcinst.ini and a warning is given unless it is exactly "2". For the SQLite dialect,
 * the database file must exist, and the file and its directory are probed for writing. Only a
 * missing SQLite file makes CheckOdbcSetup return false, which tells the caller to skip
 * connecting.
 */
#include "tools/tallowmere/doctor_odbc.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "platform/odbc_api.h"
#include "provider/connection.h"
#include "tools/tallowmere/doctor_database.h"

namespace tallowmere::host {
namespace {

// A value of unixODBC's odbc.ini (data sources) or odbcinst.ini (drivers).
std::string OdbcIniValue(const std::string& section, const char* key, const char* file) {
  // An empty section returns an empty string without reading any file. The default "" makes a
  // missing key read as empty, and a value longer than 1023 characters is cut to fit the buffer.
  if (section.empty()) return {};
  char buffer[1024] = {0};
  SQLGetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer, file);
  return buffer;
}

// A connection-string attribute, else the same key of the DSN it names.
std::string Setting(const std::string& connectionString, const char* key) {
  // The connection string wins over the data source. For example, "DSN=mail;Database=/tmp/a.db"
  // gives "/tmp/a.db" without reading odbc.ini. A string without DSN gives an empty section name,
  // so the result is empty.
  if (auto value = provider::ConnectionStringValue(connectionString, key)) return *value;
  const std::string dsn = provider::ConnectionStringValue(connectionString, "DSN").value_or("");
  return OdbcIniValue(dsn, key, "odbc.ini");
}

void CheckThreading(DoctorReport& report, const std::string& driver) {
  if (driver.empty()) return;  // no driver found: the connection check says why
  // A driver containing '/' is a library path rather than a section name, so there is no
  // odbcinst.ini section to read Threading from, and the value is treated as unset.
  const bool byPath = driver.find('/') != std::string::npos;
  const std::string threading = byPath ? "" : OdbcIniValue(driver, "Threading", "odbcinst.ini");
  report.Value("ODBC driver", driver, byPath ? "a file, not a registered driver" : "registered in odbcinst.ini");
  report.Value("Threading", threading.empty() ? "0" : threading, threading.empty() ? "unixODBC's default" : "read");
  // Only the exact text "2" passes. An unset value, "0", "1" or any other text falls through to
  // the warning.
  if (threading == "2") return;
  const std::string what = byPath ? "the ODBC driver is named by its file " + driver + ", so unixODBC uses Threading 0"
                                  : "the ODBC driver [" + driver + "] has Threading = " +
                                        (threading.empty() ? std::string("0 (not set)") : threading);
  report.Warning(what + ": the one connection the library shares between the host's threads is then not "
                        "serialised, and concurrent calls can fail or crash",
                 byPath ? "register the driver in odbcinst.ini with \"Threading = 2\" and name it in the "
                          "connection (Driver=SQLite3 / DSN), see examples/odbcinst.ini"
                        : "set \"Threading = 2\" in the [" + driver + "] section of odbcinst.ini "
                          "($ODBCSYSINI/odbcinst.ini or /etc/odbcinst.ini)");
}

bool CheckSqliteFile(DoctorReport& report, const std::string& connectionString) {
  const std::string database = Setting(connectionString, "Database");
  if (database.empty()) return true;  // the driver's own default; the connection check says more
  report.Value("SQLite database file", database);
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload does not throw, and a failed check reads as not existing. Returning
  // false here keeps the SQLite driver from creating an empty file on connect.
  if (!fs::exists(database, error)) {
    report.Problem("the SQLite database file " + database + " does not exist (connecting would create it empty, "
                       "without the tables); not connected",
                   "create it with its tables: sqlite3 '" + database + "' < " +
                       SchemaScript(provider::SqlDialect::kSqlite) + ", or correct Database= of the data source");
    return false;
  }
  // Writing needs the file open for writing and, for the journal, the directory.
  std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
  // A relative Database path is resolved against the current directory before taking its parent
  // for the probe.
  const fs::path directory = fs::absolute(database, error).parent_path();
  const std::string probe = (directory / ".tallowmere-doctor-probe").string();
  // The probe file is deleted only when writing it succeeded, so a failed write leaves nothing to
  // clean up.
  const bool directoryWritable = platform::ReplaceFileContents(probe, "probe\n");
  if (directoryWritable) platform::DeleteFile(probe);
  // An unwritable file or directory is reported but still returns true, so the connection check
  // runs and can report more.
  if (!file.is_open() || !directoryWritable) {
    report.Problem("the SQLite database " + database + " cannot be written (" +
                       (!file.is_open() ? "the file" : "its directory, where SQLite keeps its journal") +
                       "): every add, edit and remove would fail",
                   "give the user the mail server runs as write access to the file and its directory: chown USER '" +
                       database + "' '" + directory.string() + "'");
  }
  return true;
}

}  // namespace

bool CheckOdbcSetup(DoctorReport& report, const provider::ProviderSettings& settings, int32_t connectionMode) {
  const std::string& connection = settings.ConnectionString;
  if (connection.empty()) return true;
  // The Threading check runs only when connectionMode is 0. A missing Driver attribute gives an
  // empty name, which CheckThreading ignores.
  if (connectionMode == 0) CheckThreading(report, Setting(connection, "Driver"));
  if (settings.Dialect == provider::SqlDialect::kSqlite) return CheckSqliteFile(report, connection);
  return true;
}

}  // namespace tallowmere::host
