#!/usr/bin/env bash
# The tallowmere program's store commands against a SQLite database of their
# own: add, get, edit, list, remove and access check through the libraries;
# criteria that hold "not given" values, database failures (exit code 4),
# tolerated duplicate keys, addresses and masks; then the same failures on
# MariaDB when the test services run (scripts/test-services.sh).
#   store_commands_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"; source_dir="$2"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
sqlite3 "$work/t.db" < "$source_dir/schema/sqlite.sql"
registry="$work/registry.reg"
{
  echo "REGEDIT4"
  for c in LS SMTP; do
    key="HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\$c\\Providers\\Configuration"
    printf '\n[%s]\n"Current Provider"="SQLite"\n\n[%s\\SQLite]\n"Data Source"="DRIVER=%s;Database=%s"\n' \
      "$key" "$key" "${TALLOWMERE_TEST_SQLITE_DRIVER:-SQLite3}" "$work/t.db"
  done
} > "$registry"
export TALLOWMERE_REGISTRY="$registry"
t() { "$build/bin/tallowmere" --library-dir "$build/lib" "$@"; }
passed=0; failed=0
expect() {  # description, expected exit code, expected text (grep -F), command...
  local what="$1" code="$2" text="$3"; shift 3
  local out rc
  out="$("$@" 2>&1)"; rc=$?
  if [ "$rc" -eq "$code" ] && grep -qF -- "$text" <<<"$out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAILED: $what (exit $rc): $out"
  fi
}
expect "add a list" 0 "added" t lists add --ListName staff --AccountName example.com --Description "All staff" --Status 1
expect "get it" 0 "Description: All staff" t lists get --ListName staff
expect "edit keeps other fields" 0 "edited" t lists edit --ListName staff --new-Description "It's new"
expect "edited row" 0 '"Description":"It'"'"'s new","DigestAnnotationMode":0' t --json lists get --ListName staff
expect "status kept" 0 "Status: 1" t lists get --ListName staff
expect "list by criterion" 0 '"count":1' t --json lists list --AccountName example.com
expect "no row" 1 "no matching row" t lists get --ListName nobody
expect "bad integer" 2 "expected a 32-bit integer" t lists add --ListType x
expect "too long" 2 "at most 127 characters" t lists add --ListName "$(printf 'n%.0s' {1..200})"
expect "remove needs criteria" 2 "use --all" t lists remove
expect "remove" 0 "removed" t lists remove --ListName staff
expect "removed" 0 '"count":0' t --json lists list
expect "member" 0 "added" t members add --Address "o'brien@example.com" --Postoffice po --Mailbox staff
expect "member found" 0 "Address: o'brien@example.com" t members list --Mailbox staff
expect "rule v4" 0 "added" t access add --Mode 1 --AddressMask "192.0.2.*" --AccessRight deny
expect "rule v4 other mode" 0 "added" t access add --Mode 2 --AddressMask "192.*.*.*" --AccessRight allow
expect "rule elsewhere" 0 "added" t access add --Mode 1 --AddressMask "198.51.100.*" --AccessRight deny
expect "rule v6" 0 "added" t access add --Mode 1 --AddressMask "2001:0db8:0000:0000:0000:0000:0000:*"
expect "check v4, every mode" 0 '"count":2' t --json access check 192.0.2.7
expect "check v4, one mode" 0 '"count":1' t --json access check 192.0.2.7 --Mode 2
expect "check v6" 0 "2001:0db8:0000:0000:0000:0000:0000:*" t access check 2001:db8::1
expect "check nothing" 0 "(no rows)" t access check 203.0.113.1
expect "blacklist" 0 "added" t blacklist add --TargetDomainName t.example --BannedDomainName spam.example
expect "blacklist pattern" 0 "BannedDomainName: spam.example" t blacklist get --TargetDomainName t.example --BannedDomainName "*.example"
expect "domain" 0 "added" t domains add --DomainName d.example --RetainMode 1
expect "domain get" 0 "RetainMode: 1" t domains get --DomainName d.example

# rows TABLE [DB]: the number of rows, straight from the database file.
rows() { sqlite3 "${2:-$work/t.db}" "SELECT COUNT(*) FROM $1"; }
# refused WHAT TABLE TEXT COMMAND...: exit code 2 with TEXT, every row kept.
refused() {
  local what="$1" table="$2" text="$3"; shift 3
  local before; before="$(rows "$table")"
  expect "$what" 2 "$text" "$@"
  [ "$(rows "$table")" = "$before" ] || { failed=$((failed + 1)); echo "FAILED: $what changed $table"; }
}

