// The file system on Win32: paths go to the system as the host gives them
// (drive letters, "\" and "/"; letter case is the file system's business),
// and attributes are the real ones.
#include "platform/win32/windows_api.h"

#include "platform/file_system.h"

#include "platform/last_error.h"
#include "platform/win32/replace_file.h"

namespace tallowmere::platform {

// Every "/" becomes "\" and nothing else changes, so "C:/a/b" becomes "C:\a\b"; drive letters,
// letter case and existing backslashes pass through, and an empty path stays empty.
std::string ToNativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

// True only when CreateDirectoryA made a new directory; a directory that already exists also gives
// false, with the system's error left in LastError.
bool MakeDirectory(std::string_view path) { return ::CreateDirectoryA(std::string(path).c_str(), nullptr) != 0; }

bool DirectoryExists(std::string_view path) {
  // INVALID_FILE_ATTRIBUTES, for a missing path or a failed query, counts as absent, and a plain
  // file gives false.
  const DWORD attributes = ::GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A handle on an existing directory (not on a file), or INVALID_HANDLE_VALUE
// (LastError set).
HANDLE OpenDirectory(std::string_view path) {
  // Access 0 with full sharing only queries identity, so it never blocks other users of the
  // directory; FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a directory, but it opens plain
  // files too, hence the check below.
  HANDLE directory = ::CreateFileA(std::string(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION information;
  // A failed query or a plain file closes the handle and reports ERROR_DIRECTORY, which
  // IsNotFoundError counts as not found.
  if (directory != INVALID_HANDLE_VALUE && (!::GetFileInformationByHandle(directory, &information) ||
                                            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
    ::CloseHandle(directory);
    ::SetLastError(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  return directory;
}

}  // namespace

std::string RealDirectoryPath(std::string_view path) {
  HANDLE directory = OpenDirectory(path);
  if (directory == INVALID_HANDLE_VALUE) return {};
  // A MAX_PATH buffer is tried first; when it is too small the call returns the size needed
  // including the NUL, so one resize and a second call fit.
  std::string real(MAX_PATH, '\0');
  DWORD length = ::GetFinalPathNameByHandleA(directory, real.data(), static_cast<DWORD>(real.size()), 0);
  if (length >= real.size()) {
    real.resize(length);
    length = ::GetFinalPathNameByHandleA(directory, real.data(), static_cast<DWORD>(real.size()), 0);
  }
  ::CloseHandle(directory);
  // A length of zero is failure, and one still at least the buffer size means the path grew
  // between the calls; both give an empty string.
  if (length == 0 || length >= real.size()) return {};
  real.resize(length);
  // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share" is "\\server\share".
  if (real.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + real.substr(8);
  if (real.rfind("\\\\?\\", 0) == 0) return real.substr(4);
  return real;
}

// Compares volume and file index, so two spellings of one directory, such as "C:/x" and "c:\X",
// match; false when either name is not an openable directory.
bool SameDirectory(std::string_view a, std::string_view b) {
  HANDLE x = OpenDirectory(a);
  if (x == INVALID_HANDLE_VALUE) return false;
  HANDLE y = OpenDirectory(b);
  const bool same = y != INVALID_HANDLE_VALUE && win32::SameFile(x, y);
  if (y != INVALID_HANDLE_VALUE) ::CloseHandle(y);
  ::CloseHandle(x);
  return same;
}

uint32_t GetFileAttributes(std::string_view path) { return ::GetFileAttributesA(std::string(path).c_str()); }

bool DeleteFile(std::string_view path) { return ::DeleteFileA(std::string(path).c_str()) != 0; }

bool RemoveDirectory(std::string_view path) { return ::RemoveDirectoryA(std::string(path).c_str()) != 0; }

// ---------------------------------------------------------------------------
// Directory search: FindFirstFileA / FindNextFileA, in the system's order.

struct DirectorySearch::State {
  // ~State closes the search handle, so resetting state_ is enough to end a search.
  HANDLE search = INVALID_HANDLE_VALUE;
  ~State() {
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
  }
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() = default;

void DirectorySearch::Close() { state_.reset(); }
bool DirectorySearch::IsOpen() const { return state_ != nullptr; }

namespace {

void Take(const WIN32_FIND_DATAA& data, DirectoryEntry& entry) {
  entry.name = data.cFileName;
  entry.attributes = data.dwFileAttributes;
}

}  // namespace

// Any earlier search is closed first; on failure state_ stays empty, so a later Next reports
// ERROR_NO_MORE_FILES.
bool DirectorySearch::First(std::string_view pattern, DirectoryEntry& entry) {
  Close();
  WIN32_FIND_DATAA data;
  HANDLE search = ::FindFirstFileA(std::string(pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  state_ = std::make_unique<State>();
  state_->search = search;
  Take(data, entry);
  return true;
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
  if (!state_) {
    ::SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  WIN32_FIND_DATAA data;
  // The error, ERROR_NO_MORE_FILES at the end, is saved before Close because FindClose may
  // overwrite LastError.
  if (!::FindNextFileA(state_->search, &data)) {
    const DWORD error = ::GetLastError();
    Close();
    ::SetLastError(error);
    return false;
  }
  Take(data, entry);
  return true;
}

// ---------------------------------------------------------------------------

InputFile::~InputFile() { Close(); }

bool InputFile::Open(std::string_view path) {
  Close();
  HANDLE file = win32::OpenForReading(std::string(path), FILE_FLAG_SEQUENTIAL_SCAN);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

long InputFile::Read(void* buffer, size_t size) {
  if (handle_ == -1) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // At most 1 GiB per call fits both the DWORD count and the long result, so a caller must loop; 0
  // means end of file.
  const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &read, nullptr)) return -1;
  return static_cast<long>(read);
}

void InputFile::Close() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool ReplaceFileContents(std::string_view path, std::string_view contents) {
  std::string directory, name;
  // The attributes are read only under the directory's writers' lock, so no other writer changes
  // the target between the check and the replacement; a missing target becomes a new file.
  if (!win32::SplitPath(path, directory, name)) return false;
  win32::WritersLock lock(directory);
  if (!lock.ok()) return false;
  DWORD existing;
  if (!win32::ReplaceableAttributes(std::string(path), existing)) return false;
  return win32::ReplaceInDirectory(lock, directory, name, contents, existing);
}

}  // namespace tallowmere::platform
