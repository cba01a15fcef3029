// The Windows side of the test database helpers: the registry values of a
// RegistryFile go to this process's own HKEY_LOCAL_MACHINE.
#include "platform/win32/windows_api.h"

#include <cstdlib>
#include <memory>

#include "support/test_database.h"
#include "tests/windows/private_hklm.h"

namespace tallowmere::testing {

RegistryFile::RegistryFile() : system_(std::make_shared<PrivateHklm>()) { Write(); }

RegistryFile::~RegistryFile() = default;

// Entries hold the .reg form of their data: "text" (with \\ and \") or
// dword:XXXXXXXX.
void RegistryFile::Write() const {
  auto* hklm = static_cast<PrivateHklm*>(system_.get());
  for (const Entry& e : entries_) {
    if (e.data.rfind("dword:", 0) == 0) {
      hklm->Dword(e.key, e.name, static_cast<uint32_t>(std::strtoul(e.data.c_str() + 6, nullptr, 16)));
      continue;
    }
    std::string text;
    for (size_t i = 1; i + 1 < e.data.size(); ++i) {
      if (e.data[i] == '\\' && i + 2 < e.data.size()) ++i;
      text += e.data[i];
    }
    hklm->Text(e.key, e.name, text);
  }
}

}  // namespace tallowmere::testing
