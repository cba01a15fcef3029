// The system's own log behind the event-log stand-in (platform/event_log.h):
// one entry per call, best effort, thread-safe, errno preserved. On Linux it
// is the syslog socket (event_log_syslog.cc).
#pragma once

#include <cstdint>
#include <string_view>

namespace tallowmere::platform {

// Writes one entry of `type` (1 error, 2 warning, 4 information) from
// `source` with the identifier and the two strings. Failures are ignored.
void WriteSystemLog(std::string_view source, uint16_t type, uint32_t id, std::string_view first,
                    std::string_view second);

}  // namespace tallowmere::platform
