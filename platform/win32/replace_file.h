// Internal to the Win32 platform layer: the writers' lock of a directory and
// the atomic replacement of one file in it, shared by the INI writer and
// ReplaceFileContents.
//
// The lock is LockFileEx on the directory's lock file (kLockFileName,
// taken as lock_file.h says), made hidden when missing: an exclusive lock per
// handle, so it excludes other threads of the process as well as other
// processes, and the system drops it when its holder ends. The lock file
// stays in the directory. A replacement writes a temporary file
// ".tallowmere-<pid>-<n>.tmp" in the directory, flushes it and moves it over
// the target (MoveFileExA with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH), so readers see the old file or the new one and a
// writer killed at any point leaves one of them. Failures set LastError().
#pragma once

#include "platform/win32/windows_api.h"

#include <string>
#include <string_view>

namespace tallowmere::platform::win32 {

// Splits a path at its last "\" or "/" into the directory ("." for a bare
// name) and the name. False (ERROR_INVALID_NAME) without a usable name.
bool SplitPath(std::string_view path, std::string& directory, std::string& name);

// The directory's writers' lock, held until destruction. ok() is false when
// the lock file cannot be opened (the directory is missing:
// ERROR_PATH_NOT_FOUND) or the lock was not obtained within 30 s
// (ERROR_TIMEOUT; scaled by the pause hook).
// The first lock a process takes on a directory removes the temporary files
// that killed writers left there.
class WritersLock {
 public:
  explicit WritersLock(const std::string& directory);
  ~WritersLock();
  WritersLock(const WritersLock&) = delete;
  WritersLock& operator=(const WritersLock&) = delete;
  bool ok() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// True when both handles are open on the same file or directory (volume
// and file index).
bool SameFile(HANDLE a, HANDLE b);

// Opens an existing file for reading, sharing it with readers, writers and
// replacements. INVALID_HANDLE_VALUE (LastError set) when it cannot;
// ERROR_DIRECTORY when the name is a directory.
HANDLE OpenForReading(const std::string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Attributes of the entry at `path` when the caller may replace it:
// INVALID_FILE_ATTRIBUTES when it is missing (LastError ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND), and false (ERROR_ACCESS_DENIED) when it is a
// directory or read-only, as Windows refuses to write those.
bool ReplaceableAttributes(const std::string& path, DWORD& attributes);

// Under `lock` (the lock of `directory`): writes `contents` to a temporary
// file and moves it over directory\name, keeping the hidden, system and
// archive attributes of `existing` (INVALID_FILE_ATTRIBUTES for a new file).
// On failure the old file is untouched and no temporary file is left.
bool ReplaceInDirectory(const WritersLock& lock, const std::string& directory, const std::string& name,
                        std::string_view contents, DWORD existing);

}  // namespace tallowmere::platform::win32
