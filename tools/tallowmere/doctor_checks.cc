// The configuration checks of `tallowmere doctor`.
#include "tools/tallowmere/doctor_checks.h"

#include "platform/odbc_api.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/registry_read.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "provider/connection.h"
#include "provider/settings.h"
#include "tools/tallowmere/doctor_database.h"
#include "tools/tallowmere/library.h"
#include "tools/tallowmere/doctor_odbc.h"

namespace tallowmere::host {
namespace {

// The registry key holding "Mail Root". Its existence, or that of the providers key, tells whether
// any configuration is present at all.
constexpr const char kMailRootKey[] = "SOFTWARE\\Tallowmere\\Tallowmere";
constexpr const char kDefaultMailRoot[] = "D:\\Tallowmere\\Postoffices";
// The value of platform::GetFileAttributes that the checks here take as "file does not exist".
constexpr uint32_t kMissing = 0xFFFFFFFFu;

// Formats a key like a .reg section header, e.g. "SOFTWARE\\X" becomes
// "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]".
std::string Hklm(const std::string& key) { return "[HKEY_LOCAL_MACHINE\\" + key + "]"; }

std::string Examples() {
  // Tells an installed program from a source-tree build by whether the SQLite schema script text
  // mentions "/share/tallowmere/". The hint then points at the matching examples folder.
  return SchemaScript(provider::SqlDialect::kSqlite).find("/share/tallowmere/") != std::string::npos
             ? "share/tallowmere/examples/ of the installation"
             : "examples/config/ of the source tree";
}

// A text value as the libraries read it; nullopt when absent (or too long).
std::optional<std::string> ReadText(const std::string& key, const char* name, size_t size = 1024) {
  std::string buffer(size, '\0');
  // ReadRegistryString reports success as 1. A value that does not fit in `size` bytes fails too,
  // which callers read as absent. The buffer is then cut at the first NUL.
  if (ReadRegistryString(key.c_str(), name, buffer.data(), size) != 1) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Shows a DWORD value: read (and whether it was stored as a number) or the
// default the libraries use.
int32_t ShowNumber(DoctorReport& report, const std::string& key, const char* name, int32_t fallback,
                   const char* (*meaning)(int32_t) = nullptr) {
  // The 32 raw bits are reinterpreted as signed, so 0xFFFFFFFF shows as -1. The value shown, read
  // or default, is returned so callers can act on the setting actually in force.
  uint32_t raw = 0;
  const bool read = ReadRegistryDword(key.c_str(), name, &raw) == 1;
  const int32_t value = read ? static_cast<int32_t>(raw) : fallback;
  std::string shown = std::to_string(value);
  if (meaning != nullptr) shown += std::string(" (") + meaning(value) + ")";
  report.Value(name, shown, read ? "read" : "default");
  if (read) {
    // The number read succeeded. A value stored as another type means the libraries took its raw
    // bytes as a number.
    const auto stored = platform::ReadRegistryValue(key, name);
    if (stored && stored->type != platform::kRegDword) {
      report.Warning(std::string("\"") + name + "\" under " + Hklm(key) +
                         " is not stored as a dword; its raw bytes read as " + std::to_string(value),
                     std::string("write it as \"") + name + "\"=dword:0000000N");
    }
  } else {
    // The number read failed but a value exists under that name. The warning takes this as too
    // long to be a number, so the default applies.
    const auto stored = platform::ReadRegistryValue(key, name);
    if (stored) {
      report.Warning(std::string("\"") + name + "\" under " + Hklm(key) +
                         " is longer than 4 bytes and is ignored (the default applies)",
                     std::string("write it as \"") + name + "\"=dword:0000000N");
    }
  }
  return value;
}

const char* ConnectionModeMeaning(int32_t mode) { return mode == 0 ? "one shared connection" : "a connection per call"; }
const char* PoolingMeaning(int32_t mode) {
  // Values 1 and 2 both mean pooling off. Anything outside 1 to 4, including 0, leaves pooling
  // unset.
  switch (mode) {
    case 1:
    case 2: return "pooling off";
    case 3: return "one pool per driver";
    case 4: return "one pool per environment";
    default: return "pooling left unset";
  }
}
const char* EventLogMeaning(int32_t mode) {
  // 0 and every value other than 1 and 2 mean no event log entry.
  switch (mode) {
    case 1: return "the first database failure after load";
    case 2: return "every database failure";
    default: return "never";
  }
}
const char* RecoveryMeaning(int32_t mode) {
  return mode == 1 ? "pause 2 s and log after a failed connect" : "no pause";
}

const char* DialectName(provider::SqlDialect dialect) {
  // kSqlServer breaks out to the shared return, so any value outside the enum is also named
  // SqlServer.
  switch (dialect) {
    case provider::SqlDialect::kMySql: return "MySql (MariaDB/MySQL)";
    case provider::SqlDialect::kSqlite: return "Sqlite";
    case provider::SqlDialect::kSqlServer: break;
  }
  return "SqlServer";
}

// A cursor value: dialect-specific name, then the generic one, then default.
void ShowCursorValue(DoctorReport& report, const std::string& prefix, const char* generic, int32_t fallback) {
  // Always under the providers key. With prefix P and "Fetch Cursor Type", "PFetch Cursor Type" is
  // tried first, then the plain name, then the dialect default. The source column tells which one
  // won.
  const std::string specific = prefix + generic;
  uint32_t raw = 0;
  if (ReadRegistryDword(provider::kProvidersKey, specific.c_str(), &raw) == 1) {
    report.Value(specific, std::to_string(static_cast<int32_t>(raw)), "read");
  } else if (ReadRegistryDword(provider::kProvidersKey, generic, &raw) == 1) {
    report.Value(generic, std::to_string(static_cast<int32_t>(raw)), "read (no \"" + specific + "\")");
  } else {
    report.Value(specific, std::to_string(fallback), "default");
  }
}

// True when either provider's configuration carries a password ("Password",
// or PWD= in a "Data Source").
bool RegistryHoldsPassword() {
  for (const char* connector : {provider::kListConnectorKey, provider::kSmtpConnectorKey}) {
    provider::ProviderSettings settings;
    provider::LoadProviderSettings(connector, settings);
    // A PWD= in the connection string is detected by MaskPassword changing the string, not by
    // parsing it here.
    if (!settings.Password.empty() || provider::MaskPassword(settings.ConnectionString) != settings.ConnectionString) {
      return true;
    }
  }
  return false;
}

// Linux paths start with "/", Windows-style ones with "\" or a drive "X:".
bool IsAbsolutePath(const std::string& path) {
  // "C:x" also counts as absolute because only the second character is checked. The default mail
  // root "D:\\Tallowmere\\Postoffices" therefore passes.
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':'));
}

bool UnixOdbcPoolingOn() {
  char value[32] = {0};
  // An absent Pooling entry reads as "", so pooling counts as off. Only yes or on, in any case, or
  // "1" count as on.
  SQLGetPrivateProfileString("ODBC", "Pooling", "", value, sizeof value, "ODBCINST.INI");
  return strcasecmp(value, "yes") == 0 || strcmp(value, "1") == 0 || strcasecmp(value, "on") == 0;
}

}  // namespace

