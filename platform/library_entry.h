// A library's load, unload and thread-start notifications, the same in every
// library source on every system:
//
//   TALLOWMERE_LIBRARY_ENTRY(load, unload, threadStart)
//
// defines the library's entry point. `load` (bool (*)()) runs when the
// library is loaded, `unload` (void (*)()) when it is unloaded, `threadStart`
// (void (*)()) when a thread starts while it is loaded; each may be nullptr.
// On Windows this is DllMain: a false `load` fails the LoadLibrary (the
// loader then calls the unload, which must cope with a partial load), and a
// library without `threadStart` turns the thread notifications off
// (DisableThreadLibraryCalls). On POSIX systems it is the shared object's
// constructor and destructor: a load cannot fail there and threads are not
// announced (per-thread state lives in thread_slot.h, 0 in every new thread).
// The loader serialises these calls; use it once per library.
#pragma once

namespace tallowmere::platform {

using LibraryLoad = bool (*)();
using LibraryUnload = void (*)();
using LibraryThreadStart = void (*)();

#if defined(_WIN32)
// DllMain's work; `reason` is the notification code and `instance` the
// library's module handle.
int RunLibraryEntry(void* instance, unsigned long reason, LibraryLoad load, LibraryUnload unload,
                    LibraryThreadStart threadStart);
#endif

inline void RunLibraryLoad(LibraryLoad load) {
  if (load != nullptr) load();
}
inline void RunLibraryUnload(LibraryUnload unload) {
  if (unload != nullptr) unload();
}

}  // namespace tallowmere::platform

#if defined(_WIN32)
#define TALLOWMERE_LIBRARY_ENTRY(load, unload, threadStart)                                           \
  extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* /*reserved*/) {       \
    return ::tallowmere::platform::RunLibraryEntry(instance, reason, load, unload, threadStart);      \
  }
#else
#define TALLOWMERE_LIBRARY_ENTRY(load, unload, threadStart)                                           \
  __attribute__((constructor)) static void TallowmereLibraryLoad() {                                  \
    static_cast<void>(threadStart); /* new threads start with zeroed slots */                         \
    ::tallowmere::platform::RunLibraryLoad(load);                                                     \
  }                                                                                                   \
  __attribute__((destructor)) static void TallowmereLibraryUnload() {                                 \
    ::tallowmere::platform::RunLibraryUnload(unload);                                                 \
  }
#endif
