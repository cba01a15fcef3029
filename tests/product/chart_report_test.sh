#!/usr/bin/env bash
# tallowmere stats report / stats chart on a month built by the
# demonstration's log generator (three postoffices, no log on 17 November,
# 9 November as hourly files), processed day by day into per-postoffice
# totals and a per-user group list. report_check.py parses the pages and
# checks them against numbers it counts from the logs itself: the overview's
# totals, units and change from October, the missing day by date, the
# postoffices side by side with links to their own pages, the top lists, a
# code page 1252 name in UTF-8, the charts' points, shading and hover texts.
# Headless Chromium then takes screenshots at 1280 and 390 pixels wide that
# must not be blank.
#   chart_report_test.sh BUILD_DIR SOURCE_DIR
# TALLOWMERE_SCREENSHOTS=DIR keeps the screenshots there (docs/ holds two).
set -euo pipefail
build="$1"
source_dir="$2"
tallowmere="$build/bin/tallowmere"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "chart_report_test: $*" >&2; exit 1; }
browser="$(command -v chromium || command -v chromium-browser || true)"
[ -n "$browser" ] || fail "chromium is not installed (scripts/install-deps.sh --tests installs the Debian package chromium)"
command -v python3 >/dev/null || fail "python3 is not installed (scripts/install-deps.sh --tests installs it)"

mkdir -p "$work/mailroot/acme.example" "$work/mailroot/globex.example" "$work/mailroot/initech.example" \
  "$work/logs" "$work/definitions"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\n"Mail Root"="%s"\n' "$work/mailroot" >"$work/registry.reg"
export TALLOWMERE_REGISTRY="$work/registry.reg"

"$build/bin/tallowmere-demo-logs" "$work/logs" 2026 11 --missing-day 17 --hourly-day 9 >/dev/null
definition() {  # definition SECTION GROUP RESULTTYPE
  cat <<DEF
<REPORT>
  <FILENAME>$work/logs/ex.log</FILENAME>
  <SERVER>MX1</SERVER>
  <PERIOD>D2026M11D01</PERIOD>
  <LOGSCHEMA>$1</LOGSCHEMA>
  <GROUP>$2</GROUP>
  <RESULTTYPE>$3</RESULTTYPE>
  <FIELDCOUNT>5</FIELDCOUNT>
  <FIELD ID="1">Bytes:SUM(sc-bytes cs-bytes)</FIELD>
  <FIELD ID="2">Delivered:COUNT(cs-method=DATA sc-status=250)</FIELD>
  <FIELD ID="3">Rejected:COUNT(cs-method=RCPT sc-status=550)</FIELD>
  <FIELD ID="4">Spam:COUNT(cs-uri-query*=x-spam-flag:yes)</FIELD>
  <FIELD ID="5">Sessions:COUNT(cs-method=EHLO)</FIELD>
</REPORT>
DEF
}
definition SMTP x-postoffice 0 >"$work/definitions/postoffices.xml"
definition SMTP-Users cs-username 1 >"$work/definitions/users.xml"
for d in $(seq -w 1 30); do
  # Day 17 has no log: exit code 1 and the [NODATA] state, as intended.
  "$tallowmere" stats process --no-progress --period "2026-11-$d" "$work/definitions" >/dev/null 2>&1 || [ "$d" = 17 ] \
    || fail "stats process failed for 2026-11-$d"
done
# A user whose name the store holds in code page 1252 (e with acute accent),
# the busiest of the month; and October's Delivered, for the change.
"$tallowmere" stats set --server MX1 --section SMTP-Users --file D2026M11D05 --key "$(printf 'ren\351@acme.example')" \
  --value 5000.000000,1048576.000000,1.000000,0.000000,0.000000,1.000000
"$tallowmere" stats set --server MX1 --section SMTP --file D2026M10D15 --key Delivered --value 7000.000000
"$tallowmere" stats summary --server MX1 --section SMTP --period D2026M11 >/dev/null 2>&1

report() { "$tallowmere" stats report --server MX1 "$@" >/dev/null || fail "stats report $* failed"; }
report --section SMTP --month 2026-11 --all-postoffices -o "$work/report.html"
report --definition "$work/definitions/users.xml" --period D2026M11 -o "$work/users.html"
report --section SMTP-Users --month D2026M11 -o "$work/users-plain.html"
report --section SMTP --month D2026M11 --key Delivered --key Rejected --combine -o "$work/combined.html"
"$tallowmere" stats chart --server MX1 --section SMTP --month D2026M11 --key Delivered -o "$work/chart.svg" >/dev/null
grep -q 'data-day="30" data-value="' "$work/chart.svg" || fail "chart.svg lacks the points"
python3 "$source_dir/tests/product/report_check.py" pages "$work/logs" "$work" || fail "the report pages are wrong"

shot() {  # shot PAGE PNG WIDTH HEIGHT
  mkdir -p "$work/profile-${2%.png}" "$work/shots"
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
    --user-data-dir="$work/profile-${2%.png}" --screenshot="$work/shots/$2" --window-size="$3,$4" "file://$work/$1" \
    >/dev/null 2>"$work/$2.err" || { cat "$work/$2.err" >&2; fail "chromium could not take $2"; }
}
shot report.html report-1280.png 1280 1560
shot users.html users-390.png 390 1500
shot report.html report-390.png 390 1500
shot users.html users-1280.png 1280 1560
python3 "$source_dir/tests/product/report_check.py" png "$work"/shots/*.png || fail "a screenshot is blank"
if [ -n "${TALLOWMERE_SCREENSHOTS:-}" ]; then cp "$work"/shots/*.png "$TALLOWMERE_SCREENSHOTS"/; fi
echo "chart_report_test: passed"
