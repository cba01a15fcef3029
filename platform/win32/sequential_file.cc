// A log file read once from start to end, on Win32 file calls. Only a disk
// file opens: a directory is refused as "nothing there" (ERROR_DIRECTORY), a
// device ("NUL", "CON", "\\.\..."), a named pipe or anything else that
// GetFileType does not call a disk file is refused with
// ERROR_INVALID_PARAMETER before a byte is read. The file is shared for
// reading, writing and deletion, so the mail server may go on writing or
// rotate it meanwhile; reads end at the size it had when it was opened.
#include "platform/win32/windows_api.h"

#include "platform/sequential_file.h"

#include <string>

#include "platform/last_error.h"
#include "platform/win32/replace_file.h"

namespace tallowmere::platform {

SequentialFile::~SequentialFile() { Close(); }

bool SequentialFile::Open(std::string_view path) {
  Close();
  HANDLE file = win32::OpenForReading(std::string(path), FILE_FLAG_SEQUENTIAL_SCAN);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!::GetFileSizeEx(file, &size)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = static_cast<uint64_t>(size.QuadPart);
  offset_ = 0;
  return true;
}

long SequentialFile::Read(void* buffer, size_t size) {
  if (handle_ == -1) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  const uint64_t left = size_ - offset_;
  if (size > left) size = static_cast<size_t>(left);
  if (size > (1u << 30)) size = 1u << 30;
  if (size == 0) return 0;
  DWORD read = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(size), &read, nullptr)) return -1;
  offset_ += read;
  return static_cast<long>(read);
}

void SequentialFile::Close() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace tallowmere::platform
