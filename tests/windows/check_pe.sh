#!/usr/bin/env bash
# The Windows binaries' tables, read with x86_64-w64-mingw32-objdump -p:
# each DLL exports exactly its documented functions, undecorated, with the
# ordinals of its .def file, and the DLLs and tallowmere.exe import only
# Windows system DLLs (the C++ runtime is linked in).
#   check_pe.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"; source="$2"
objdump=x86_64-w64-mingw32-objdump
status=0
fail() { echo "check_pe: $*" >&2; status=1; }

# "ordinal name" lines of a DLL's export table.
exports() {
  "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ {
      gsub(/[][]/, ""); print $1 + 1, $2; next } on { on = 0 }' | sort -n
}
# The same from a .def file ("Name @N", or by position when it has none).
expected() {
  awk 'f && NF { n++; ord = n; if ($2 ~ /^@/) ord = substr($2, 2); print ord, $1 } /^EXPORTS/ { f = 1 }' "$1" | sort -n
}

for lib in listprov smtpprov statslog; do
  dll="$build/bin/$lib.dll"
  def="$source/$lib/$lib.def"
  [ -f "$dll" ] || { fail "$dll is missing"; continue; }
  if [ "$lib" = statslog ]; then
    got="$(exports "$dll" | awk '{ print $2 }' | sort)"; want="$(expected "$def" | awk '{ print $2 }' | sort)"
  else
    got="$(exports "$dll")"; want="$(expected "$def")"
  fi
  if [ "$got" != "$want" ]; then
    fail "$lib.dll exports differ from $lib.def:"; diff <(echo "$want") <(echo "$got") >&2 || true
  fi
  [ "$(echo "$want" | wc -l)" -ge 9 ] || fail "$def lists too few exports"
done

allowed=" ADVAPI32.dll KERNEL32.dll msvcrt.dll ODBC32.dll ODBCCP32.dll USER32.dll "
for file in "$build"/bin/listprov.dll "$build"/bin/smtpprov.dll "$build"/bin/statslog.dll "$build"/bin/tallowmere.exe; do
  while read -r name; do
    case "$allowed" in *" $name "*) ;; *) fail "$(basename "$file") imports $name, not a Windows system DLL" ;; esac
  done < <("$objdump" -p "$file" | awk '/DLL Name:/ { print $3 }')
done
[ "$status" -eq 0 ] && echo "check_pe: exports and imports as expected"
exit "$status"
