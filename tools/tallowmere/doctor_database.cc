// Database check of `tallowmere doctor` over unixODBC.
#include "tools/tallowmere/doctor_database.h"

#include "platform/odbc_api.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/file_system.h"
#include "platform/host_info.h"
#include "provider/connection.h"

namespace tallowmere::host {
namespace {

// An ODBC handle freed when it goes out of scope.
class OdbcHandle {
 public:
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) handle_ = SQL_NULL_HANDLE;
  }
  // Locals are destroyed in reverse order, so in CheckDatabase the connection (declared after the
  // environment) is disconnected and freed before the environment. SQLDisconnect runs only for a
  // connection handle marked connected.
  ~OdbcHandle() {
    if (handle_ == SQL_NULL_HANDLE) return;
    if (type_ == SQL_HANDLE_DBC && connected_) SQLDisconnect(handle_);
    SQLFreeHandle(type_, handle_);
  }
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  SQLHANDLE get() const { return handle_; }
  // Call only after SQLDriverConnect succeeded, so that the destructor disconnects a live
  // connection.
  void MarkConnected() { connected_ = true; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

// When no diagnostic record can be read, state and message stay empty and native stays 0.
struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
};

// Only record 1 is read. The 6-byte state buffer holds the five-character SQLSTATE and its
// terminator. A longer message is truncated to the 1024-byte buffer with SQL_SUCCESS_WITH_INFO,
// which SQL_SUCCEEDED still accepts.
Diagnostic FirstDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostic d;
  SQLCHAR state[6] = {0};
  SQLCHAR message[1024] = {0};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &d.native, message, sizeof message, &length))) {
    d.state = reinterpret_cast<char*>(state);
    d.message = reinterpret_cast<char*>(message);
  }
  return d;
}

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Plain words for the usual reasons a connect fails.
std::string ConnectFix(const Diagnostic& d, const std::string& settingsKey) {
  // Messages are uppercased so the substring tests ignore case, e.g. "Access denied for user"
  // matches "ACCESS DENIED". The first matching test decides the advice, so a diagnostic with an
  // 08 state but native 1045 gets the login advice, because that test comes first.
  const std::string message = Upper(d.message);
  if (d.state == "IM002") {
    return "the data source (DSN) is not defined: add it to odbc.ini (unixODBC reads $ODBCINI, ~/.odbc.ini "
           "and /etc/odbc.ini; see examples/odbc.ini) or give a complete \"Data Source\" connection string "
           "under [HKEY_LOCAL_MACHINE\\" + settingsKey + "]";
  }
  if (d.state == "IM003" || message.find("CAN'T OPEN LIB") != std::string::npos ||
      message.find("FILE NOT FOUND") != std::string::npos) {
    return "the ODBC driver could not be loaded: install it (odbc-mariadb, libsqliteodbc) and register it in "
           "odbcinst.ini ($ODBCSYSINI/odbcinst.ini or /etc/odbcinst.ini; see examples/odbcinst.ini)";
  }
  if (d.state == "28000" || d.native == 1045 || message.find("ACCESS DENIED") != std::string::npos ||
      message.find("LOGIN FAILED") != std::string::npos) {
    return "the database refused the login: check \"UserName\" and \"Password\" under [HKEY_LOCAL_MACHINE\\" +
           settingsKey + "] (or UID/PWD in the connection string) and the user's grants on the server";
  }
  if (d.native == 1049 || message.find("UNKNOWN DATABASE") != std::string::npos) {
    return "the database named in the DSN or connection string does not exist: create it, then the tables";
  }
  // rfind("08", 0) == 0 tests for the prefix, so it matches any SQLSTATE of class 08, such as
  // "08001" or "08S01". HYT00 is the ODBC timeout state, which the 5-second login timeout set in
  // CheckDatabase can produce.
  if (d.native == 2002 || d.native == 2003 || d.native == 2013 || d.state.rfind("08", 0) == 0 ||
      d.state == "HYT00") {
    return "the database server cannot be reached: start it, or correct SERVER/SOCKET/PORT of the data source";
  }
  return "correct the connection settings under [HKEY_LOCAL_MACHINE\\" + settingsKey +
         "] or the data source they name";
}

