// The ODBC headers (sql.h, sqlext.h, odbcinst.h) of the system's driver
// manager: unixODBC, or Windows' odbc32 and odbccp32, whose headers need
// <windows.h> first. Code that calls ODBC includes this instead of them. On
// Windows only the 8-bit entry points without suffix are used (UNICODE is
// never defined): SQLDriverConnect, not SQLDriverConnectA or ...W.
#pragma once

#if defined(_WIN32)
#include "platform/win32/windows_api.h"
#endif

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
