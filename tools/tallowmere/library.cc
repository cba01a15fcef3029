#include "tools/tallowmere/library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tallowmere::host {

Library::Library(std::string path) : path_(std::move(path)) {
  // RTLD_NODELETE: the libraries keep process-wide caches (registry, INI
  // files, mail root) for the life of the process; unloading them would only
  // drop those caches unreleased.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw HostError(kExitNoLibrary, "cannot load " + path_ + ": " + (reason ? reason : "unknown reason"));
  }
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
  void* symbol = Find(name);
  if (symbol == nullptr) {
    throw HostError(kExitNoLibrary, path_ + " does not export " + name);
  }
  return symbol;
}

std::string LibraryFile(const std::string& directory, const std::string& name) {
  const std::string unversioned = directory + "/lib" + name + ".so";
  const std::string soname = unversioned + "." TALLOWMERE_SOVERSION;
  return access(soname.c_str(), F_OK) == 0 ? soname : unversioned;
}

void* Library::Find(const char* name) const {
  dlerror();
  return dlsym(handle_, name);
}

std::string Library::RealPath() const {
  // The loader's own record of the object: the name it was opened by.
  struct link_map* map = nullptr;
  const std::string opened =
      dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name
          ? std::string(map->l_name)
          : path_;
  char resolved[PATH_MAX];
  return realpath(opened.c_str(), resolved) != nullptr ? std::string(resolved) : opened;
}

std::string VersionFromFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t so = name.find(".so.");
  return so == std::string::npos ? std::string() : name.substr(so + 4);
}

std::string LibraryDirectory(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* fromEnvironment = std::getenv("TALLOWMERE_LIBRARY_DIR"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "../lib";
  std::string executable(buffer.data(), static_cast<size_t>(length));
  const size_t slash = executable.rfind('/');
  const std::string bin = slash == std::string::npos ? std::string(".") : executable.substr(0, slash);
  const std::string beside = bin + "/../lib";
  // Installed under a prefix whose library directory is not "lib" (Debian's
  // /usr/lib/x86_64-linux-gnu): use the one the installation put them in.
  auto has = [](const std::string& directory) {
    return access(LibraryFile(directory, "statslog").c_str(), F_OK) == 0;
  };
  const std::string installed = bin + "/../" TALLOWMERE_INSTALL_LIBDIR;
  if (!has(beside) && has(installed)) return installed;
  return beside;
}

}  // namespace tallowmere::host
