// The thread's last system error number, as GetLastError keeps it: every
// platform call that fails stores the system's own number here (an errno
// value on POSIX systems, a GetLastError code on Windows); callers read it
// right after the failed call. Successful calls leave it unchanged.
#pragma once

#include <string>

namespace tallowmere::platform {

int LastError();
void SetLastError(int code);

// Numbers the layer sets itself, in the system's own numbering.
extern const int kErrorInvalidArgument;  // EINVAL, ERROR_INVALID_PARAMETER
extern const int kErrorNoMemory;         // ENOMEM, ERROR_NOT_ENOUGH_MEMORY
extern const int kErrorIo;               // EIO, ERROR_WRITE_FAULT
extern const int kErrorTimedOut;         // ETIMEDOUT, ERROR_TIMEOUT
extern const int kErrorAccessDenied;     // EACCES, ERROR_ACCESS_DENIED
extern const int kErrorNotFound;         // ENOENT, ERROR_PATH_NOT_FOUND

// True for a number that means "nothing there": no such file or directory
// (also a path through a file, or a directory where a file was asked for).
bool IsNotFoundError(int code);

// The system's text for a number ("No space left on device").
std::string ErrorMessage(int code);

}  // namespace tallowmere::platform
