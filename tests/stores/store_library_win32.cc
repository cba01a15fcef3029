// The Windows side of the store test support: the configuration goes to this
// process's own HKEY_LOCAL_MACHINE (RegOverridePredefKey, so that tests
// running side by side never see each other's), and libraries are copies of
// the DLLs loaded with LoadLibraryA (a copy under a new name is a new
// instance, as a new dlopen of a copy is on Linux).
#include "platform/win32/windows_api.h"

#include "store_library.h"

#include <atomic>
#include <memory>

#include "support/test_process.h"
#include "tests/windows/private_hklm.h"

namespace tallowmere::testing {
namespace fs = std::filesystem;

void WriteRegistry(const fs::path&, Engine engine, ConnectionMode mode, const std::string& connectionString) {
  // A fresh key each time, as the file is written afresh; it stays in force
  // (lazily read values are read from it) until the next one.
  static std::unique_ptr<PrivateHklm> hklm;
  hklm.reset();
  hklm = std::make_unique<PrivateHklm>();
  const std::string provider = engine == Engine::kSqlite ? "SQLite" : "MySQL";
  for (const char* connector : {"LS", "SMTP"}) {
    const std::string key =
        std::string("SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\") + connector + "\\Providers\\Configuration";
    hklm->Text(key, "Current Provider", provider);
    hklm->Text(key + "\\" + provider, "Data Source", connectionString);
  }
  hklm->Dword("SOFTWARE\\Tallowmere\\Tallowmere\\Providers", "Connection Mode", static_cast<uint32_t>(mode));
  hklm->Dword("SOFTWARE\\Tallowmere\\Tallowmere\\Providers", "Event Log Status", 0);
}

StoreLibrary::StoreLibrary(const std::string& name, const fs::path&) {
  static std::atomic<int> counter{0};
  const fs::path original = TestBuildDir() / "bin" / (name + ".dll");
  // Beside the build, not in the temporary directory: a loaded DLL cannot be
  // deleted, so the copies stay until scripts/test.sh --windows clears them.
  const fs::path dir = TestBuildDir() / "dll-copies";
  std::error_code ec;
  fs::create_directories(dir, ec);
  copy_ = dir / (name + "-" + std::to_string(TestProcessId()) + "-" + std::to_string(counter++) + ".dll");
  fs::copy_file(original, copy_, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error_ = "cannot copy " + original.string() + ": " + ec.message();
    return;
  }
  handle_ = ::LoadLibraryA(copy_.string().c_str());
  if (!handle_) error_ = "LoadLibrary " + copy_.string() + ": error " + std::to_string(::GetLastError());
}

// The library stays loaded, as in a host (its unload runs at exit).
StoreLibrary::~StoreLibrary() = default;

void* StoreLibrary::Symbol(const char* name) const {
  return handle_ ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

}  // namespace tallowmere::testing
