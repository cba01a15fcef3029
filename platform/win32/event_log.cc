// The system event log: RegisterEventSourceA, ReportEventA with the entry's
// two strings, DeregisterEventSource, for every entry. When
// $TALLOWMERE_EVENTLOG names a file, the entry is also appended to it as one
// JSON line (one WriteFile on a handle opened for appending, so lines of
// concurrent writers never interleave). The thread's last error is kept.
#include "platform/win32/windows_api.h"

#include "platform/event_log.h"

#include <cstdlib>
#include <string>

#include "platform/json_text.h"

namespace tallowmere::platform {

namespace {

void AppendJsonLine(const char* path, const std::string& line) {
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace

bool ReportEvent(std::string_view source, uint16_t type, uint32_t id, std::string_view first,
                 std::string_view second) {
  if (source.empty()) return false;
  const DWORD saved = ::GetLastError();
  // The JSON copy does not depend on the system log: it is written even when
  // the source cannot be registered.
  const char* path = std::getenv("TALLOWMERE_EVENTLOG");
  if (path != nullptr && *path != '\0') AppendJsonLine(path, EventJsonLine(source, type, id, first, second));
  HANDLE log = ::RegisterEventSourceA(nullptr, std::string(source).c_str());
  if (log == nullptr) {
    ::SetLastError(saved);
    return false;
  }
  const std::string firstText(first), secondText(second);
  const char* strings[2] = {firstText.c_str(), secondText.c_str()};
  ::ReportEventA(log, type, 0, id, nullptr, 2, 0, strings, nullptr);
  ::DeregisterEventSource(log);
  ::SetLastError(saved);
  return true;
}

}  // namespace tallowmere::platform
