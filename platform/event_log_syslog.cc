// The system log on Linux: each entry is one message to the syslog socket
// /dev/log, in the form syslog daemons (rsyslog, syslog-ng, journald) take
// from syslog(3):
//   <PRI>Mmm dd hh:mm:ss TAG[PID]: event ID: FIRST: SECOND
// PRI is facility mail (2) * 8 plus the severity of the type (error 3,
// warning 4, information 6); the time is local; TAG is the entry's source,
// each blank, ':', '[', ']', control or non-ASCII byte written as '_' so that
// the daemon reads the whole source as the tag. Control characters in the
// strings are written as \n, \t, \r or \xNN, so one entry stays one line.
//
// The message is sent on a socket of its own, opened and closed per entry:
// openlog/syslog/closelog are never called, so the host's own syslog
// settings (ident, options, facility) stay exactly as the host made them.
// A datagram socket is tried first; a daemon listening on a stream socket
// gets the message with a NUL byte ending it, as syslog(3) sends it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/event_log.h"
#include "platform/event_log_system.h"

namespace tallowmere::platform {
namespace {

constexpr char kSocketPath[] = "/dev/log";
constexpr int kFacilityMail = 2 << 3;

int Severity(uint16_t type) {
  switch (type) {
    case kEventError: return 3;
    case kEventWarning: return 4;
    default: return 6;
  }
}

void AppendPrintable(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

void AppendTag(std::string& out, std::string_view source) {
  for (char c : source) {
    const auto byte = static_cast<unsigned char>(c);
    const bool cuts = byte <= 0x20 || byte >= 0x7F || c == ':' || c == '[' || c == ']';
    out += cuts ? '_' : c;
  }
}

// "Mmm dd hh:mm:ss" in local time, with English month names whatever the
// locale, the day padded with a blank.
void AppendTimestamp(std::string& out) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", kMonths[local.tm_mon % 12], local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  out += text;
}

// Sends the first `length` bytes of `message` over a new socket of `type`.
// Returns 0, or the errno value of a socket that could not be connected.
int Send(int type, const std::string& message, size_t length) {
  const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kSocketPath);
  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
  } else {
    ssize_t sent;
    do {
      sent = send(fd, message.data(), length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
  }
  close(fd);
  return error;
}

}  // namespace

void WriteSystemLog(std::string_view source, uint16_t type, uint32_t id, std::string_view first,
                    std::string_view second) {
  const int saved = errno;
  std::string message = '<' + std::to_string(kFacilityMail | Severity(type)) + '>';
  AppendTimestamp(message);
  message += ' ';
  AppendTag(message, source);
  message += '[' + std::to_string(getpid()) + "]: event " + std::to_string(id) + ": ";
  AppendPrintable(message, first);
  message += ": ";
  AppendPrintable(message, second);
  if (Send(SOCK_DGRAM, message, message.size()) == EPROTOTYPE) {
    Send(SOCK_STREAM, message, message.size() + 1);  // with the string's terminating NUL
  }
  errno = saved;
}

}  // namespace tallowmere::platform
