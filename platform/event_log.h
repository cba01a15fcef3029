// The system event log. On Windows: RegisterEventSourceA, ReportEventA with
// the two strings, DeregisterEventSource (platform/win32/event_log.cc). On
// Linux the stand-in: the syslog socket /dev/log (event_log_syslog.cc: tag =
// source, facility mail, severity from the type: 1 error, 2 warning, 4
// information). On both, when $TALLOWMERE_EVENTLOG names a file, every entry
// is also appended to it as one JSON object per line:
// {"source":…,"type":…,"id":…,"strings":[first, second]}.
// Thread-safe; failures to write are ignored (the event log is best effort).
// The process's own syslog(3) settings (openlog's ident, options, facility)
// are never touched. errno is preserved.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallowmere::platform {

enum EventType : uint16_t { kEventError = 1, kEventWarning = 2, kEventInformation = 4 };

// Writes one entry. Returns false when the source could not be registered
// (empty source name), true otherwise.
bool ReportEvent(std::string_view source, uint16_t type, uint32_t id,
                 std::string_view first, std::string_view second);

}  // namespace tallowmere::platform
