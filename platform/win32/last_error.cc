// The thread's last system error number: GetLastError itself.
#include "platform/win32/windows_api.h"

#include "platform/last_error.h"

#include <cstdio>

namespace tallowmere::platform {

int LastError() { return static_cast<int>(::GetLastError()); }
void SetLastError(int code) { ::SetLastError(static_cast<DWORD>(code)); }

const int kErrorInvalidArgument = ERROR_INVALID_PARAMETER;
const int kErrorNoMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kErrorTimedOut = ERROR_TIMEOUT;
const int kErrorAccessDenied = ERROR_ACCESS_DENIED;
const int kErrorIo = ERROR_WRITE_FAULT;
const int kErrorNotFound = ERROR_PATH_NOT_FOUND;

bool IsNotFoundError(int code) {
  // ERROR_DIRECTORY counts as not found because directory opens report a wrong entry type with
  // that code.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
}

std::string ErrorMessage(int code) {
  char text[512] = {};
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  // Trailing CR, LF, spaces and periods are stripped, so "Access is denied.\r\n" becomes "Access
  // is denied".
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                        text[length - 1] == '.')) {
    --length;
  }
  // An unknown code or a failed FormatMessageA falls back to "system error " followed by the
  // number.
  if (length == 0) {
    std::snprintf(text, sizeof text, "system error %d", code);
    return text;
  }
  return std::string(text, length);
}

}  // namespace tallowmere::platform
