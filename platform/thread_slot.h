// One 32-bit number per thread, 0 in every thread until that thread sets it
// (a thread-local storage slot). Allocate it at library load and free it at
// unload; Get and Set are for the calling thread only and take no lock.
// On Windows a slot is a TlsAlloc index; elsewhere an entry of a small
// thread-local table. Allocate fails when the system has no slot left.
#pragma once

#include <cstdint>

namespace tallowmere::platform {

class ThreadSlot {
 public:
  // False when no slot is left (LastError set on Windows).
  bool Allocate();
  // Gives the slot back; nothing when it was never allocated.
  void Free();
  bool allocated() const { return index_ != kNone; }
  // 0 when the slot is not allocated or the thread never set it.
  int32_t Get() const;
  // Ignored when the slot is not allocated.
  void Set(int32_t value);

 private:
  static constexpr unsigned long kNone = 0xFFFFFFFFul;
  unsigned long index_ = kNone;
};

}  // namespace tallowmere::platform
