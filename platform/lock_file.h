// The writers' lock of a directory is an exclusive lock on a lock file in
// that directory, named kLockFileName. This part is the same on every system:
// the name and the way the lock is taken. Each system supplies the primitives
// (LockFileOps): open or create the file, try the lock without waiting, and
// tell whether the locked file is still the one the name leads to.
//
// Why the last check: whoever removes a lock file (a purge deleting the
// directory, or a lock taken only for a moment) removes it while holding it.
// A writer that opened the file before the removal and gets the lock after it
// holds a lock nobody else will ever ask for; it lets go and starts over with
// the file now at the name. So at any time at most one holder has the lock
// file that is at the name.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallowmere::platform {

// Hidden (leading "."), and never matched by a "*.INI" search.
inline constexpr std::string_view kLockFileName = ".tallowmere.lock";

// How long a writer waits for the lock before it fails with kErrorTimedOut
// (ETIMEDOUT; ERROR_TIMEOUT on Windows).
// Writers hold it for the few milliseconds of one replacement, so only a
// holder that hangs (stopped, or stuck on a dead network file system) makes
// anyone wait this long, and it must not hang every writer with it.
inline constexpr uint32_t kLockWaitMs = 30000;

// The system's side of one attempt. Every failure sets LastError().
class LockFileOps {
 public:
  enum class Attempt { kLocked, kBusy, kFailed };
  virtual ~LockFileOps() = default;
  // Opens the lock file, creating it when missing; false when it cannot be
  // opened (no permission to write the directory: EACCES; the directory is
  // gone: ENOENT).
  virtual bool Open() = 0;
  // Tries the exclusive lock of the open file without waiting.
  virtual Attempt TryLock() = 0;
  // True when the open (locked) file is the file at the lock file's name.
  virtual bool StillAtName() = 0;
  // Closes the open file, releasing its lock.
  virtual void Close() = 0;
};

// Takes the lock: opens the file, retries TryLock with pauses growing from
// 50 µs to 2 ms until it succeeds or kLockWaitMs (scaled by the pause hook)
// have passed (ETIMEDOUT), then checks StillAtName; when the file was removed
// or replaced meanwhile, closes it and starts over within the same bound.
// True with the file open and locked; false (closed, LastError set) otherwise.
bool AcquireLockFile(LockFileOps& ops);

}  // namespace tallowmere::platform
