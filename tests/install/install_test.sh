#!/usr/bin/env bash
# Checks an installation as a packager and a host developer would: library
# files with SONAME and version, headers, pkg-config and CMake package, the
# tallowmere program with its manual page and completion, schema and example
# files; builds the same C host once with pkg-config and once with
# find_package(Tallowmere) and runs both against a SQLite database made from
# the installed schema; and runs the installed program's doctor on it.
#   install_test.sh BUILD_DIR SOURCE_DIR
#       installs the build tree under a temporary directory (DESTDIR, so
#       that absolute directories such as the /etc of a Debian build land
#       there too) and checks that; at
#       the end removes the development links (libNAME.so), as an
#       installation from the runtime packages alone has none, and runs
#       doctor again
#   install_test.sh --installed PREFIX SOURCE_DIR [--runtime]
#       checks what is installed under PREFIX (/usr after installing the
#       Debian packages), changing nothing there; with --runtime only the
#       runtime files (libraries and program, no development files) must be
#       there, and nothing is built against them
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
runtime_only=0
if [ "$1" = "--installed" ]; then
  build=""; prefix="$2"; source="$3"
  [ "${4:-}" = "--runtime" ] && runtime_only=1
else
  build="$1"; source="$2"
  DESTDIR="$work/root" cmake --install "$build" >"$work/install.log" \
    || { cat "$work/install.log"; fail "cmake --install failed"; }
  prefix="$work/root$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
fi

# lib, or the multiarch directory a Debian build installs into; the
# libraries there are found by their SONAME files.
libraries=()
for candidate in "$prefix/lib" "$prefix/lib/$(cc -print-multiarch)"; do
  for name in statslog listprov smtpprov; do
    compgen -G "$candidate/lib$name.so.*" >/dev/null && libraries+=("$name")
  done
  if [ "${#libraries[@]}" -gt 0 ]; then libdir="$candidate"; break; fi
done
[ "${#libraries[@]}" -gt 0 ] || fail "no library installed under $prefix/lib"
for name in "${libraries[@]}"; do
  # libNAME.so.MAJOR (the SONAME) -> libNAME.so.VERSION
  real="$(compgen -G "$libdir/lib$name.so.*.*.*" | head -1)"
  [ -f "$real" ] || fail "no lib$name.so.VERSION in $libdir"
  version="${real##*/lib$name.so.}"
  major="${version%%.*}"
  [ "$(readlink "$libdir/lib$name.so.$major")" = "lib$name.so.$version" ] || fail "lib$name.so.$major does not link to lib$name.so.$version"
  soname="$(objdump -p "$real" | awk '$1 == "SONAME" {print $2}')"
  [ "$soname" = "lib$name.so.$major" ] || fail "lib$name SONAME is '$soname', expected lib$name.so.$major"
  if [ "$runtime_only" = 1 ]; then
    [ ! -e "$libdir/lib$name.so" ] || fail "lib$name.so is there, but the runtime files alone were expected"
    continue
  fi
  [ "$(readlink "$libdir/lib$name.so")" = "lib$name.so.$major" ] || fail "lib$name.so does not link to lib$name.so.$major"
  pc="$libdir/pkgconfig/tallowmere-$name.pc"
  [ -f "$pc" ] || fail "$pc missing"
  [ "$(sed -n 's/^Version: //p' "$pc")" = "$version" ] || fail "$pc does not give version $version"
  [ -f "$prefix/include/tallowmere/$name.h" ] || fail "header tallowmere/$name.h missing"
done
if [ "$runtime_only" = 0 ]; then
  [ -f "$prefix/include/tallowmere/logging_callback.h" ] || fail "header tallowmere/logging_callback.h missing"
  [ -f "$libdir/cmake/Tallowmere/TallowmereConfig.cmake" ] || fail "CMake package missing"
fi
for engine in sqlite mariadb sqlserver; do
  [ -f "$prefix/share/tallowmere/schema/$engine.sql" ] || fail "schema/$engine.sql missing"
  [ -f "$prefix/share/tallowmere/examples/registry-$engine.reg" ] || fail "examples/registry-$engine.reg missing"