# A criterion that holds a "not given" value matches every row: remove and
# edit refuse it without --all, on every table; so is a field the library
# does not match on.
t lists add --ListName keep --AccountName example.com >/dev/null
t members add --Address a@example.com --Postoffice po --Mailbox m >/dev/null
t access add --Mode 3 --AddressMask "203.0.113.*" --Status 1 >/dev/null
t blacklist add --TargetDomainName keep.example --BannedDomainName b.example --Status 1 >/dev/null
for criterion in "--ListName '(Nil)'" "--ListName ''" "--Status=-1" "--ListType -1" "--AccountName '(Nil)' --Status=-1"; do
  eval "set -- $criterion"
  refused "lists remove $criterion" LIST "no criterion the library uses" t lists remove "$@"
  refused "lists edit $criterion" LIST "or use --all" t lists edit "$@" --new-Description x
done
refused "members remove (Nil)" LIST_MEMBER "no criterion" t members remove --Address "(Nil)"
refused "domains remove -1" DOMAIN "no criterion" t domains remove --Status=-1 --RedirectionStatus=-1
refused "access remove Mode -1" SMTP_ACCESS "no criterion" t access remove --Mode=-1
refused "access edit (Nil) mask" SMTP_ACCESS "no criterion" t access edit --AddressMask "(Nil)" --new-Status 2
refused "blacklist remove -1" SMTP_BLACKLIST "no criterion" t blacklist remove --Status=-1
refused "not a criterion" LIST "--Owner is not a criterion" t lists remove --Owner nobody
refused "not a criterion (domains)" DOMAIN "--AliasValue is not a criterion" t domains remove --AliasValue x
expect "lower-case (nil) is a criterion" 1 "nothing removed" t lists remove --ListName "(nil)"
expect "edit --all" 0 "edited" t lists edit --all --new-Description "one row, so --all is safe"
expect "remove --all" 0 "removed" t lists remove --all
[ "$(rows LIST)" = 0 ] || { failed=$((failed + 1)); echo "FAILED: remove --all left rows"; }

# A duplicate key the library tolerates is not a row written.
t lists add --ListName dup --AccountName example.com >/dev/null
expect "duplicate add" 1 "already present" t lists add --ListName dup --AccountName example.com
expect "duplicate add, JSON" 1 '"duplicate":true' t --json lists add --ListName dup --AccountName example.com
t lists add --ListName other --AccountName example.com >/dev/null
expect "edit into a duplicate" 1 "not changed: duplicate key" t lists edit --ListName other --new-ListName dup
expect "the row kept its name" 0 '"count":1' t --json lists list --ListName other
expect "duplicate access rule" 1 "already present" t access add --Mode 3 --AddressMask "203.0.113.*" --Status 1

# Addresses of access check, masks of access add and edit.
for bad in "" "(Nil)" "not-an-ip" "192.0.2" "192.0.02.7" "192.0.2.256" "2001:db8::1::2" "fe80::1%eth0" "::ffff:192.0.2.07"; do
  expect "check refuses \"$bad\"" 2 "ADDRESS \"$bad\"" t access check "$bad"
done
expect "check [v6]" 0 "2001:0db8:0000:0000:0000:0000:0000:*" t access check "[2001:db8::1]"
expect "check mapped v4" 0 '"address":"192.0.2.7","count":2' t --json access check "::ffff:192.0.2.7"
expect "check mapped v4, hex" 0 '"count":2' t --json access check "::ffff:c000:207"
for mask in "192.0.2.0/24" "192.*.2.1" "*.*.*.*" "192.0.2" "192.0.2.01" "2001:db8::*" \
            "2001:0DB8:0000:0000:0000:0000:0000:*" "2001:0db8:*:0000:0000:0000:0000:0001" "::ffff:192.0.2.*" ""; do
  refused "add refuses mask \"$mask\"" SMTP_ACCESS "--AddressMask \"$mask\"" t access add --Mode 4 --AddressMask "$mask"
done
expect "the full form is suggested" 2 "write 2001:0db8:0000:0000:0000:0000:0000:*" t access add --Mode 4 --AddressMask "2001:db8::*"
refused "edit refuses a new mask" SMTP_ACCESS "--new-AddressMask" t access edit --Mode 3 --new-AddressMask "203.0.113.0/24"
expect "every-address IPv6 mask" 0 "added" t access add --Mode 4 --AddressMask "*:*:*:*:*:*:*:*"
expect "edit to a good mask" 0 "edited" t access edit --Mode 3 --new-AddressMask "203.0.*.*"

