// Entries that are not regular files, made where a test expects a file: a
// FIFO, a symbolic link to a device, a Unix socket. Each returns false when
// the entry could not be made. Test-only.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tallowmere::testing {

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

inline bool MakeDeviceLink(const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }

// A socket bound to path (no one listens; the entry stays when it closes).
inline bool MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return made;
}

}  // namespace tallowmere::testing
