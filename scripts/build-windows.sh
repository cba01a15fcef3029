#!/usr/bin/env bash
# Cross-builds the Windows DLLs and the tallowmere program with mingw-w64 from
# the same sources as the Linux libraries.
#   scripts/build-windows.sh [BUILD_DIR]     (default build-win)
# Leaves BUILD_DIR/bin/{listprov,smtpprov,statslog}.dll and tallowmere.exe,
# linked statically (they need no DLL beyond Windows itself). Installs the
# Debian packages it needs when they are missing. With
# TALLOWMERE_WINDOWS_TESTS=ON (scripts/test.sh --windows) it also
# cross-builds googletest from Debian's sources (once, into
# BUILD_DIR/deps) and builds the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-win}"
tests="${TALLOWMERE_WINDOWS_TESTS:-OFF}"

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
          libcli11-dev nlohmann-json3-dev)
[ "$tests" = ON ] && packages+=(googletest wine64)
scripts/apt-install-missing.sh "${packages[@]}"

toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$build"
deps="$(cd "$build" && pwd)/deps"
if [ "$tests" = ON ] && [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "Cross-building googletest into $deps"
  cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$build/googletest" -j"$(nproc)" --target install >/dev/null
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLOWMERE_WERROR=ON -DTALLOWMERE_TESTS="$tests" -DTALLOWMERE_BENCH=OFF -DCMAKE_PREFIX_PATH="$deps"
cmake --build "$build" -j"$(nproc)"
for f in listprov.dll smtpprov.dll statslog.dll tallowmere.exe; do
  [ -f "$build/bin/$f" ] || { echo "build-windows: $build/bin/$f is missing" >&2; exit 1; }
done
echo "Built: $(cd "$build/bin" && ls listprov.dll smtpprov.dll statslog.dll tallowmere.exe | tr '\n' ' ')"
