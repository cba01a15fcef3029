// Libraries loaded with LoadLibraryA, exports found with GetProcAddress.
#include "tools/tallowmere/library.h"

#include "platform/win32/windows_api.h"

#include <cstdlib>
#include <utility>

#include "platform/host_info.h"
#include "platform/last_error.h"

namespace tallowmere::host {

namespace {

// Paths built with '/' (an option, the environment) become native, so "C:/tm/statslog.dll" becomes
// "C:\tm\statslog.dll" before loading and in messages.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

Library::Library(std::string path) : path_(Backslashed(std::move(path))) {
  handle_ = ::LoadLibraryA(path_.c_str());
  if (handle_ == nullptr) {
    // The error code is read right after the failed load, before any other call can replace it.
    const int error = platform::LastError();
    throw HostError(kExitNoLibrary, "cannot load " + path_ + ": " + platform::ErrorMessage(error) + " (error " +
                                        std::to_string(error) + ")");
  }
}

Library::~Library() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* Library::Symbol(const char* name) const {
  void* symbol = Find(name);
  if (symbol == nullptr) throw HostError(kExitNoLibrary, path_ + " does not export " + name);
  return symbol;
}

void* Library::Find(const char* name) const {
  // GetProcAddress returns a function pointer type, so it is cast to the shared void* interface;
  // null when the export is missing.
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string Library::RealPath() const {
  char file[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(static_cast<HMODULE>(handle_), file, sizeof file);
  // A length equal to the buffer size means the name was cut, and 0 means failure, so both fall
  // back to the path the library was opened by.
  return length > 0 && length < sizeof file ? std::string(file, length) : path_;
}

// DLL names carry no version (statslog.dll).
std::string VersionFromFileName(const std::string&) { return {}; }

std::string LibraryDirectory(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* fromEnvironment = std::getenv("TALLOWMERE_LIBRARY_DIR"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  // The DLLs lie beside tallowmere.exe.
  const std::string executable = platform::ExecutablePath();
  const size_t cut = executable.find_last_of("\\/");
  // Either separator counts; a bare file name yields ".".
  return cut == std::string::npos ? std::string(".") : executable.substr(0, cut);
}

std::string LibraryFile(const std::string& directory, const std::string& name) {
  return directory + "\\" + name + ".dll";
}

}  // namespace tallowmere::host
