// Reads and writes of the statistics tree. A write first makes sure the
// directory chain exists: when the deepest directory is already there (the
// usual case on a warm tree) one lookup replaces the level-by-level creation;
// otherwise each level is created in order, an existing one being no error.
#include "statslog/stats/stats_store.h"

#include <algorithm>
#include <utility>

#include "platform/file_system.h"
#include "platform/last_error.h"
#include "statslog/stats/mail_root.h"
#include "statslog/stats/stats_path.h"

namespace tallowmere::stats {
namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string StoredKey(std::string_view key) {
  std::string stored(key);
  for (char& c : stored) {
    if (c == '=') c = ':';
  }
  return stored;
}

// The result of an INI write that was not refused; a false one is a failure.
bool Written(bool written, bool* failed) {
  if (failed != nullptr) *failed = !written;
  return written;
}

// Creates the directories of `location`. False, with nothing created, when
// the existence rule refuses the postoffice, or (`failed` set, not found) when
// the file lies below a folder level that does not exist and is never made:
// the write could not succeed, so it must not leave directories behind.
bool PrepareDirectories(const StatsLocation& location, bool* failed) {
  if (!location.deeperDirectory.empty()) {
    if (platform::DirectoryExists(location.deeperDirectory)) return true;
    platform::SetLastError(platform::kErrorNotFound);
    return Written(false, failed);
  }
  if (!location.chain.empty() && platform::DirectoryExists(location.chain.back())) return true;
  if (!platform::DirectoryExists(location.branchDirectory)) {
    if (location.existenceRule && !location.branchIsSystem) return false;
    platform::MakeDirectory(location.branchDirectory);
  }
  for (const std::string& directory : location.chain) platform::MakeDirectory(directory);
  return true;
}

std::optional<StatsLocation> Locate(const StatsFile& file) {
  if (HasLineBreak(file.section)) return std::nullopt;
  return LocateStatsFile(file, GetMailRoot());
}

}  // namespace

bool IsValidStatsFile(const StatsFile& file) { return Locate(file).has_value(); }

bool LiesInStatisticsTree(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return LiesInStatisticsTree(std::string("./").append(path));
  const std::string_view name = path.substr(cut + 1);
  // A root keeps its separator ("/", "C:\\"): "C:" alone is a drive's
  // current directory.
  const bool root = cut == 0 || (cut == 2 && path[1] == ':');
  const std::string real = platform::RealDirectoryPath(path.substr(0, root ? cut + 1 : cut));
  if (real.empty()) return false;  // no such directory: nothing can be written there
  // The components of the real directory and the last name, each with the
  // position where it starts: a STATSROOT among them whose grandparent
  // directory (the text before its parent) is the mail root.
  std::vector<std::pair<size_t, std::string_view>> parts;
  for (size_t start = 0; start < real.size();) {
    const size_t end = std::min(real.find_first_of("\\/", start), real.size());
    if (end > start) parts.emplace_back(start, std::string_view(real).substr(start, end - start));
    start = end + 1;
  }
  parts.emplace_back(real.size(), name);
  const std::string mailRoot = GetMailRoot();
  for (size_t i = 1; i < parts.size(); ++i) {
    if (EqualsNoCase(parts[i].second, "STATSROOT") &&
        platform::SameDirectory(real.substr(0, parts[i - 1].first), mailRoot)) {
      return true;
    }
  }
  return false;
}

bool IsStorableKey(std::string_view key) {
  if (key.empty() || HasLineBreak(key)) return false;
  if (key.front() == '[' || key.front() == ';') return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !blank(key.front()) && !blank(key.back());
}

int ReadStatsString(const StatsFile& file, const char* key, char* result, size_t size) {
  if (result == nullptr || size == 0) return 0;
  result[0] = '\0';
  const auto location = Locate(file);
  if (!location) return 0;
  const std::string section(file.section);
  const char* asked = (key != nullptr && key[0] != '\0') ? key : nullptr;
  const size_t copied = platform::IniGetString(location->filePath, section.c_str(), asked, "", result, size);
  if (copied == 0) {
    result[0] = '\0';
    return 0;
  }
  return 1;
}

std::string ReadStatsValue(const StatsFile& file, std::string_view key, bool* unreadable) {
  if (unreadable != nullptr) *unreadable = false;
  const auto location = Locate(file);
  if (!location || key.empty()) return {};
  return platform::IniGetValue(location->filePath, file.section, key, unreadable).value_or(std::string());
}

std::optional<std::vector<std::pair<std::string, std::string>>> ReadStatsSection(const StatsFile& file,
                                                                                 bool* unreadable) {
  if (unreadable != nullptr) *unreadable = false;
  const auto location = Locate(file);
  if (!location) return std::nullopt;
  return platform::IniReadSection(location->filePath, file.section, unreadable);
}

bool WriteStatsString(const StatsFile& file, std::string_view key, const char* value, bool* failed) {
  if (failed != nullptr) *failed = false;
  const std::string stored = StoredKey(key);
  if (!IsStorableKey(stored) || (value != nullptr && HasLineBreak(value))) return false;
  const auto location = Locate(file);
  if (!location || !PrepareDirectories(*location, failed)) return false;
  const std::string section(file.section);
  return Written(platform::IniWriteString(location->filePath, section.c_str(), stored.c_str(), value), failed);
}

bool WriteStatsStrings(const StatsFile& file, const std::vector<platform::IniEdit>& edits, bool* failed) {
  if (failed != nullptr) *failed = false;
  std::vector<platform::IniEdit> stored;
  stored.reserve(edits.size());
  for (const platform::IniEdit& edit : edits) {
    platform::IniEdit copy{StoredKey(edit.key), edit.value};
    if (!IsStorableKey(copy.key) || (copy.value && HasLineBreak(*copy.value))) return false;
    stored.push_back(std::move(copy));
  }
  const auto location = Locate(file);
  if (!location || !PrepareDirectories(*location, failed)) return false;
  return Written(platform::IniWriteStrings(location->filePath, file.section, stored), failed);
}

bool WriteStatsValues(const StatsFile& file, const platform::IniValueSource& values, bool* failed) {
  if (failed != nullptr) *failed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string_view key = values.Key(i);
    if (!IsStorableKey(key) || key.find('=') != std::string_view::npos) return false;
  }
  const auto location = Locate(file);
  if (!location || !PrepareDirectories(*location, failed)) return false;
  return Written(platform::IniWriteValues(location->filePath, file.section, values), failed);
}

}  // namespace tallowmere::stats
