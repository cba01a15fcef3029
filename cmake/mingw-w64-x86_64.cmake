# Cross-builds the Windows x86-64 DLLs and programs with mingw-w64 (the posix
# thread model: GCC's win32 model has no std::mutex or std::thread). Every
# binary is linked with -static, so it needs no DLL beyond Windows itself.
# Programs built here (tests, test discovery) run under Wine through
# scripts/wine-run.sh. Used by scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers from the mingw-w64 tree. Packages are found there
# and through CMAKE_PREFIX_PATH as it stands (the cross-built googletest of
# scripts/build-windows.sh, and the build machine's header-only CLI11 and
# nlohmann_json).
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# CMake links an import library it found by path (odbc32) between
# -Bstatic and -Bdynamic; the link line must end static, or the C++ runtime
# and winpthread become DLL imports again.
set(CMAKE_LINK_SEARCH_END_STATIC ON)

# A cache entry: a plain set() would silently override one given on the
# command line.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" CACHE FILEPATH
    "Runs Windows programs under Wine")
