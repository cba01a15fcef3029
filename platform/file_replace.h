// Whole-file replacement and the writers' lock, shared by the INI writer,
// ReplaceFileContents and MakeDirectory. Paths here are native paths (already
// converted). Writers of files in one directory serialise on an exclusive
// flock of the lock file ".tallowmere.lock" in that directory (kLockFileName,
// see lock_file.h): it excludes other threads (each lock opens its own
// descriptor) and other processes. Only those who may write the directory can
// open the lock file, so a user who may only read the statistics cannot hold
// the writers up. Readers take no lock: a replacement is a rename, so they see
// the old file or the new one. Every failure sets LastError() to the errno
// value.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace tallowmere::platform {

// What tells two versions of a file apart without reading them. ctime is in
// it because no program can set it back: an in-place rewrite that keeps size
// and restores mtime still changes ctime.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t mtimeNs = 0;
  int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& st);

// Splits a native path into its directory ("." for a bare name, "/" for a
// name in the root) and its last component. False (EINVAL) when there is no
// usable last component ("", "/", ".", "..").
bool SplitNativePath(const std::string& native, std::string& directory, std::string& name);

// Exclusive writers' lock on one directory, held until destruction.
//
// The lock file is created when missing, with read and write permission for
// exactly the classes (owner, group, others) that may write the directory,
// and, when root creates it, owned by the directory's owner and group; it is
// never readable by a user who may not write the directory. It stays in the
// directories where INI files are written (kReplaceFiles), so that writers
// need not create it again; a lock taken for anything else removes it when
// released, so that lock files do not collect in directories that are not
// the statistics store's own (the mail root, a postoffice, a report file's
// directory). A lock file is only ever removed by its holder (and by
// DeleteFile, which takes the lock first), so a purge that deletes a
// directory never lets two writers in at once.
class DirectoryLock {
 public:
  enum class Purpose {
    kReplaceFiles,      // INI writes: sweeps temporaries; the lock file stays
    kReplaceOneFile,    // ReplaceFileContents: sweeps; removed on release
    kMakeSubdirectory,  // MakeDirectory in the directory: removed on release
    kRemoveLockFile,    // taken only to remove the lock file (RemoveLockFile)
  };
  // Opens `directory` and takes its lock; ok() is false (LastError set) when
  // the directory cannot be opened (missing: ENOENT), the lock file cannot be
  // opened or created (EACCES for a caller who may not write the directory),
  // or the lock is not obtained (ETIMEDOUT when another holder kept it for
  // 30 s, scaled by the pause hook). The first lock a process takes on a
  // directory to replace files in it removes the temporary files that writers
  // killed in the middle of a replacement left there.
  explicit DirectoryLock(const std::string& directory, Purpose purpose = Purpose::kReplaceFiles);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool ok() const { return lockFile_.valid(); }
  // The locked directory, for *at() calls.
  int fd() const { return directory_.get(); }
  // Removes the lock file while still holding it; false (LastError set) when
  // the lock is not held or the removal fails.
  bool RemoveLockFile();

 private:
  UniqueFd directory_;
  UniqueFd lockFile_;
  bool removeOnRelease_ = false;
};

// Writes `contents` to a hidden temporary file in the locked directory and
// renames it over `name`. The new file keeps the permission bits (and, for
// root, the owner) of `existing` when given. On success `written` receives the
// stat of the new file as it is after the rename. On failure the old file is
// untouched and no temporary file is left.
bool ReplaceInDirectory(const DirectoryLock& lock, const std::string& name, std::string_view contents,
                        const struct stat* existing, struct stat* written);

// Whole content of an open file. Files over kMaxFileBytes fail with EFBIG.
constexpr size_t kMaxFileBytes = size_t{1} << 30;
bool ReadWholeFile(int fd, std::string& contents);

// True when the owner write bit is set: what Windows calls not read-only.
inline bool OwnerWritable(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

}  // namespace tallowmere::platform
