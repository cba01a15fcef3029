// Internal to the platform layer: the half of the INI files that knows the
// operating system (ini_file.cc is the portable half): loading a file's parse
// through the cache, and the locked read-change-replace cycle of a write.
// Paths are system paths as file_system.h takes them. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini_document.h"

namespace tallowmere::platform {

// The parse of the file at `path`, from the cache while the file is
// unchanged. nullptr when the file is missing or cannot be read; LastError()
// is then set (IsNotFoundError tells a missing file apart).
std::shared_ptr<const ini::IniDocument> LoadIniFile(std::string_view path);

// Given the file's current parse (null when there is no file), the new text,
// or nullopt to leave the file as it is.
using IniRewrite = std::function<std::optional<std::string>(const ini::IniDocument* current)>;

// Under the writers' lock of the file's directory: loads the current file,
// calls `rewrite` and replaces the file atomically with its text. Fails
// (LastError set, file untouched) when the directory is missing, the name is
// a directory or a read-only file, or the lock, the write or the replacement
// fails; with `onlyRemovals`, a missing directory or file succeeds at once
// and nothing is created.
bool RewriteIniFile(std::string_view path, bool onlyRemovals, const IniRewrite& rewrite);

// Drops every cached parse.
void ForgetLoadedIniFiles();

}  // namespace tallowmere::platform
