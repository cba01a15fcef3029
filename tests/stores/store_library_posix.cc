// The POSIX side of the store test support: a REGEDIT4 registry file named
// by TALLOWMERE_REGISTRY, and libraries loaded with dlopen.
#include "store_library.h"

#include "support/test_process.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tallowmere::testing {
namespace fs = std::filesystem;
namespace {

std::string RegistryText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void WriteRegistry(const fs::path& file, Engine engine, ConnectionMode mode, const std::string& connectionString) {
  const char* provider = engine == Engine::kSqlite ? "SQLite" : "MySQL";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "REGEDIT4\r\n\r\n";
  for (const char* connector : {"LS", "SMTP"}) {
    const std::string key =
        std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\") + connector +
        "\\Providers\\Configuration";
    out << "[" << key << "]\r\n\"Current Provider\"=\"" << provider << "\"\r\n\r\n";
    out << "[" << key << "\\" << provider << "]\r\n\"Data Source\"=\"" << RegistryText(connectionString)
        << "\"\r\n\r\n";
  }
  char dword[16];
  std::snprintf(dword, sizeof dword, "%08x", static_cast<unsigned>(mode));
  out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Providers]\r\n"
      << "\"Connection Mode\"=dword:" << dword << "\r\n"
      << "\"Event Log Status\"=dword:00000000\r\n\r\n";
}

StoreLibrary::StoreLibrary(const std::string& name, const fs::path& registry) {
  static std::atomic<int> counter{0};
  const fs::path original = TestBuildDir() / "lib" / ("lib" + name + ".so");
  copy_ = fs::temp_directory_path() /
          ("tallowmere-" + name + "-" + std::to_string(TestProcessId()) + "-" + std::to_string(counter++) + ".so");
  std::error_code ec;
  fs::copy_file(original, copy_, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error_ = "cannot copy " + original.string() + ": " + ec.message();
    return;
  }
  SetTestEnvironment("TALLOWMERE_REGISTRY", registry.c_str());
  handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = dlerror();
}

StoreLibrary::~StoreLibrary() {
  // The library stays loaded: it keeps process-wide objects that live until
  // the process ends (as in a host), and its unload runs at exit. Only its
  // file copy goes now; the mapping stays valid.
  std::error_code ec;
  fs::remove(copy_, ec);
}

void* StoreLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace tallowmere::testing