void CheckRegistryFile(DoctorReport& report) {
  const std::string path = platform::RegistryFilePath();
  // An empty path means the platform's own registry, with no file to check. Only the presence of
  // the two keys is reported there.
  if (path.empty()) {
    // The system's own registry (Windows): only its keys can be checked.
    report.Section("Registry");
    report.Value("store", "HKEY_LOCAL_MACHINE", "the system registry");
    if (!platform::RegistryKeyExists(kMailRootKey) && !platform::RegistryKeyExists(provider::kProvidersKey)) {
      report.Warning("the registry has no key " + Hklm(kMailRootKey) + ": every value takes its default",
                     "import one of the example .reg files with regedit and edit it");
    } else {
      report.Ok("the registry keys are there");
    }
    return;
  }
  report.Section("Registry file");
  const char* fromEnvironment = std::getenv("TALLOWMERE_REGISTRY");
  report.Value("file", path, fromEnvironment && *fromEnvironment ? "from TALLOWMERE_REGISTRY" : "default");
  const uint32_t attributes = platform::GetFileAttributes(path);
  if (attributes == kMissing) {
    report.Problem("the registry file " + path + " does not exist: every value takes its default (no database, "
                       "mail root " + kDefaultMailRoot + ")",
                   "copy registry-sqlite.reg (or -mariadb, -sqlserver) from " + Examples() + " to " + path +
                       " and edit it, or point TALLOWMERE_REGISTRY at your file");
    // The later checks would only repeat the missing file, so the section ends here. The same
    // holds for an unreadable file below.
    return;
  }
  platform::InputFile file;
  if (!file.Open(path)) {
    report.Problem("the registry file " + path + " cannot be read: every value takes its default",
                   "give the user that runs the mail server read access to " + path);
    return;
  }
  // Warns only when neither the mail root key nor the providers key exists. Either one is enough
  // for a pass.
  if (!platform::RegistryKeyExists(kMailRootKey) && !platform::RegistryKeyExists(provider::kProvidersKey)) {
    report.Warning("the registry file " + path + " has no key " + Hklm(kMailRootKey) +
                       " or below it that the libraries read",
                   "keys must be written in full, e.g. [HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]");
  } else {
    report.Ok("the registry file can be read");
  }
  std::error_code error;
  // If the permissions cannot be read, the check is skipped. The warning needs both a
  // world-readable file and a password somewhere in either provider's settings.
  const auto permissions = std::filesystem::status(path, error).permissions();
  if (!error && (permissions & std::filesystem::perms::others_read) != std::filesystem::perms::none &&
      RegistryHoldsPassword()) {
    report.Warning("the registry file " + path + " holds a database password and every user of this machine can "
                       "read it",
                   "chmod 640 '" + path + "' and give it the group of the mail server and of the tallowmere "
                   "runs: chgrp GROUP '" + path + "' (owner root)");
  }
  for (const char* name : {"TALLOWMERE_DRIVES", "TALLOWMERE_EVENTLOG", "ODBCSYSINI", "ODBCINI"}) {
    const char* value = std::getenv(name);
    report.Value(name, value && *value ? value : "(not set)", "environment");
  }
}

