// TALLOWMERE_PRINTF_FORMAT(f, a): marks a printf-style function for the
// compiler's format checks (f: position of the format, a: of its first
// argument). mingw-w64 builds use its C99 printf (__USE_MINGW_ANSI_STDIO),
// whose checks are gnu_printf's, not the system library's.
#pragma once

#if defined(__MINGW32__)
#define TALLOWMERE_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define TALLOWMERE_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif
