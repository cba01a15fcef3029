// Taking the writers' lock of a directory. See lock_file.h.
#include "platform/lock_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/last_error.h"
#include "platform/sync.h"

namespace tallowmere::platform {

bool AcquireLockFile(LockFileOps& ops) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ScaledPause(kLockWaitMs));
  auto pause = std::chrono::microseconds(50);
  auto wait = [&] {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
    return true;
  };
  for (;;) {
    if (!ops.Open()) return false;
    LockFileOps::Attempt attempt;
    while ((attempt = ops.TryLock()) == LockFileOps::Attempt::kBusy) {
      if (!wait()) {
        ops.Close();
        SetLastError(kErrorTimedOut);
        return false;
      }
    }
    if (attempt == LockFileOps::Attempt::kFailed) {
      ops.Close();
      return false;
    }
    if (ops.StillAtName()) return true;
    // Removed (or removed and created again) while we waited: the lock of
    // that file excludes nobody any more.
    ops.Close();
    if (!wait()) {
      SetLastError(kErrorTimedOut);
      return false;
    }
  }
}

}  // namespace tallowmere::platform
