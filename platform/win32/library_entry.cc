// DllMain's work. Process attach runs the load (a false result or an
// exception fails the LoadLibrary); a library without thread work turns
// thread notifications off; thread attach runs the thread start; process
// detach runs the unload. Nothing thrown leaves the entry point.
#include "platform/win32/windows_api.h"

#include "platform/library_entry.h"

namespace tallowmere::platform {

int RunLibraryEntry(void* instance, unsigned long reason, LibraryLoad load, LibraryUnload unload,
                    LibraryThreadStart threadStart) {
  try {
    switch (reason) {
      case DLL_PROCESS_ATTACH:
        if (threadStart == nullptr) ::DisableThreadLibraryCalls(static_cast<HMODULE>(instance));
        return load == nullptr || load() ? TRUE : FALSE;
      case DLL_THREAD_ATTACH:
        if (threadStart != nullptr) threadStart();
        return TRUE;
      case DLL_PROCESS_DETACH:
        if (unload != nullptr) unload();
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
  }
}

}  // namespace tallowmere::platform
