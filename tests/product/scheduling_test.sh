#!/usr/bin/env bash
# The scheduled runs as `cmake --install` lays them out: systemd-analyze
# verify accepts the units (skipped, with the reason, where systemd is not
# installed); the daily run processes yesterday for every report definition
# of the reports directory and then summarises the previous and the current
# month, each step running even when an earlier one failed; the purge
# removes the day files older than the retention and keeps the others.
#   scheduling_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "scheduling_test: FAILED: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
units="$prefix/lib/systemd/system"
for unit in tallowmere-daily.service tallowmere-daily.timer tallowmere-purge.service tallowmere-purge.timer; do
  [ -f "$units/$unit" ] || fail "$unit not installed in $units"
done
scheduled="$prefix/libexec/tallowmere/tallowmere-scheduled"
[ -x "$scheduled" ] || fail "$scheduled not installed or not executable"
grep -qx "ExecStart=$scheduled daily" "$units/tallowmere-daily.service" || fail "the daily unit does not start $scheduled"
defaults="$prefix/etc/default/tallowmere"
grep -qx "TALLOWMERE_REPORTS=$prefix/etc/tallowmere/reports.d" "$defaults" || fail "settings file: $(cat "$defaults")"
[ -f "$prefix/share/tallowmere/examples/cron.d-tallowmere" ] || fail "no cron example"

if command -v systemd-analyze >/dev/null; then
  # The units name the manual page installed beside them (Documentation=):
  # verify looks it up with man in the prefix's manual, or not at all where
  # man is not installed.
  man_check=(--man=no); command -v man >/dev/null && man_check=()
  MANPATH="$prefix/share/man" systemd-analyze verify "${man_check[@]}" "$units"/tallowmere-*.service \
    "$units"/tallowmere-*.timer >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "systemd-analyze verify"; }
  echo "ok systemd-analyze verify"
else
  echo "systemd-analyze verify skipped: systemd-analyze is not installed (scripts/install-deps.sh --tests installs systemd)"
fi

# A mail root, a registry file, a day of logs for yesterday, two definitions
# (one of them over a directory without logs), and the settings pointing at
# them: the installed settings file is the one the script reads.
mkdir -p "$work/mailroot" "$work/logs" "$work/nologs" "$work/reports.d"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\r\n"Mail Root"="%s"\r\n' \
  "$work/mailroot" >"$work/registry.reg"
day() { date -d "$1" +D%YM%mD%d; }
yesterday="$(day yesterday)"
this_month="$(date +D%YM%m)"
last_month="$(date -d "$(date +%Y-%m-01) -1 day" +D%YM%m)"
printf '#Version: 1.0\n#Fields: date time cs-username sc-bytes\nd t alice 10\nd t bob 5\n' \
  >"$work/logs/ex$(date -d yesterday +%y%m%d).log"
definition() {  # definition LOGDIR SECTION
  echo "<FILENAME>$1/ex.log</FILENAME><SERVER>MX1</SERVER><PERIOD>D2000M01D01</PERIOD><LOGSCHEMA>$2</LOGSCHEMA>"
  echo "<GROUP>cs-username</GROUP><RESULTTYPE>1</RESULTTYPE><FIELDCOUNT>1</FIELDCOUNT><FIELD ID=\"1\">sc-bytes</FIELD>"
}
definition "$work/logs" SMTP >"$work/reports.d/smtp.xml"
definition "$work/nologs" EMPTY >"$work/reports.d/zz-empty.xml"
{ echo "TALLOWMERE_REGISTRY=$work/registry.reg"; echo "TALLOWMERE_REPORTS=$work/reports.d"; } >>"$defaults"

values="$work/mailroot/System/STATSROOT/Servers/MX1"
flags="$work/mailroot/System/STATSROOT/Flags/Servers/MX1"
rc=0
"$scheduled" daily >"$work/daily.log" 2>&1 || rc=$?
# zz-empty.xml has no log for yesterday: [NODATA], exit code 1, and the
# summaries ran all the same.
[ "$rc" -eq 1 ] || { cat "$work/daily.log"; fail "daily ended with $rc, expected 1 (one day without logs)"; }
grep -q "alice=1.000000,10.000000" "$values/$yesterday.INI" || fail "yesterday ($yesterday) not processed"
grep -q "State=\[NODATA\]" "$flags/$yesterday.INI" || fail "the definition without logs was not run"
for month in "$this_month" "$last_month"; do
  grep -q "^State=" "$flags/$month.INI" || { cat "$work/daily.log"; fail "month $month not summarised"; }
done
grep -q "alice=1.000000,10.000000" "$values/${yesterday:0:8}.INI" || fail "the month of yesterday lacks its values"
echo "ok daily: $yesterday processed, $last_month and $this_month summarised"

rm "$work/reports.d/zz-empty.xml"
"$scheduled" daily >"$work/daily.log" 2>&1 || { cat "$work/daily.log"; fail "daily with every log present"; }

old="$(day "-401 days")"; kept="$(day "-400 days")"
printf '[S]\r\nk=1\r\n' >"$values/$old.INI"
printf '[S]\r\nk=1\r\n' >"$values/$kept.INI"
"$scheduled" purge >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purge"; }
[ ! -e "$values/$old.INI" ] || fail "purge kept $old, older than the retention of 400 days"
[ -e "$values/$kept.INI" ] && [ -e "$values/$yesterday.INI" ] || fail "purge removed days within the retention"
echo "TALLOWMERE_RETENTION_DAYS=0" >>"$defaults"
"$scheduled" purge >"$work/purge.log" 2>&1 || fail "purge with retention 0"
[ ! -e "$values/$yesterday.INI" ] || fail "the retention in the settings file was not used"
echo "ok purge"

rc=0; "$scheduled" >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "no argument: exit $rc, expected 2"
echo "scheduling_test: passed"
