#include "platform/sequential_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/last_error.h"

namespace tallowmere::platform {
namespace {

bool Fail(int code) {
  SetLastError(code);
  return false;
}

// The error for an entry that is there but is not a regular file.
int NotRegular(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

}  // namespace

SequentialFile::~SequentialFile() { Close(); }

bool SequentialFile::Open(std::string_view path) {
  Close();
  const std::string native = ToNativePath(path);
  if (native.empty()) return Fail(ENOENT);
  // Look before opening: opening a device or a FIFO can itself act or wait.
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(st));
  // The entry may have been replaced meanwhile: open without waiting, then
  // look again at what was opened.
  const int fd = FileFaultFires(kFileOpen) ? -1 : ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Fail(errno);
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : NotRegular(st);
  if (error != 0) {
    ::close(fd);
    return Fail(error);
  }
  handle_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  offset_ = 0;
#if defined(POSIX_FADV_SEQUENTIAL)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // a larger read-ahead; only a hint
#endif
  return true;
}

long SequentialFile::Read(void* buffer, size_t size) {
  if (handle_ < 0) {
    SetLastError(EBADF);
    return -1;
  }
  const uint64_t left = size_ - offset_;
  if (size > left) size = static_cast<size_t>(left);
  if (size == 0) return 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) {
      offset_ += static_cast<uint64_t>(n);
      return static_cast<long>(n);
    }
    if (errno != EINTR) {
      SetLastError(errno);
      return -1;
    }
  }
}

void SequentialFile::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace tallowmere::platform
