// Mutexes, events and pauses on Win32. A lock is a mutex (unnamed, or named
// and shared system-wide as OpenMutexA/CreateMutexA share it; within the
// process one name gives one lock object while somebody holds it, as on
// other systems); a mutex whose owner thread ended gives WAIT_ABANDONED,
// reported as kAbandoned.
//
// Event waits dispatch the calling thread's window messages, so that a host
// thread that owns windows stays responsive during the provider's pauses:
// MsgWaitForMultipleObjects on the event with the full time each time;
// every waiting message is removed, translated and dispatched, and after each
// one the wait ends (true) when the time has passed since the start; with
// the queue empty it waits again.
#include "platform/win32/windows_api.h"

#include "platform/sync.h"

#include <map>
#include <mutex>
#include <string>

namespace tallowmere::platform {

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Win32Lock final : public TimedLock {
 public:
  explicit Win32Lock(HANDLE handle) : handle_(handle) {}
  ~Win32Lock() override { ::CloseHandle(handle_); }
  Win32Lock(const Win32Lock&) = delete;
  Win32Lock& operator=(const Win32Lock&) = delete;

  bool TryLockFor(uint32_t milliseconds) override { return LockFor(milliseconds) != LockResult::kTimeout; }

  LockResult LockFor(uint32_t milliseconds) override {
    switch (::WaitForSingleObject(handle_, milliseconds)) {
      case WAIT_OBJECT_0: return LockResult::kObtained;
      case WAIT_ABANDONED: return LockResult::kAbandoned;
      default: return LockResult::kTimeout;
    }
  }

  // ReleaseMutex refuses a thread that does not own the mutex.
  void Unlock() override { ::ReleaseMutex(handle_); }

 private:
  HANDLE handle_;
};

class Win32Event final : public Event {
 public:
  explicit Win32Event(HANDLE handle) : handle_(handle) {}
  ~Win32Event() override { ::CloseHandle(handle_); }
  Win32Event(const Win32Event&) = delete;
  Win32Event& operator=(const Win32Event&) = delete;

  void Signal() override { ::SetEvent(handle_); }

  bool WaitFor(uint32_t milliseconds) override {
    const DWORD wait = milliseconds == kInfinite ? INFINITE : ScaledPause(milliseconds);
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
      const DWORD result = ::MsgWaitForMultipleObjects(1, &handle_, FALSE, wait, QS_ALLINPUT);
      if (result == WAIT_OBJECT_0) return true;
      if (result != WAIT_OBJECT_0 + 1) return false;  // time-out or failure
      MSG message;
      while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
        if (wait != INFINITE && ::GetTickCount64() - start >= wait) return true;
      }
    }
  }

 private:
  HANDLE handle_;
};

}  // namespace

std::shared_ptr<TimedLock> OpenTimedLock(std::string_view name) {
  if (name.empty()) {
    HANDLE handle = ::CreateMutexA(nullptr, FALSE, nullptr);
    return handle == nullptr ? nullptr : std::make_shared<Win32Lock>(handle);
  }
  static std::mutex* tableMutex = new std::mutex;  // never destroyed: usable during unload
  static auto* table = new std::map<std::string, std::weak_ptr<TimedLock>, std::less<>>;
  std::lock_guard<std::mutex> guard(*tableMutex);
  if (auto it = table->find(name); it != table->end()) {
    if (auto lock = it->second.lock()) return lock;
  }
  std::erase_if(*table, [](const auto& entry) { return entry.second.expired(); });
  const std::string text(name);
  HANDLE handle = ::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, text.c_str());
  if (handle == nullptr) handle = ::CreateMutexA(nullptr, FALSE, text.c_str());
  if (handle == nullptr) return nullptr;
  auto lock = std::make_shared<Win32Lock>(handle);
  (*table)[text] = lock;
  return lock;
}

std::unique_ptr<Event> CreateEvent() {
  HANDLE handle = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (handle == nullptr) return nullptr;
  return std::make_unique<Win32Event>(handle);
}

void Pause(uint32_t milliseconds) { ::Sleep(ScaledPause(milliseconds)); }

}  // namespace tallowmere::platform