// Column names of `table`, or the diagnostic of the failed query.
bool ReadColumns(SQLHDBC dbc, const std::string& table, std::set<std::string>& columns, Diagnostic& error) {
  // The statement handle is freed when the function returns. If it cannot be allocated, the
  // diagnostic is read from the connection instead.
  OdbcHandle statement(SQL_HANDLE_STMT, dbc);
  if (statement.get() == SQL_NULL_HANDLE) {
    error = FirstDiagnostic(SQL_HANDLE_DBC, dbc);
    return false;
  }
  // WHERE 1=0 returns no rows but still describes the result set, so the columns are known without
  // reading any data.
  std::string text = "SELECT * FROM " + table + " WHERE 1=0";
  SQLRETURN rc = SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    error = FirstDiagnostic(SQL_HANDLE_STMT, statement.get());
    return false;
  }
  SQLSMALLINT count = 0;
  // If SQLNumResultCols fails, count stays 0 and the set stays empty, so the caller reports every
  // expected column as missing.
  SQLNumResultCols(statement.get(), &count);
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // A column whose description fails is left out, and its name can be cut at 255 bytes. Names
    // are uppercased so that CheckDatabase matches "ListName" against "LISTNAME".
    if (SQL_SUCCEEDED(SQLDescribeCol(statement.get(), static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength,
                                     &type, &size, &digits, &nullable))) {
      columns.insert(Upper(reinterpret_cast<char*>(name)));
    }
  }
  return true;
}

// kSqlServer breaks out of the switch to the final return, which also serves any dialect value not
// listed.
std::string CreateHint(provider::SqlDialect dialect) {
  const std::string script = SchemaScript(dialect);
  switch (dialect) {
    case provider::SqlDialect::kSqlite: return "create the tables: sqlite3 DATABASE-FILE < " + script;
    case provider::SqlDialect::kMySql: return "create the tables: mariadb DATABASE < " + script;
    case provider::SqlDialect::kSqlServer: break;
  }
  return "create the tables: sqlcmd -d DATABASE -i " + script;
}

}  // namespace

// Any library name other than "listprov" gets the SMTP tables. The column names are compared
// without regard to case, so their spelling here only matters for the messages.
const std::vector<ExpectedTable>& TablesOf(const std::string& library) {
  static const std::vector<ExpectedTable> list = {
      {"LIST",
       {"ID", "ListName", "AccountName", "ListType", "ModeratorAddress", "Status", "Description",
        "HeaderAnnotationStatus", "HeaderAnnotation", "FooterAnnotationStatus", "FooterAnnotation", "ListAddress",
        "SubscribeMessageFileStatus", "SubscribeMessageFile", "UnsubscribeMessageFileStatus",
        "UnsubscribeMessageFile", "SubjectSuffixStatus", "SubjectSuffix", "SubjectPrefixStatus", "SubjectPrefix",
        "Owner", "HelpMessageFileStatus", "HelpMessageFile", "RemovalMessageFileStatus", "RemovalMessageFile",
        "ReplyToMode", "MaxMessageSize", "PostingMode", "SubScriptionMode", "AuthenticationMode", "Password",
        "DigestMode", "DigestMailbox", "DigestAnnotationMode", "DigestAttachmentMode",
        "DigestMessageSeparationMode", "DigestSchedulingStatus", "DigestSchedulingMode",
        "DigestSchedulingInterval", "FromAddressMode"}},
      {"LIST_MEMBER", {"ID", "Address", "Postoffice", "Mailbox"}},
  };
  static const std::vector<ExpectedTable> smtp = {
      {"DOMAIN",
       {"ID", "DomainName", "Status", "RedirectionStatus", "RedirectionHosts", "Account", "RetainMode",
        "PollForMessages", "UpStreamHost", "PollInterval", "AliasMode", "AliasValue"}},
      {"SMTP_ACCESS", {"ID", "Mode", "AddressMask", "Status", "Account", "AccessRight"}},
      {"SMTP_BLACKLIST", {"ID", "TargetDomainName", "BannedDomainName", "Status", "Account"}},
  };
  return library == "listprov" ? list : smtp;
}

