// A shared library of this project loaded as the mail server's services load
// them (dlopen; LoadLibrary on Windows), and its exports looked up by name.
// The program's calls of the system loader all live in library.cc and
// library_win32.cc. Not thread-safe (the host program is single-threaded).
// Failures throw HostError with a message naming the file and the loader's
// reason.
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
// $TALLOWMERE_LIBRARY_DIR, else where the build or installation puts them
// for this program: ../lib beside its executable (or the installation's
// library directory, such as ../lib/x86_64-linux-gnu); on Windows the
// executable's own directory.
std::string LibraryDirectory(const std::string& option);

// The file of library `name` ("statslog") in `directory`: on Linux its SONAME
// (libstatslog.so.1), which the runtime packages install, or, when that is
// not there, the unversioned libstatslog.so (a build tree, a copied file);
// on Windows statslog.dll.
std::string LibraryFile(const std::string& directory, const std::string& name);

}  // namespace tallowmere::host
