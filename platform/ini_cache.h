// Parsed INI files kept in memory, keyed by native path and file identity
// (device, inode, size, mtime, ctime). A cached parse is used without reading
// the file only when it has settled: it was read at least one timestamp tick
// after the file's last change, so any later change shows in the identity.
// A parse that has not settled is checked against the file's bytes on use.
// The cache holds at most 64 MiB (an estimate of the parses' memory) and 512
// files; the least recently used leave first. No file is too large for it: the
// most recently used one stays even when it alone exceeds the bound, so that
// reading N keys of a large file costs one parse and N lookups.
// Thread-safe (one mutex, held only for map operations; safe across fork).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_replace.h"
#include "platform/ini_document.h"

namespace tallowmere::platform {

// The parse of the file at `native` (a native path). nullptr when the file is
// missing or cannot be read; LastError() is then set (ENOENT, EISDIR, ...).
// `known`, when given and a regular file, is a fresh stat of the path and
// saves one system call.
std::shared_ptr<const ini::IniDocument> LoadIniDocument(const std::string& native,
                                                        const struct stat* known = nullptr);

// Records the text a writer has just put at `native`, whose new file has
// identity `identity`, so that the next read or write need not read it again.
// It is parsed only when it is used (often the next writer is another
// process, and the parse would be wasted). A text over a quarter of the
// cache's bound is not kept (any older version is dropped): it would push
// most other files out and stay in memory for a reader that is usually
// another process; the next use reads it from the file.
void RememberIniText(const std::string& native, const FileIdentity& identity, std::string text);

void ClearIniCache();

// Tests: the cache's bound in bytes instead of 64 MiB (0 restores it).
void SetIniCacheLimitForTests(size_t bytes);

}  // namespace tallowmere::platform
