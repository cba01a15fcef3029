/*
 * Returns the POSIX process id, and sets or removes environment variables with setenv and
 * unsetenv.
 */
#include "support/test_process.h"

#include <stdlib.h>
#include <unistd.h>

namespace tallowmere::testing {

long TestProcessId() { return static_cast<long>(getpid()); }

void SetTestEnvironment(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

}  // namespace tallowmere::testing