void CheckProvider(DoctorReport& report, const std::string& library, bool connect) {
  // Any library name other than "listprov" selects the SMTP connector key. Settings come from the
  // providers' own loader, so the shown connection string and dialect match what the library would
  // use.
  const std::string connector =
      library == "listprov" ? provider::kListConnectorKey : provider::kSmtpConnectorKey;
  report.Section("lib" + library + " " +
                 (library == "listprov" ? "(mailing lists and members)" : "(SMTP domains, access rules, blacklist)") +
                 ": " + Hklm(connector));
  provider::ProviderSettings settings;
  provider::LoadProviderSettings(connector.c_str(), settings);

  const std::optional<std::string> current = ReadText(connector, "Current Provider", 256);
  // Without a Current Provider, the connector key itself stands in as the settings key. Later
  // messages and CheckDatabase still name a key.
  std::string settingsKey = connector;
  if (!current || current->empty()) {
    report.Value("Current Provider", "(absent)", "default");
    report.Problem("no \"Current Provider\" under " + Hklm(connector) +
                       ": lib" + library + " has no database (SQL Server dialect, empty connection string)",
                   "add \"Current Provider\"=\"SQLite\" (or \"MySQL\") and its sub-key with the connection; see "
                   "registry-sqlite.reg in " + Examples());
  } else {
    report.Value("Current Provider", *current, "read");
    settingsKey = connector + "\\" + *current;
    report.Value("provider key", Hklm(settingsKey));
    // The raw value is fetched separately. If it exists but ReadText fails, the value exceeds the
    // 1024-byte buffer, which the warning calls longer than 1023 characters.
    const auto dataSource = platform::ReadRegistryValue(settingsKey, "Data Source");
    if (ReadText(settingsKey, "Data Source")) {
      report.Value("Data Source", provider::MaskPassword(settings.ConnectionString), "read");
      for (const char* name : {"Trusted Connection", "DSN", "UserName", "Password", "Connection Recovery Mode"}) {
        report.Value(name, "-", "not read: \"Data Source\" is given");
      }
    } else {
      if (dataSource) {
        report.Warning("\"Data Source\" under " + Hklm(settingsKey) + " is longer than 1023 characters and is ignored",
                       "shorten it, or use a DSN");
      }
      report.Value("Data Source", "(absent)", "the connection string is composed from the values below");
      // Trusted Connection defaults to 1. UserName and Password are shown only when it is stored
      // as exactly 0.
      const int32_t trusted = ShowNumber(report, settingsKey, "Trusted Connection", 1);
      const std::optional<std::string> dsn = ReadText(settingsKey, "DSN");
      report.Value("DSN", dsn.value_or(""), dsn ? "read" : "default");
      if (!dsn || dsn->empty()) {
        report.Problem("no \"DSN\" and no \"Data Source\" under " + Hklm(settingsKey),
                       "add \"DSN\"=\"name-in-odbc.ini\", or a complete \"Data Source\" connection string");
      }
      if (trusted == 0) {
        const std::optional<std::string> user = ReadText(settingsKey, "UserName");
        report.Value("UserName", user.value_or(""), user ? "read" : "default");
        report.Value("Password", settings.Password.empty() ? "(empty)" : "****",
                     ReadText(settingsKey, "Password") ? "read" : "default");
      } else {
        report.Value("UserName", "-", "not read: trusted connection");
        report.Value("Password", "-", "not read: trusted connection");
      }
      ShowNumber(report, settingsKey, "Connection Recovery Mode", 1, RecoveryMeaning);
    }
  }
  report.Value("dialect", DialectName(settings.Dialect));

  report.Value("providers key", Hklm(provider::kProvidersKey));
  const provider::DialectDefaults defaults = provider::DefaultsFor(settings.Dialect);
  // The connection mode in force is kept. It decides the pooling warning and is passed to
  // CheckOdbcSetup.
  const int32_t mode = ShowNumber(report, provider::kProvidersKey, "Connection Mode", defaults.connectionMode,
                                  ConnectionModeMeaning);
  ShowNumber(report, provider::kProvidersKey, "Connection Pooling Mode", defaults.poolingMode, PoolingMeaning);
  ShowNumber(report, provider::kProvidersKey, "Event Log Status", 1, EventLogMeaning);
  // Both fetch values and the exec value use the dialect's registry prefix. The cursor-type
  // default serves both Fetch and Exec.
  ShowCursorValue(report, defaults.registryPrefix, "Fetch Cursor Type", defaults.cursorType);
  ShowCursorValue(report, defaults.registryPrefix, "Fetch Concurrency Type", defaults.concurrency);
  ShowCursorValue(report, defaults.registryPrefix, "Exec Cursor Type", defaults.cursorType);

  if (settings.ConnectionStringTooLong) {
    report.Problem("the connection string composed from " + Hklm(settingsKey) +
                       " is longer than 1023 characters and is refused",
                   "shorten DSN, UserName or Password, or give a \"Data Source\"");
  }
  report.Value("connection string", settings.ConnectionString.empty()
                                        ? "(empty)"
                                        : provider::MaskPassword(settings.ConnectionString));
  // Any mode other than 0 means a connection per call. Without driver-manager pooling each call
  // then connects anew.
  if (mode != 0 && !UnixOdbcPoolingOn()) {
    report.Warning("a connection per call is configured but unixODBC pooling is off: every call connects anew",
                   "set \"Pooling = Yes\" in the [ODBC] section of odbcinst.ini ($ODBCSYSINI or /etc)");
  }
  // Config-only checks of the driver and (SQLite) the database file; a
  // missing SQLite file is not connected to, which would create it empty.
  if (CheckOdbcSetup(report, settings, mode) && connect) CheckDatabase(report, library, settings, settingsKey);
}

