// The Win32 half of the INI files: a parse cache keyed by path and file
// identity, and the write cycle under the directory's writers' lock with the
// atomic replacement of replace_file.h.
//
// The cache: a file is identified by its volume, file index, size and last
// write time. A parse is used without reading the file only when it has
// settled: it was read more than kSettleMs after the file's last write, so a
// later change in place (the system's own profile writer rewrites files in
// place) shows in the write time. Until then each use reads the file and
// compares its bytes with the cached text (no parse when they are equal).
#include "platform/win32/windows_api.h"

#include "platform/ini_io.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/win32/replace_file.h"

namespace tallowmere::platform {

namespace {

constexpr ULONGLONG kSettleTicks = 2'500 * 10'000ull;  // 2.5 s in 100 ns units (FAT keeps 2 s)
constexpr size_t kMaxCachedBytes = size_t{64} << 20;
constexpr size_t kMaxEntries = 512;
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;

struct Identity {
  DWORD volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  uint64_t written = 0;
  bool operator==(const Identity&) const = default;
};

uint64_t Join32(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

bool IdentityOf(HANDLE file, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return false;
  identity = Identity{info.dwVolumeSerialNumber, Join32(info.nFileIndexHigh, info.nFileIndexLow),
                      Join32(info.nFileSizeHigh, info.nFileSizeLow),
                      Join32(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
  return true;
}

uint64_t Now() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return Join32(now.dwHighDateTime, now.dwLowDateTime);
}

class Cache {
 public:
  struct Entry {
    Identity identity;
    std::shared_ptr<const ini::IniDocument> document;
    bool settled = false;
  };

  std::optional<Entry> Find(const std::string& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second.place);
    return it->second.entry;
  }

  void Put(const std::string& key, Entry entry) {
    const size_t footprint = entry.document->text().size() + entry.document->lines().size() * 64 + 256;
    std::lock_guard<std::mutex> hold(mutex_);
    EraseLocked(key);
    if (footprint > kMaxCachedBytes / 2) return;
    order_.push_front(key);
    entries_.emplace(key, Slot{std::move(entry), order_.begin(), footprint});
    bytes_ += footprint;
    while (bytes_ > kMaxCachedBytes || entries_.size() > kMaxEntries) EraseLocked(order_.back());
  }

  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.clear();
    order_.clear();
    bytes_ = 0;
  }

 private:
  struct Slot {
    Entry entry;
    std::list<std::string>::iterator place;
    size_t footprint;
  };

  void EraseLocked(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    bytes_ -= it->second.footprint;
    order_.erase(it->second.place);
    entries_.erase(it);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Slot> entries_;
  std::list<std::string> order_;  // most recently used first
  size_t bytes_ = 0;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: usable during unload
  return *cache;
}

// Paths differ in case and separators only as spellings of one file.
std::string CacheKey(std::string_view path) {
  std::string key(path);
  for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
  return key;
}

bool ReadAll(HANDLE file, uint64_t size, std::string& text) {
  text.assign(static_cast<size_t>(size), '\0');
  size_t used = 0;
  while (used < text.size()) {
    DWORD read = 0;
    const size_t want = text.size() - used;
    if (!::ReadFile(file, text.data() + used, want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want), &read,
                    nullptr)) {
      return false;
    }
    if (read == 0) break;
    used += read;
  }
  text.resize(used);
  return true;
}

}  // namespace

std::shared_ptr<const ini::IniDocument> LoadIniFile(std::string_view path) {
  HANDLE file = win32::OpenForReading(std::string(path));
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  struct Closer {
    HANDLE file;
    ~Closer() { ::CloseHandle(file); }
  } closer{file};

  Identity before;
  if (!IdentityOf(file, before)) return nullptr;
  if (before.size > kMaxFileBytes) {
    ::SetLastError(ERROR_FILE_TOO_LARGE);
    return nullptr;
  }
  const std::string key = CacheKey(path);
  std::optional<Cache::Entry> hit = TheCache().Find(key);
  if (hit && hit->identity == before && hit->settled) return hit->document;

  const uint64_t readStart = Now();
  std::string text;
  if (!ReadAll(file, before.size, text)) return nullptr;
  Identity after;
  const bool steady = IdentityOf(file, after) && after == before && text.size() == before.size;

  std::shared_ptr<const ini::IniDocument> document;
  if (hit && hit->document->text() == text) {
    document = hit->document;
  } else {
    document = std::make_shared<const ini::IniDocument>(std::move(text));
  }
  // A file that changed while it was read is used once, never cached.
  if (steady) TheCache().Put(key, Cache::Entry{after, document, readStart > after.written + kSettleTicks});
  return document;
}

bool RewriteIniFile(std::string_view path, bool onlyRemovals, const IniRewrite& rewrite) {
  std::string directory, name;
  if (!win32::SplitPath(path, directory, name)) return false;
  win32::WritersLock lock(directory);
  if (!lock.ok()) {
    const DWORD error = ::GetLastError();
    return onlyRemovals && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND);
  }
  const std::string target(path);
  DWORD existing;
  if (!win32::ReplaceableAttributes(target, existing)) return false;
  std::shared_ptr<const ini::IniDocument> document;
  if (existing != INVALID_FILE_ATTRIBUTES) {
    document = LoadIniFile(path);
    if (!document) return false;
  } else if (onlyRemovals) {
    return true;
  }
  std::optional<std::string> text = rewrite(document.get());
  if (!text) return true;
  return win32::ReplaceInDirectory(lock, directory, name, *text, existing);
}

void ForgetLoadedIniFiles() { TheCache().Clear(); }

}  // namespace tallowmere::platform
