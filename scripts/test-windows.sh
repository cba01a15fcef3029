#!/usr/bin/env bash
# scripts/test.sh --windows: cross-builds the Windows DLLs, tallowmere.exe and
# the tests (scripts/build-windows.sh, googletest from Debian's sources) in
# build-win/, and runs the suite under Wine through CTest, against the same
# private MariaDB server and SQLite driver as the Linux tests (Wine's odbc32
# hands ODBC calls to unixODBC). Test executables that do not run on Windows
# are registered disabled under a label that says why; the table is printed.
#
# Wine runs in a prefix of its own (build-win/wine-prefix). Its server is
# started and the prefix booted once, with every output detached, before any
# test: otherwise Wine's service processes inherit CTest's output pipes and
# every test waits for them. Both are stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win
start=$(date +%s)
scripts/install-deps.sh --tests
TALLOWMERE_WINDOWS_TESTS=ON scripts/build-windows.sh "$build"
built=$(date +%s)

export WINEPREFIX="$PWD/$build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"
stop() {
  bash scripts/test-services.sh stop "$PWD/$build/services" || true
  "$wineserver" -k 2>/dev/null || true   # this prefix's server and its processes only
}
trap stop EXIT
mkdir -p "$WINEPREFIX"
setsid "$wineserver" -p </dev/null >/dev/null 2>&1 || true
scripts/wine-run.sh wineboot -i </dev/null >/dev/null 2>&1

services_env="$(bash scripts/test-services.sh start "$PWD/$build/services")"
eval "$services_env"
# SQLite files the tests make: a Linux path, which both the Linux driver and
# the test (on Wine's drive Z:) resolve to the same file.
export TALLOWMERE_TEST_SQLITE_DIR="$PWD/$build/sqlite"
# A Linux shell script, which Windows programs cannot run: the tests that
# kill and restart servers with it skip (or are not built, see the table).
unset TALLOWMERE_TEST_SERVICES_SCRIPT
rm -rf "$TALLOWMERE_TEST_SQLITE_DIR" "$build/dll-copies"
export TALLOWMERE_TEST_REQUIRE_SERVICES=1
booted=$(date +%s)

echo "== Not run on Windows (disabled in CTest, by label):"
awk -F'\t' '{ printf "   %-40s %-22s %s\n", $1, $2, $3 }' "$build/windows-excluded.txt"
# A test that fails beside others is run again alone. Under Wine a test
# process now and then ends at once, before it prints anything (seen once
# in about a thousand starts, not reproduced alone); the stage passes
# when every such test passes alone, and names them. A test that fails alone
# fails the stage.
status=0
if ! ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900; then
  echo "== The failed tests again, one at a time:"
  if ctest --test-dir "$build" --rerun-failed --output-on-failure --timeout 900; then
    echo "== WARNING: the tests above failed beside others but passed alone"
  else
    status=1
  fi
fi
end=$(date +%s)
echo "== Windows stage: build $((built - start)) s, Wine and services $((booted - built)) s, tests $((end - booted)) s"
exit "$status"