void CheckMailRoot(DoctorReport& report) {
  report.Section(std::string("libstatslog (statistics): ") + Hklm(kMailRootKey));
  const std::optional<std::string> configured = ReadText(kMailRootKey, "Mail Root");
  // An empty "Mail Root" counts the same as an absent one, and the default path is used.
  const bool useDefault = !configured || configured->empty();
  const std::string root = useDefault ? std::string(kDefaultMailRoot) : *configured;
  report.Value("Mail Root", root, useDefault ? "default" : "read");
  const std::string native = platform::ToNativePath(root);
  report.Value("directory", native);
  if (!IsAbsolutePath(root)) {
    report.Warning("\"Mail Root\" is the relative path " + root + ": each program finds it from its own working "
                       "directory, so the mail server, the scheduled runs and this program each get a tree of "
                       "their own",
                   "set an absolute path, e.g. \"Mail Root\"=\"/var/lib/tallowmere/postoffices\", under " +
                       Hklm(kMailRootKey));
  }
  if (useDefault) {
    report.Warning("\"Mail Root\" is not set; statistics go to the default " + std::string(kDefaultMailRoot) + " (" +
                       native + ")",
                   "set \"Mail Root\"=\"/var/lib/tallowmere/postoffices\" (or your path) under " + Hklm(kMailRootKey));
  }
  // Writability is tested only on an existing directory. A missing one ends the section with a
  // single problem.
  if (!platform::DirectoryExists(native)) {
    report.Problem("the mail root " + native + " does not exist",
                   "create it: mkdir -p '" + native + "' (owned by the user the mail server runs as)");
    return;
  }
  const std::string probe = native + "/.tallowmere-doctor-probe";
  // A small file is written and then deleted, since creating a file is the actual proof of write
  // access. Its name starts with a dot.
  if (!platform::ReplaceFileContents(probe, "probe\n")) {
    report.Problem("the mail root " + native + " is not writable: statistics cannot be stored",
                   "give the user the mail server runs as write access: chown -R USER '" + native + "'");
    return;
  }
  platform::DeleteFile(probe);
  report.Ok("the mail root exists and is writable");
}

void CheckLibraries(DoctorReport& report, const std::string& libraryDir) {
  report.Section("Libraries");
  report.Value("directory", libraryDir);
  for (const char* name : {"listprov", "smtpprov", "statslog"}) {
    // LibraryFile builds each library's path in the given directory. A file counts as missing
    // exactly when GetFileAttributes returns kMissing.
    const std::string path = LibraryFile(libraryDir, name);
    if (platform::GetFileAttributes(path) == kMissing) {
      report.Problem(path + " is missing", "build (cmake --build build) or install the project, or set "
                                           "TALLOWMERE_LIBRARY_DIR / --library-dir to where the libraries are");
    } else {
      report.Ok(path);
    }
  }
}

}  // namespace tallowmere::host
