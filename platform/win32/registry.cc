// The registry: RegOpenKeyExA and RegQueryValueExA under HKEY_LOCAL_MACHINE,
// read only. Values come back as the 8-bit read gives them (texts converted
// by the system to the ANSI code page, with their terminating NUL).
#include "platform/win32/windows_api.h"

#include "platform/registry.h"

namespace tallowmere::platform {

namespace {

// Closes a key when it goes out of scope.
class Key {
 public:
  explicit Key(std::string_view path) {
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::string RegistryFilePath() { return {}; }  // the real registry, no file

std::optional<RegistryValue> ReadRegistryValue(std::string_view keyPath, std::string_view valueName) {
  Key key(keyPath);
  if (key.get() == nullptr) return std::nullopt;
  const std::string name = valueName == "@" ? std::string() : std::string(valueName);
  RegistryValue value;
  DWORD size = 0;
  // The value may grow between the size query and the read: ask again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = REG_NONE;
    LONG rc = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    value.data.assign(size, '\0');
    rc = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                            reinterpret_cast<BYTE*>(value.data.data()), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    value.type = type;
    return value;
  }
  return std::nullopt;
}

bool RegistryKeyExists(std::string_view keyPath) { return Key(keyPath).get() != nullptr; }

}  // namespace tallowmere::platform