# Database failures are errors (exit code 4) with the library's reason on
# stderr, never "no rows" or "not found"; results stay off stdout. A
# connection per call: in shared mode the library waits 20 s after a
# rejected statement before it reopens the connection.
per_call='\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Providers]\n"Connection Mode"=dword:00000001\n'
cp "$work/t.db" "$work/broken.db"
sqlite3 "$work/broken.db" "DROP TABLE SMTP_ACCESS; DROP TABLE LIST;"
{ sed "s|$work/t.db|$work/broken.db|" "$registry"; printf "$per_call"; } >"$work/broken.reg"
{ sed 's|"Data Source"="[^"]*"|"DSN"="no_such_dsn"|' "$registry"; printf "$per_call"; } >"$work/no-dsn.reg"
b() { TALLOWMERE_REGISTRY="$work/broken.reg" t "$@"; }
expect "missing table: list" 4 "no such table: LIST" b lists list
expect "missing table: get" 4 "the database failed" b lists get --ListName x
expect "missing table: add" 4 "no such table: SMTP_ACCESS" b access add --Mode 1 --AddressMask 192.0.2.1
expect "missing table: check" 4 "the database failed" b access check 192.0.2.1
expect "unknown DSN: get" 4 "Data source name not found" env TALLOWMERE_REGISTRY="$work/no-dsn.reg" "$build/bin/tallowmere" --library-dir "$build/lib" lists get --ListName x
out="$(b --json lists list 2>/dev/null)"; rc=$?
if [ "$rc" -eq 4 ] && grep -q '"exitCode":4' <<<"$out" && grep -q '"libraryLines":\[' <<<"$out" && [ "$(wc -l <<<"$out")" = 1 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAILED: --json database failure (exit $rc): $out"
fi
out="$(b --verbose lists list 2>"$work/verbose.err")"
if [ -z "$out" ] && grep -q "^liblistprov \[9\] TW-IXXXX: .*no such table: LIST" "$work/verbose.err"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); echo "FAILED: --verbose: stdout '$out', stderr: $(cat "$work/verbose.err")"
fi

# The same on MariaDB, where the test services run.
if [ -n "${TALLOWMERE_TEST_MARIADB_SOCKET:-}" ]; then
  db=tallowmere_cli_$$
  m() { mariadb --no-defaults --socket="$TALLOWMERE_TEST_MARIADB_SOCKET" -u "$TALLOWMERE_TEST_MARIADB_USER" \
          -p"$TALLOWMERE_TEST_MARIADB_PASSWORD" "$@"; }
  m -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db CHARACTER SET latin1"
  m "$db" <"$source_dir/schema/mariadb.sql"
  trap 'm -e "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1; rm -rf "$work"' EXIT
  mariadb_registry() {  # mariadb_registry PASSWORD
    echo "REGEDIT4"
    for c in LS SMTP; do
      key="HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere\\Connectors\\$c\\Providers\\Configuration"
      printf '\n[%s]\n"Current Provider"="MySQL"\n\n[%s\\MySQL]\n"Data Source"="DRIVER=%s;SOCKET=%s;DATABASE=%s;CHARSET=latin1;UID=%s;PWD=%s"\n' \
        "$key" "$key" "$TALLOWMERE_TEST_MARIADB_DRIVER" "$TALLOWMERE_TEST_MARIADB_SOCKET" "$db" \
        "$TALLOWMERE_TEST_MARIADB_USER" "$1"
    done
  }
  mariadb_registry "$TALLOWMERE_TEST_MARIADB_PASSWORD" >"$work/mariadb.reg"
  { mariadb_registry "Wr0ngSecret"; printf "$per_call"; } >"$work/wrong.reg"
  mt() { TALLOWMERE_REGISTRY="$work/mariadb.reg" t "$@"; }
  mt lists add --ListName keep --AccountName example.com >/dev/null
  expect "MariaDB: remove (Nil)" 2 "no criterion" mt lists remove --ListName "(Nil)"
  expect "MariaDB: edit -1" 2 "no criterion" mt lists edit --Status=-1 --new-Status 2
  expect "MariaDB: rows kept" 0 '"count":1' mt --json lists list
  expect "MariaDB: duplicate add" 1 "already present" mt lists add --ListName keep --AccountName example.com
  mt lists add --ListName other --AccountName example.com >/dev/null
  expect "MariaDB: edit into a duplicate" 1 "not changed: duplicate key" mt lists edit --ListName other --new-ListName keep
  expect "MariaDB: wrong password" 4 "Access denied" env TALLOWMERE_REGISTRY="$work/wrong.reg" "$build/bin/tallowmere" --library-dir "$build/lib" lists list
  if env TALLOWMERE_REGISTRY="$work/wrong.reg" "$build/bin/tallowmere" --library-dir "$build/lib" lists list 2>&1 | grep -q Wr0ngSecret; then
    failed=$((failed + 1)); echo "FAILED: the password appears in the output"
  fi
elif [ -n "${TALLOWMERE_TEST_REQUIRE_SERVICES:-}" ]; then
  failed=$((failed + 1)); echo "FAILED: the test services are not running"
else
  echo "MariaDB cases skipped: the test services are not running (scripts/test-services.sh start)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
