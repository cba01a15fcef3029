#!/usr/bin/env bash
# Runs a Windows program under Wine 64-bit: the CMake emulator of the Windows
# build (cmake/mingw-w64-x86_64.cmake), so ctest runs the tests through it.
# The prefix is $WINEPREFIX (scripts/test.sh --windows sets its own and
# starts its server first); Wine's own messages stay off unless WINEDEBUG
# asks for them.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64 || command -v wine)"
exec "$wine" "$@"
