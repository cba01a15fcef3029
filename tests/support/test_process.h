// The test process's id and environment, the same on every system: for
// unique names of scratch databases and files, and for variables that the
// code under test reads with getenv. Test-only; not thread-safe.
#pragma once

namespace tallowmere::testing {

long TestProcessId();

// Sets a variable as getenv sees it; nullptr removes it.
void SetTestEnvironment(const char* name, const char* value);

}  // namespace tallowmere::testing
