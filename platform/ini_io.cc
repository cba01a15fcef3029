// The POSIX half of the INI files: native paths, the parse cache keyed by
// file identity (ini_cache.h), and the write cycle under the directory's
// writers' lock with a replacement by rename (file_replace.h).
#include "platform/ini_io.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/ini_cache.h"
#include "platform/last_error.h"
#include "platform/path_lookup.h"

namespace tallowmere::platform {

namespace {

std::string NativeOf(const std::string& directory, const std::string& name, bool bare) {
  if (bare) return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

bool Refuse(int code) {
  SetLastError(code);
  return false;
}

}  // namespace

std::shared_ptr<const ini::IniDocument> LoadIniFile(std::string_view path) {
  struct stat st;
  std::string native = ResolveNativePath(path, &st);
  if (native.empty()) {
    SetLastError(ENOENT);
    return nullptr;
  }
  return LoadIniDocument(native, &st);
}

bool RewriteIniFile(std::string_view path, bool onlyRemovals, const IniRewrite& rewrite) {
  std::string native = ToNativePath(path);
  std::string directory, name;
  if (!SplitNativePath(native, directory, name)) return false;
  bool bare = native.find('/') == std::string::npos;

  DirectoryLock lock(directory);
  if (!lock.ok()) return onlyRemovals && LastError() == ENOENT;  // nothing to remove from a missing file
  // Look the name up again under the lock: another writer may have created
  // the file meanwhile with another letter case.
  std::string again = ToNativePath(path), directoryAgain, nameAgain;
  if (SplitNativePath(again, directoryAgain, nameAgain) && directoryAgain == directory) name = nameAgain;
  native = NativeOf(directory, name, bare);

  struct stat st;
  const struct stat* existing = nullptr;
  std::shared_ptr<const ini::IniDocument> document;
  if (::fstatat(lock.fd(), name.c_str(), &st, 0) == 0) {
    if (S_ISDIR(st.st_mode)) return Refuse(EISDIR);
    if (!OwnerWritable(st)) return Refuse(EACCES);
    existing = &st;
    document = LoadIniDocument(native, &st);
    if (!document) return false;
  } else if (errno != ENOENT) {
    return Refuse(errno);
  } else if (onlyRemovals) {
    return true;
  }

  std::optional<std::string> text = rewrite(document.get());
  if (!text) return true;

  struct stat written;
  if (!ReplaceInDirectory(lock, name, *text, existing, &written)) return false;
  if (written.st_size >= 0) {
    RememberIniText(native, IdentityOf(written), std::move(*text));
  }
  return true;
}

void ForgetLoadedIniFiles() { ClearIniCache(); }

}  // namespace tallowmere::platform
