#!/usr/bin/env bash
# The example registry files of the README (examples/windows/*.reg) import
# with regedit under Wine and configure what they say, as tallowmere.exe
# doctor (without connecting) shows it. Uses the prefix's HKEY_LOCAL_MACHINE
# (CTest resource lock "hklm").
#   example_registry_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
run() { "$source/scripts/wine-run.sh" "$@"; }
check() {  # file, then texts the doctor's report must hold
  local file="$1"; shift
  run reg delete 'HKLM\SOFTWARE\Tallowmere' /f >/dev/null 2>&1 || true
  run regedit /S "$(printf 'Z:%s' "$source/examples/windows/$file" | tr / '\\')"
  local report
  report="$(run "$build/bin/tallowmere.exe" doctor --no-connect | tr -d '\r' || true)"
  for text in "$@"; do
    grep -qF -- "$text" <<<"$report" || { echo "$file: the report lacks \"$text\":"; echo "$report"; exit 1; } >&2
  done
  echo "$file: as configured"
}
check registry-sqlserver.reg 'dialect: SqlServer' 'connection string: DSN=tallowmere;Trusted_Connection=yes' \
  'Mail Root: D:\Tallowmere\Postoffices  (read)'
check registry-mariadb.reg 'dialect: MySql' 'connection string: DSN=tallowmere;UID=mail;PWD=****' \
  'Connection Mode: 0'
check registry-sqlite.reg 'dialect: Sqlite' \
  'connection string: Driver=SQLite3 ODBC Driver;Database=D:\Tallowmere\tallowmere.db;Timeout=10000'
run reg delete 'HKLM\SOFTWARE\Tallowmere' /f >/dev/null 2>&1 || true
