#include "platform/win32/windows_api.h"

#include "support/test_process.h"

#include <cstdlib>
#include <string>

namespace tallowmere::testing {

long TestProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

// The C library keeps its own copy of the environment, which getenv reads;
// "NAME=" removes a variable.
void SetTestEnvironment(const char* name, const char* value) {
  const std::string setting = std::string(name) + "=" + (value != nullptr ? value : "");
  _putenv(setting.c_str());
}

}  // namespace tallowmere::testing
