// The thread's last system error number (errno values).
#include "platform/last_error.h"

#include <cerrno>
#include <system_error>

namespace tallowmere::platform {

namespace {
// Being thread_local, each thread sees only its own failures, and the value is 0 in a thread that
// has not set it.
thread_local int tLastError = 0;
}

int LastError() { return tLastError; }
void SetLastError(int code) { tLastError = code; }

const int kErrorInvalidArgument = EINVAL;
const int kErrorNoMemory = ENOMEM;
const int kErrorTimedOut = ETIMEDOUT;
const int kErrorAccessDenied = EACCES;
const int kErrorIo = EIO;
const int kErrorNotFound = ENOENT;

bool IsNotFoundError(int code) { return code == ENOENT || code == ENOTDIR || code == EISDIR; }

// For errno values, generic_category gives the C library's message text.
std::string ErrorMessage(int code) { return std::generic_category().message(code); }

}  // namespace tallowmere::platform
