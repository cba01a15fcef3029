// The operating system's side of the statistics test fixture: a scratch
// directory, environment variables, and the registry key the library reads
// its mail root from. Test-only; not thread-safe.
#pragma once

#include <string>

namespace tallowmere::stats::testing {

// A new, empty directory of the test's own; "" when none could be made.
std::string NewScratchDirectory();

// Makes HKEY_LOCAL_MACHINE\SOFTWARE\Tallowmere\Tallowmere hold exactly
// `values`, written as REGEDIT4 value lines ("Name"="text" only). Elsewhere a
// registry file in `base` named by TALLOWMERE_REGISTRY; on Windows this
// process's own HKEY_LOCAL_MACHINE (tests/windows/private_hklm.h).
void WriteTallowmereKey(const std::string& base, const std::string& values);

}  // namespace tallowmere::stats::testing