// The script is looked for in the installed layout (bin/../share/tallowmere/schema) and then the
// source-tree layout (bin/../../schema). The first candidate whose attributes are not 0xFFFFFFFFu
// wins; failing both, the path is relative to the current directory. For example,
// /usr/bin/tallowmere gives /usr/bin/../share/tallowmere/schema/sqlite.sql.
std::string SchemaScript(provider::SqlDialect dialect) {
  const char* file = dialect == provider::SqlDialect::kSqlite  ? "sqlite.sql"
                     : dialect == provider::SqlDialect::kMySql ? "mariadb.sql"
                                                               : "sqlserver.sql";
  std::string exe = platform::ExecutablePath();
  const size_t slash = exe.rfind('/');
  // An executable path without a slash falls back to ".", which makes both candidates relative.
  const std::string bin = slash == std::string::npos ? "." : exe.substr(0, slash);
  for (const std::string& candidate :
       {bin + "/../share/tallowmere/schema/" + file, bin + "/../../schema/" + file}) {
    if (platform::GetFileAttributes(candidate) != 0xFFFFFFFFu) return candidate;
  }
  return std::string("schema/") + file;
}

// Connects once with the provider's settings, reports the outcome, and then checks each expected
// table of the library for readability and for its columns. A failed connect ends the check after
// one Problem with advice from ConnectFix.
void CheckDatabase(DoctorReport& report, const std::string& library, const provider::ProviderSettings& settings,
                   const std::string& settingsKey) {
  if (settings.ConnectionString.empty()) return;  // already reported by the configuration check
  OdbcHandle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  if (env.get() == SQL_NULL_HANDLE) {
    report.Problem("unixODBC could not create an environment", "install unixodbc");
    return;
  }
  // ODBC 3 requires the version attribute to be set on the environment before a connection handle
  // is allocated from it.
  SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  OdbcHandle dbc(SQL_HANDLE_DBC, env.get());
  // The login timeout keeps an unreachable server from stalling the doctor.
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);

  // The dialect's additions to the connection string (MariaDB: found rows,
  // no backslash escapes) come from the provider core, as in the libraries.
  provider::Settings().Dialect = settings.Dialect;
  std::string effective = provider::EffectiveConnectionString(settings.ConnectionString);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnect(dbc.get(), nullptr, reinterpret_cast<SQLCHAR*>(effective.data()), SQL_NTS,
                                        out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  // The report shows the configured string with its password masked, not the effective string with
  // the dialect's additions.
  const std::string masked = provider::MaskPassword(settings.ConnectionString);
  if (!SQL_SUCCEEDED(rc)) {
    const Diagnostic d = FirstDiagnostic(SQL_HANDLE_DBC, dbc.get());
    report.Problem("cannot connect with \"" + masked + "\": [" + d.state + "] (native " + std::to_string(d.native) +
                       ") " + d.message,
                   ConnectFix(d, settingsKey));
    return;
  }
  // The connection is marked before any later return so that it is always disconnected on the way
  // out.
  dbc.MarkConnected();
  report.Ok("connected with \"" + masked + "\"");

  for (const ExpectedTable& table : TablesOf(library)) {
    std::set<std::string> columns;
    Diagnostic error;
    // Each table is checked on its own: an unreadable table gets a creation hint, and the loop
    // moves on to the next one.
    if (!ReadColumns(dbc.get(), table.name, columns, error)) {
      report.Problem(std::string("table ") + table.name + " cannot be read: [" + error.state + "] " + error.message,
                     CreateHint(settings.Dialect));
      continue;
    }
    std::string missing;
    for (const char* column : table.columns) {
      // Missing columns are joined with ", " in the expected order, e.g. "Status, Account".
      if (columns.count(Upper(column)) == 0) missing += (missing.empty() ? "" : ", ") + std::string(column);
    }
    if (missing.empty()) {
      report.Ok(std::string("table ") + table.name + " has its " + std::to_string(table.columns.size()) +
                " columns");
    } else {
      report.Problem(std::string("table ") + table.name + " lacks the column(s) " + missing,
                     std::string("recreate ") + table.name + " from " + SchemaScript(settings.Dialect) +
                         " (or add the columns with ALTER TABLE)");
    }
  }
}

}  // namespace tallowmere::host
