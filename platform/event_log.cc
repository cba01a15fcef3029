// Event-log stand-in: the system log (event_log_system.h) and the optional
// JSON-lines file. The JSON file is opened with O_APPEND for every entry and
// the line is handed to one write(2), so lines of concurrent writers (threads
// or processes) never interleave.
#include "platform/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/event_log_system.h"
#include "platform/json_text.h"

namespace tallowmere::platform {

namespace {

void AppendJsonLine(const char* path, std::string_view source, uint16_t type, uint32_t id,
                    std::string_view first, std::string_view second) {
  const std::string line = EventJsonLine(source, type, id, first, second);

  const int saved = errno;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ssize_t written;
    do {
      written = write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    close(fd);
  }
  errno = saved;
}

}  // namespace

bool ReportEvent(std::string_view source, uint16_t type, uint32_t id, std::string_view first,
                 std::string_view second) {
  if (source.empty()) return false;
  WriteSystemLog(source, type, id, first, second);
  const char* path = std::getenv("TALLOWMERE_EVENTLOG");
  if (path != nullptr && *path != '\0') AppendJsonLine(path, source, type, id, first, second);
  return true;
}

}  // namespace tallowmere::platform
