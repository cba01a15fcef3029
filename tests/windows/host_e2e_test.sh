#!/usr/bin/env bash
# The C host (host_e2e.exe) and tallowmere.exe against the DLLs under Wine,
# on one engine:
#   host_e2e_test.sh BUILD_DIR SOURCE_DIR sqlite|mariadb
# SQLite runs in shared connection mode, MariaDB in per-call mode.
# Imports a registry file with regedit (the mail root and both connectors),
# as an administrator would, makes a database with the shipped schema and a
# log directory with the sample log, and runs the host. The registry is the
# prefix's HKEY_LOCAL_MACHINE: tests that import one hold the CTest resource
# lock "hklm".
set -euo pipefail
build="$1"; source="$2"; engine="$3"
work="$build/windows-e2e/$engine"
rm -rf "$work"; mkdir -p "$work/mail/System" "$work/logs"
cp "$source/examples/logproc/ex131127.log" "$work/logs/"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
regtext() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }

case "$engine" in
  sqlite)
    provider=SQLite mode=shared modeValue=00000000
    sqlite3 "$work/tallowmere.db" < "$source/schema/sqlite.sql"
    connection="Driver=${TALLOWMERE_TEST_SQLITE_DRIVER:-SQLite3};Database=$work/tallowmere.db;Timeout=10000"
    ;;
  mariadb)
    provider=MySQL mode=per-call modeValue=00000001
    socket="${TALLOWMERE_TEST_MARIADB_SOCKET:?the MariaDB test server (scripts/test-services.sh) is needed}"
    database="tallowmere_wine_e2e_$$"
    login=(mariadb --no-defaults --socket="$socket" -u "${TALLOWMERE_TEST_MARIADB_USER:-tallowmere}"
           -p"${TALLOWMERE_TEST_MARIADB_PASSWORD:-tallowmere}")
    "${login[@]}" -e "CREATE DATABASE $database CHARACTER SET latin1"
    trap '"${login[@]}" -e "DROP DATABASE IF EXISTS $database" || true' EXIT
    "${login[@]}" "$database" < "$source/schema/mariadb.sql"
    connection="Driver=${TALLOWMERE_TEST_MARIADB_DRIVER:-MariaDB};SOCKET=$socket;DATABASE=$database;UID=${TALLOWMERE_TEST_MARIADB_USER:-tallowmere};PWD=${TALLOWMERE_TEST_MARIADB_PASSWORD:-tallowmere}"
    ;;
  *) echo "unknown engine $engine" >&2; exit 2 ;;
esac

{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n"Mail Root"="%s"\r\n\r\n' "$(regtext "$(winpath "$work/mail")")"
  for connector in LS SMTP; do
    key="HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\$connector\\Providers\\Configuration"
    printf '[%s]\r\n"Current Provider"="%s"\r\n\r\n' "$key" "$provider"
    printf '[%s\\%s]\r\n"Data Source"="%s"\r\n\r\n' "$key" "$provider" "$(regtext "$connection")"
  done
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Providers]\r\n"Event Log Status"=dword:00000000\r\n"Connection Mode"=dword:%s\r\n\r\n' "$modeValue"
} > "$work/tallowmere.reg"
"$source/scripts/wine-run.sh" reg delete 'HKLM\SOFTWARE\Tallowmere' /f >/dev/null 2>&1 || true
"$source/scripts/wine-run.sh" regedit /S "$(winpath "$work/tallowmere.reg")"

"$source/scripts/wine-run.sh" "$build/tests/host_e2e.exe" "$(winpath "$build/bin")" "$(winpath "$work/mail")" \
  "$(winpath "$work/logs")" "$mode"

# tallowmere.exe: doctor reads the real registry, and the stats and store
# commands reach the same files and database.
tm() { "$source/scripts/wine-run.sh" "$build/bin/tallowmere.exe" "$@" | tr -d '\r'; }
tm doctor > "$work/doctor.txt" || { cat "$work/doctor.txt"; echo "tallowmere doctor failed" >&2; exit 1; }
grep -q 'store: HKEY_LOCAL_MACHINE' "$work/doctor.txt"
grep -qF "Mail Root: $(winpath "$work/mail")" "$work/doctor.txt"
tm stats set --server MX1 --section SMTP --file D2026M12D01 --key Messages --value 7
[ "$(tm stats get --server MX1 --section SMTP --file D2026M12D01 --key Messages)" = 7 ]
[ -f "$work/mail/System/STATSROOT/Servers/MX1/D2026M12D01.INI" ]
tm lists add --ListName program-list --Description "from tallowmere.exe" >/dev/null
tm lists get --ListName program-list | grep -q 'from tallowmere.exe'
tm lists remove --ListName program-list >/dev/null
if tm lists get --ListName program-list >/dev/null; then echo "the list was not removed" >&2; exit 1; fi
echo "tallowmere.exe: doctor, stats and lists commands work"
