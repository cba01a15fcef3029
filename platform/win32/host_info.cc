// Computer name and executable path from Win32.
#include "platform/win32/windows_api.h"

#include "platform/host_info.h"

namespace tallowmere::platform {

std::string ComputerName() {
  char name[200] = {};
  // On success size becomes the length without the NUL.
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size)) return {};
  return std::string(name, size);
}

std::string ExecutablePath() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means GetModuleFileNameA truncated the path, so an empty string is
  // returned instead of a cut path.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::string(path, length);
}

}  // namespace tallowmere::platform
