// The test hook that shortens pauses, and the steady clock: the same on
// every system.
#include <chrono>
#include <mutex>
#include <utility>

#include "platform/sync.h"

namespace tallowmere::platform {

namespace {

struct PauseHook {
  std::mutex mutex;
  std::function<uint32_t(uint32_t)> scale;
};

PauseHook& Hook() {
  static PauseHook* hook = new PauseHook;  // never destroyed: usable during unload
  return *hook;
}

}  // namespace

void SetPauseScaleForTests(std::function<uint32_t(uint32_t)> scale) {
  PauseHook& hook = Hook();
  std::lock_guard<std::mutex> guard(hook.mutex);
  hook.scale = std::move(scale);
}

uint32_t ScaledPause(uint32_t milliseconds) {
  std::function<uint32_t(uint32_t)> scale;
  {
    PauseHook& hook = Hook();
    std::lock_guard<std::mutex> guard(hook.mutex);
    scale = hook.scale;
  }
  return scale ? scale(milliseconds) : milliseconds;
}

uint64_t SteadyMilliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace tallowmere::platform
