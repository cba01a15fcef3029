// A file read once from start to end, as the log processing reads its logs.
// Only a regular file opens, and opening never waits: a FIFO without a
// writer, a device (also behind a symbolic link), a socket or a directory is
// refused, never opened for reading. Reads end at the size the file had when
// it was opened, so a log that grows while it is read ends where it stood
// then. Reads copy into the caller's buffer; the file is not mapped, because
// a mapped file that another process cuts short kills the whole host
// process with SIGBUS. One object serves one reader (not thread-safe);
// failures return false or −1 and set LastError() to the errno value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallowmere::platform {

class SequentialFile {
 public:
  SequentialFile() = default;
  ~SequentialFile();
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  // Opens the file at path (a system path, see file_system.h). False when
  // nothing is there (ENOENT, ENOTDIR), for a directory (EISDIR), for any
  // other entry that is not a regular file (EINVAL), and when the open fails
  // (its errno: EACCES, EIO, ...).
  bool Open(std::string_view path);

  // Up to size bytes into buffer: the count, 0 once the size at open is
  // reached (or the file ends before it), −1 on a read error.
  long Read(void* buffer, size_t size);

  // The size the file had when it was opened.
  uint64_t size() const { return size_; }

  void Close();

 private:
  intptr_t handle_ = -1;  // the descriptor; a HANDLE (-1 when none) on Windows
  uint64_t size_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace tallowmere::platform
