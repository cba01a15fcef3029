// The writers' lock and the atomic replacement on Win32. See replace_file.h.
#include "platform/win32/replace_file.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/lock_file.h"

namespace tallowmere::platform::win32 {

namespace {

// A reader that opened the target without FILE_SHARE_DELETE (the system's
// own profile functions do) blocks the move for the moment of its read.
constexpr int kMoveAttempts = 100;
constexpr DWORD kMoveRetryMs = 10;

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

// Directories this process has already swept, by their lower-cased path.
bool FirstVisit(const std::string& directory) {
  static std::mutex* mutex = new std::mutex;  // never destroyed: usable during unload
  static std::set<std::string>* seen = new std::set<std::string>;
  std::string key = directory;
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
  std::lock_guard<std::mutex> hold(*mutex);
  return seen->insert(key).second;
}

// A writer killed between creating its temporary file and the move leaves
// that file behind. Temporary files are made only under the lock, so its
// holder may remove every one it finds. Best effort.
void RemoveOrphanedTemporaries(const std::string& directory) {
  if (!FirstVisit(directory)) return;
  WIN32_FIND_DATAA entry;
  HANDLE search = ::FindFirstFileA(Join(directory, ".tallowmere-*.tmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::DeleteFileA(Join(directory, entry.cFileName).c_str());
    }
  } while (::FindNextFileA(search, &entry));
  ::FindClose(search);
}

// The lock file's primitives for AcquireLockFile.
class LockFile final : public LockFileOps {
 public:
  explicit LockFile(std::string path) : path_(std::move(path)) {}
  ~LockFile() override { Close(); }

  bool Open() override {
    file_ = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }

  Attempt TryLock() override {
    OVERLAPPED whole = {};
    if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
      return Attempt::kLocked;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Attempt::kBusy : Attempt::kFailed;
  }

  // A purge may have deleted the file (and a writer made it again) while
  // this one waited for its lock.
  bool StillAtName() override {
    HANDLE atName = ::CreateFileA(path_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (atName == INVALID_HANDLE_VALUE) return false;
    const bool same = SameFile(file_, atName);
    ::CloseHandle(atName);
    return same;
  }

  void Close() override {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

  // Hands the open, locked file over to the caller.
  HANDLE Release() { return std::exchange(file_, INVALID_HANDLE_VALUE); }

 private:
  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::string TemporaryName() {
  static std::atomic<unsigned long> counter{0};
  char name[64];
  std::snprintf(name, sizeof name, ".tallowmere-%lx-%lx.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                counter.fetch_add(1, std::memory_order_relaxed));
  return name;
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool SplitPath(std::string_view path, std::string& directory, std::string& name) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    directory.assign(1, '.');  // not = ".": GCC 12 warns wrongly (-Wrestrict)
    name = std::string(path);
  } else {
    // The root keeps its separator ("\\", "C:\\"): "C:" alone is the drive's
    // current directory.
    const bool root = cut == 0 || (cut == 2 && path[1] == ':');
    directory = std::string(path.substr(0, root ? cut + 1 : cut));
    name = std::string(path.substr(cut + 1));
  }
  if (name.empty() || name == "." || name == "..") {
    ::SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

WritersLock::WritersLock(const std::string& directory) {
  LockFile lock(Join(directory, kLockFileName));
  if (!AcquireLockFile(lock)) return;
  file_ = lock.Release();
  RemoveOrphanedTemporaries(directory);
}

WritersLock::~WritersLock() {
  if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);  // closing the handle releases the lock
}

HANDLE OpenForReading(const std::string& path, DWORD flags) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

bool ReplaceableAttributes(const std::string& path, DWORD& attributes) {
  attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

bool ReplaceInDirectory(const WritersLock& lock, const std::string& directory, const std::string& name,
                        std::string_view contents, DWORD existing) {
  if (!lock.ok()) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (existing != INVALID_FILE_ATTRIBUTES) {
    const DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept != 0) attributes = kept;
  }
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = Join(directory, TemporaryName());
    file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  auto fail = [&](DWORD error) {
    ::DeleteFileA(temporary.c_str());
    ::SetLastError(error);
    return false;
  };
  // Flushed before the move: NTFS does not order a file's data before a
  // rename, so without it a crash could leave the new name on empty data.
  const bool written = WriteAll(file, contents) && ::FlushFileBuffers(file);
  const DWORD writeError = ::GetLastError();
  ::CloseHandle(file);
  if (!written) return fail(writeError);
  const std::string target = Join(directory, name);
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt + 1 >= kMoveAttempts) {
      return fail(error);
    }
    ::Sleep(kMoveRetryMs);
  }
}

}  // namespace tallowmere::platform::win32
