/*
 * Redirects this process's HKEY_LOCAL_MACHINE to a new key under HKEY_CURRENT_USER, so that values
 * written through Raw (which Text and Dword encode for and call) are what the code under test
 * reads through HKLM. Instances form a stack through the static pointer returned by Current().
 * Each constructor records the instance in force as previous_. Each destructor points HKLM back at
 * that instance's root, or at the real HKLM when there is none, and then deletes its own tree.
 */
#include "tests/windows/private_hklm.h"

#include <atomic>

namespace tallowmere::testing {

namespace {

// The system reads the computer's name from HKEY_LOCAL_MACHINE.
constexpr const char* kComputerNameKeys[] = {
    "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
    "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
};

// The one in force.
PrivateHklm*& Current() {
  static PrivateHklm* current = nullptr;
  return current;
}

}  // namespace

PrivateHklm::PrivateHklm() {
  static std::atomic<int> counter{0};
  char name[256] = {};
  DWORD size = sizeof name - 1;
  const bool haveName = ::GetComputerNameA(name, &size) != 0;
  // The process id plus a per-process counter keeps nested instances and parallel test processes
  // apart, e.g. Software\TallowmereTests\1234-0 for the first instance.
  path_ = "Software\\TallowmereTests\\" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
  ::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr);
  previous_ = Current();
  Current() = this;
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_);
  for (const char* key : kComputerNameKeys) {
    // This runs after the override, so Text writes the name into the private tree, not into the
    // real HKLM.
    if (haveName) Text(key, "ComputerName", name);
  }
}

PrivateHklm::~PrivateHklm() {
  ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, previous_ != nullptr ? previous_->root_ : nullptr);
  Current() = previous_;
  if (root_ != nullptr) ::RegCloseKey(root_);
  ::RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
}

bool PrivateHklm::Raw(const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
  HKEY handle;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG rc = ::RegSetValueExA(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()));
  ::RegCloseKey(handle);
  return rc == ERROR_SUCCESS;
}

bool PrivateHklm::Text(const std::string& key, const std::string& name, const std::string& value) {
  // The size includes the terminating NUL, which REG_SZ data carries.
  return Raw(key, name, REG_SZ, std::string(value.c_str(), value.size() + 1));
}

bool PrivateHklm::Dword(const std::string& key, const std::string& name, uint32_t value) {
  // These are the four bytes of value in memory order, which is little-endian on Windows.
  return Raw(key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

}  // namespace tallowmere::testing
