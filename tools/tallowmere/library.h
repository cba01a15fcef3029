// A shared library of this project loaded with dlopen, as the mail server's
// services load them, and its exports looked up by name. The program's
// calls of the dynamic loader (dl*) all live in library.cc. Not thread-safe (the host program is single-threaded). Failures
// throw HostError with a message naming the file and the loader's reason.
#pragma once

#include <string>

#include "tools/tallowmere/host_error.h"

namespace tallowmere::host {

class Library {
 public:
  // Loads `path` (RTLD_NOW: every symbol resolved up front).
  explicit Library(std::string path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& path() const { return path_; }

  // The export `name` as a function pointer of type F.
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // The same, or nullptr when the library does not export `name`.
  template <typename F>
  F OptionalFunction(const char* name) const {
    return reinterpret_cast<F>(Find(name));
  }

  // The file the library was loaded from, every symbolic link resolved
  // (".../libstatslog.so.1.0.0"); the path it was opened by when that fails.
  std::string RealPath() const;

 private:
  void* Symbol(const char* name) const;
  void* Find(const char* name) const;

  std::string path_;
  void* handle_ = nullptr;
};

// The version in a library's file name: "1.0.0" for libstatslog.so.1.0.0;
// empty when the name carries none (a build without versioned files).
std::string VersionFromFileName(const std::string& path);

// The directory the libraries are loaded from: `option` when given, else
// $TALLOWMERE_LIBRARY_DIR, else ../lib beside this program's executable.
std::string LibraryDirectory(const std::string& option);

}  // namespace tallowmere::host
