// Thread slots as entries of one thread-local table: every new thread's
// table starts at 0, so no thread-start notification is needed.
#include "platform/thread_slot.h"

#include <atomic>

namespace tallowmere::platform {

namespace {

constexpr unsigned kSlots = 64;
std::atomic<uint64_t> gAllocated{0};
thread_local int32_t tValues[kSlots] = {};

}  // namespace

bool ThreadSlot::Allocate() {
  uint64_t used = gAllocated.load();
  for (;;) {
    unsigned free = 0;
    while (free < kSlots && (used & (uint64_t{1} << free)) != 0) ++free;
    if (free == kSlots) return false;
    if (gAllocated.compare_exchange_weak(used, used | (uint64_t{1} << free))) {
      index_ = free;
      return true;
    }
  }
}

void ThreadSlot::Free() {
  if (index_ == kNone) return;
  gAllocated.fetch_and(~(uint64_t{1} << index_));
  index_ = kNone;
}

int32_t ThreadSlot::Get() const { return index_ == kNone ? 0 : tValues[index_]; }

void ThreadSlot::Set(int32_t value) {
  if (index_ != kNone) tValues[index_] = value;
}

}  // namespace tallowmere::platform
