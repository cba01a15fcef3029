// Thread slots as TLS indexes (TlsAlloc). A slot reads 0 in every thread
// that has not set it: the system starts each new thread's value at 0, and
// smtpprov also sets its slots to 0 on each thread start.
#include "platform/win32/windows_api.h"

#include "platform/thread_slot.h"

namespace tallowmere::platform {

bool ThreadSlot::Allocate() {
  const DWORD index = ::TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  index_ = index;
  return true;
}

void ThreadSlot::Free() {
  if (index_ == kNone) return;
  ::TlsFree(index_);
  index_ = kNone;
}

int32_t ThreadSlot::Get() const {
  if (index_ == kNone) return 0;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(::TlsGetValue(index_)));
}

void ThreadSlot::Set(int32_t value) {
  if (index_ != kNone) ::TlsSetValue(index_, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

}  // namespace tallowmere::platform
