#!/usr/bin/env bash
# Statistics store benchmark: the month summary over 31 day files of 5,000 /
# 10,000 / 20,000 keys (KEYS may list others), the date purge over
# 10 postoffices x 3 servers x 400 day files, and Set/Get calls per second on
# a warm tree, all through build/lib/libstatslog.so. Prints one table.
# Then large files: READS (default 10,000) single-key reads of a values
# file of DAY_GROUPS (default 300,000) keys beside its first read (the one
# parse), and `tallowmere stats process` on a day of DAY_GROUPS groups beside
# the bare ProcessDelimitedLogFile call (median of RUNS, default 3). Prints a
# second table.
#   bench/stats/run.sh     (BUILD_DIR, KEYS, DAY_GROUPS, RUNS, READS may be set)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
cmake --build "$build" -j2 --target statslog tallowmere bench_stats bench_stats_large >/dev/null
work="$build/bench-data/stats"
"$build/bin/bench_stats" "$build/lib/libstatslog.so" "$work" ${KEYS:-5000 10000 20000}
echo
echo "Large files"
"$build/bin/bench_stats_large" "$build/lib/libstatslog.so" "$build/bin/tallowmere" "$build/bench-data/stats-large" \
  "${DAY_GROUPS:-300000}" "${RUNS:-3}" "${READS:-10000}"