done
ls "$prefix"/share/tallowmere/examples/*.xml >/dev/null 2>&1 || fail "no example report definition"

# The program runs from the prefix and finds the installed libraries.
program=0
if [ -z "$build" ] || [ -x "$build/bin/tallowmere" ]; then
  program=1
  [ -x "$prefix/bin/tallowmere" ] || fail "bin/tallowmere missing"
  "$prefix/bin/tallowmere" --help >/dev/null || fail "installed tallowmere --help failed"
  compgen -G "$prefix/share/man/man1/tallowmere.1*" >/dev/null || fail "manual page tallowmere.1 missing"
  [ -f "$prefix/share/bash-completion/completions/tallowmere" ] || fail "bash completion missing"
fi

# A database made from the installed schema, and a registry file naming it.
have() { local n; for n in "${libraries[@]}"; do [ "$n" = "$1" ] && return 0; done; return 1; }
sqlite_driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so
[ -f "$sqlite_driver" ] || sqlite_driver="$(find /usr/lib -name libsqlite3odbc.so -print -quit)"
db="$work/tallowmere.db"
sqlite3 "$db" <"$prefix/share/tallowmere/schema/sqlite.sql"
mkdir -p "$work/mailroot"
{
  echo "REGEDIT4"
  echo
  echo "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]"
  echo "\"Mail Root\"=\"$work/mailroot\""
  for connector in LS SMTP; do
    echo
    echo "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\$connector\\Providers\\Configuration]"
    echo "\"Current Provider\"=\"SQLite\""
    echo
    echo "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\$connector\\Providers\\Configuration\\SQLite]"
    echo "\"Data Source\"=\"Driver=$sqlite_driver;Database=$db\""
  done
} >"$work/registry.reg"
export TALLOWMERE_REGISTRY="$work/registry.reg"
export TALLOWMERE_EVENTLOG="$work/events.jsonl"
export INSTALL_TEST_MAIL_ROOT="$work/mailroot"

if [ "$runtime_only" = 0 ]; then
  # 1. pkg-config
  pcnames=(); defines=()
  for name in "${libraries[@]}"; do
    pcnames+=("tallowmere-$name")
    defines+=("-DHAVE_${name^^}")
  done
  # shellcheck disable=SC2046
  PKG_CONFIG_PATH="$libdir/pkgconfig" cc -std=c11 -Wall -Wextra -Werror "${defines[@]}" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags "${pcnames[@]}") \
    "$source/tests/install/host/install_host.c" -o "$work/host-pkgconfig" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --libs "${pcnames[@]}") \
    || fail "building the host with pkg-config failed"
  echo "== host built with pkg-config"
  LD_LIBRARY_PATH="$libdir" "$work/host-pkgconfig" || fail "the pkg-config host failed"

  # 2. find_package(Tallowmere); a fresh database so the adds start clean.
  rm -f "$db"; sqlite3 "$db" <"$prefix/share/tallowmere/schema/sqlite.sql"
  cmake_flags=(-DCMAKE_PREFIX_PATH="$prefix")
  have statslog && cmake_flags+=(-DWITH_STATSLOG=ON)
  have listprov && cmake_flags+=(-DWITH_LISTPROV=ON)
  have smtpprov && cmake_flags+=(-DWITH_SMTPPROV=ON)
  cmake -S "$source/tests/install/host" -B "$work/host-build" "${cmake_flags[@]}" >"$work/cmake.log" 2>&1 \
    || { cat "$work/cmake.log"; fail "configuring the CMake host failed"; }
  cmake --build "$work/host-build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building the CMake host failed"; }
  echo "== host built with find_package(Tallowmere)"
  LD_LIBRARY_PATH="$libdir" "$work/host-build/install_host" || fail "the CMake host failed"
fi

# The installed program finds the installed libraries: doctor passes and
# names the library files it uses, and a statistics value goes in and out.
doctor() {
  "$prefix/bin/tallowmere" doctor >"$work/doctor.txt" 2>&1 \
    || { cat "$work/doctor.txt"; fail "tallowmere doctor of the installation found problems ($1)"; }
  grep -qF "ok       $prefix/bin/../${libdir#"$prefix"/}/libstatslog.so.$major" "$work/doctor.txt" \
    || { cat "$work/doctor.txt"; fail "the installed program does not use the installed libraries ($1)"; }
  local stats=("$prefix/bin/tallowmere" stats)
  "${stats[@]}" set --server MX1 --section SMTP --file D2026M11D02 --key Rejected --value 7 \
    && [ "$("${stats[@]}" get --server MX1 --section SMTP --file D2026M11D02 --key Rejected)" = 7 ] \
    || fail "the installed program cannot write and read a statistics value ($1)"
  echo "== installed tallowmere doctor and stats: everything works ($1)"
}
if [ "$program" = 1 ]; then
  if [ "$runtime_only" = 1 ]; then
    doctor "runtime files only"
  else
    doctor "with the development files"
  fi
  if [ -n "$build" ]; then
    # As the runtime packages install them: no libNAME.so links.
    for name in "${libraries[@]}"; do rm "$libdir/lib$name.so"; done
    doctor "runtime files only"
  fi
fi
echo "install_test: passed (${libraries[*]})"
