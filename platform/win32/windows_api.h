// <windows.h> for the Win32 platform files, without the macros that would
// rename this layer's own functions (DeleteFile, CreateEvent, ...) to their
// A/W variants. Include it before any other header.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateEvent
#undef DeleteFile
#undef GetFileAttributes
#undef RemoveDirectory
#undef ReportEvent
// Names the project uses for its own things.
#undef TEXT
