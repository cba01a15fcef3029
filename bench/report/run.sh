#!/usr/bin/env bash
# Month report benchmark: `tallowmere stats report` over a month of 31 day
# files of a group-list section with 5,000 / 20,000 groups (COUNTS may list
# others), each group "count,field1,...,field5" as log processing stores
# them. Prints the CPU time (user + system, median of RUNS runs, default 3),
# the peak memory and the size of the page, with the load average.
#   bench/report/run.sh            (BUILD_DIR, COUNTS and RUNS may be set)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j2 --target tallowmere statslog >/dev/null
work="$PWD/$build/bench-data/report"
runs=${RUNS:-3}
printf 'load: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-12s %12s %14s %12s\n' groups "day files" "CPU s" "peak RSS MiB" "page KiB"
for groups in ${COUNTS:-5000 20000}; do
  rm -rf "$work"
  dir="$work/mailroot/System/STATSROOT/Servers/MX1"
  mkdir -p "$dir"
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallowmere\\Tallowmere]\n"Mail Root"="%s"\n' "$work/mailroot" \
    >"$work/registry.reg"
  for d in $(seq -w 1 31); do
    awk -v n="$groups" -v d="$d" 'BEGIN {
      printf "[Users]\r\n"
      for (i = 0; i < n; i++) {
        c = (i * 7 + d * 13) % 97 + 1
        printf "user%05d@example.com=%f,%f,%f,%f,%f,%f\r\n", i, c, c * 41000, c % 5, c % 3, c % 2, c % 7
      }
    }' >"$dir/D2026M12D$d.INI"
  done
  times=()
  for _ in $(seq "$runs"); do
    TALLOWMERE_REGISTRY="$work/registry.reg" /usr/bin/time -f '%U %S %M' -o "$work/time" \
      "$build/bin/tallowmere" stats report --server MX1 --section Users --month D2026M12 -o "$work/report.html" >/dev/null
    read -r user system rss <"$work/time"
    times+=("$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}') $rss")
  done
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  printf '%-8s %-12s %12s %14s %12s\n' "$groups" 31 "${median% *}" "$(( ${median#* } / 1024 ))" \
    "$(( $(stat -c %s "$work/report.html") / 1024 ))"
done
