// Test support on Windows: HKEY_LOCAL_MACHINE of this process redirected to
// a key of its own (RegOverridePredefKey), so that tests write registry
// values with RegSetValueExA and the code under test reads them through
// HKEY_LOCAL_MACHINE as it always does, without touching the machine's real
// HKLM and without meeting tests that run beside them. The key is removed
// and the HKLM in force before restored at destruction (they nest, last made
// first gone). The computer's name, which the system reads from HKLM, is
// copied in.
#pragma once

#include "platform/win32/windows_api.h"

#include <cstdint>
#include <string>

namespace tallowmere::testing {

class PrivateHklm {
 public:
  PrivateHklm();
  ~PrivateHklm();
  PrivateHklm(const PrivateHklm&) = delete;
  PrivateHklm& operator=(const PrivateHklm&) = delete;

  // Values under HKLM\<key> (the key is made when missing). False on failure.
  bool Text(const std::string& key, const std::string& name, const std::string& value);
  bool Dword(const std::string& key, const std::string& name, uint32_t value);
  bool Raw(const std::string& key, const std::string& name, DWORD type, const std::string& bytes);

 private:
  std::string path_;  // under HKEY_CURRENT_USER
  HKEY root_ = nullptr;
  PrivateHklm* previous_ = nullptr;
};

}  // namespace tallowmere::testing
