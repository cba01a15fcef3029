#!/usr/bin/env bash
# Log processing benchmark over four log shapes:
#   smtp    an SMTP service's W3C log, 16 columns, 2,000,000 records, 4,000 users
#   web     a web server's W3C log, 22 columns, the group (cs-host) in the
#           middle, sums and counts on late columns, a contains count;
#           1,000,000 records
#   groups  the smtp shape with 200,000 distinct users, 2,000,000 records
#   tab     a tab-separated filter report, 11 columns, 2,000,000 records
# For each shape it measures (a) a read + memchr line counter, (b) mawk
# running the same aggregation (bench/logproc/smtp.awk, web.awk, tab.awk) and (c) one
# ProcessDelimitedLogFile call through build/lib/libstatslog.so, checks that
# (b) and (c) give the same rows, and prints the CPU time (user + system) of
# each as the median of RUNS runs, interleaved (every contender of every shape
# once per round), with both ratios. Then it measures the memory of a call
# with 1,000,000 groups and the time of storing 50,000 to 200,000 groups.
# CPU time is the figure to compare on a machine others use; the load
# average is printed beside the tables.
#   bench/logproc/run.sh
# Settings (environment): BUILD_DIR (build), RUNS (5), BASELINE (another
# libstatslog.so: the stored values and report files of every shape must be
# byte for byte the same as this build's), INSTRUCTIONS=1 (also count each
# contender's instructions once with callgrind; slow).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
runs=${RUNS:-5}
baseline=${BASELINE:-}
cmake --build "$build" -j2 --target statslog bench_gen_log bench_line_count bench_cpu_time bench_process_log \
  bench_store_results bench_group_memory >/dev/null
bin="$build/bin"
data="$PWD/$build/bench-data/logproc"
mkdir -p "$data"

shapes=(smtp web groups tab)
declare -A generate=([smtp]="smtp 2000000 4000" [web]="web 1000000 40" [groups]="groups 2000000 200000"
                     [tab]="tab 2000000 60" [memory]="groups 1000000 1000000")
declare -A logName=([smtp]=ex131127.log [web]=ex131127.log [groups]=ex131127.log [tab]=MTAFILTER-Report-131127.log
                    [memory]=ex131127.log)
declare -A definition=([smtp]=smtp [web]=web [groups]=smtp [tab]=tab [memory]=smtp)
generator_sum=$(sha1sum bench/logproc/gen_bench_log.cc | cut -c1-40)

# prepare SHAPE: the shape's log (generated again only when its arguments or
# the generator changed) in $data/SHAPE/logs.
prepare() {
  local dir="$data/$1" stamp="${generate[$1]} $generator_sum"
  mkdir -p "$dir/logs"
  if [ ! -f "$dir/logs/${logName[$1]}" ] || [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    rm -f "$dir"/logs/*
    # shellcheck disable=SC2086
    "$bin/bench_gen_log" ${generate[$1]%% *} "$dir/logs/${logName[$1]}" ${generate[$1]#* }
    echo "$stamp" > "$dir/stamp"
  fi
}

# run_library LIBRARY SHAPE TAG: one call into a fresh mail root
# $data/SHAPE/mailroot-TAG, report file $data/SHAPE/report-TAG.tsv, timed
# into $data/time.
run_library() {
  local dir="$data/$2"
  rm -rf "$dir/mailroot-$3" && mkdir -p "$dir/mailroot-$3"
  "$bin/bench_cpu_time" "$data/time" "$bin/bench_process_log" "$1" "bench/logproc/${definition[$2]}.xml" \
    "$dir/logs" "$dir/report-$3.tsv" "$dir/mailroot-$3" > /dev/null
}

# stored SHAPE TAG: every stored values file (not the flags, which hold the
# time) and the report file, concatenated in path order.
stored() {
  (cd "$data/$1/mailroot-$2" && find . -path '*/Flags' -prune -o -type f -print | LC_ALL=C sort | xargs cat)
  cat "$data/$1/report-$2.tsv"
}

for shape in "${shapes[@]}" memory; do prepare "$shape"; done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Interleaved rounds: each round runs every contender of every shape once.
: > "$data/times"
for round in $(seq "$runs"); do
  for shape in "${shapes[@]}"; do
    log="$data/$shape/logs/${logName[$shape]}"
    cat "$log" > /dev/null  # the page cache holds the log for every contender alike
    "$bin/bench_cpu_time" "$data/time" "$bin/bench_line_count" "$log" > /dev/null
    echo "$shape count $(cat "$data/time")" >> "$data/times"
    "$bin/bench_cpu_time" "$data/time" mawk -f "bench/logproc/${definition[$shape]}.awk" "$log" > "$data/$shape/awk.out"
    echo "$shape mawk $(cat "$data/time")" >> "$data/times"
    run_library "$build/lib/libstatslog.so" "$shape" new
    echo "$shape library $(cat "$data/time")" >> "$data/times"
  done
  echo "round $round of $runs done" >&2
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# median SHAPE CONTENDER: the median CPU time (user + system) of its runs.
median() {
  awk -v s="$1" -v c="$2" '$1 == s && $2 == c { print $3 + $4 }' "$data/times" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.4f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
echo "Log processing, CPU seconds (user + system), median of $runs interleaved runs;"
echo "load average before: $load_before, after: $load_after ($(nproc) cores)"
printf "| %-6s | %9s | %7s | %4s | %13s | %8s | %8s | %13s | %16s | %9s |\n" shape records groups MiB \
  "line counter" mawk library "mawk/library" "library/counter" "same rows"
echo "|--------|-----------|---------|------|---------------|----------|----------|---------------|------------------|-----------|"
for shape in "${shapes[@]}"; do
  dir="$data/$shape"
  if tail -n +2 "$dir/report-new.tsv" | cmp -s - "$dir/awk.out"; then same=yes; else same=NO; fi
  records=$(awk '{ print $2 }' <<< "${generate[$shape]}")
  awk -v shape="$shape" -v records="$records" -v groups="$(wc -l < "$dir/awk.out")" \
      -v mib="$(( $(stat -L -c %s "$dir/logs/${logName[$shape]}") / 1048576 ))" -v a="$(median "$shape" count)" \
      -v b="$(median "$shape" mawk)" -v c="$(median "$shape" library)" -v same="$same" 'BEGIN {
    printf "| %-6s | %9d | %7d | %4d | %13.3f | %8.3f | %8.3f | %6.1f (>= 8) | %9.2f (<= 3) | %9s |\n",
      shape, records, groups, mib, a, b, c, b / c, c / a, same
  }'
done

if [ -n "$baseline" ]; then
  echo
  echo "Stored results of $baseline against this build (values files and report file):"
  for shape in "${shapes[@]}"; do
    run_library "$baseline" "$shape" baseline
    if cmp -s <(stored "$shape" new) <(stored "$shape" baseline); then result="byte-identical"; else result="DIFFERENT"; fi
    echo "  $shape: $result ($(stored "$shape" new | wc -c) bytes, sha1 $(stored "$shape" new | sha1sum | cut -c1-12))"
  done
fi

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  echo
  echo "Instructions (callgrind, one run each):"
  # instructions COMMAND...: the total that callgrind collected.
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ { print $4 }'
  }
  printf "| %-6s | %15s | %15s | %15s |\n" shape "line counter" mawk library
  echo "|--------|-----------------|-----------------|-----------------|"
  for shape in "${shapes[@]}"; do
    dir="$data/$shape"
    log="$dir/logs/${logName[$shape]}"
    rm -rf "$dir/mailroot-new" && mkdir -p "$dir/mailroot-new"
    printf "| %-6s | %15s | %15s | %15s |\n" "$shape" "$(instructions "$bin/bench_line_count" "$log")" \
      "$(instructions mawk -f "bench/logproc/${definition[$shape]}.awk" "$log")" \
      "$(instructions "$bin/bench_process_log" "$build/lib/libstatslog.so" "bench/logproc/${definition[$shape]}.xml" \
        "$dir/logs" "$dir/report-new.tsv" "$dir/mailroot-new")"
  done
fi

echo
echo "Memory of one call with many groups (the groups shape, 1,000,000 records, each user once);"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$data/memory/mailroot" && mkdir -p "$data/memory/mailroot"
"$bin/bench_group_memory" bench/logproc/smtp.xml "$data/memory/logs" "$data/memory/report.tsv" \
  "$data/memory/mailroot" | awk '{
  printf "| %9s | %9s | %11s | %13s | %30s | %9s |\n", "groups", "key bytes", "value bytes", "peak RSS MiB",
    "bytes/group beyond the texts:", "target"
  print "|-----------|-----------|-------------|---------------|--------------------------------|-----------|"
  texts = $2 + $3
  printf "| %9d | %9.1f | %11.1f | %13.1f | %-20s %9.0f | %9s |\n", $1, $2, $3, $7 / 1024,
    "counted", ($5 - $4) * 1024 / $1 - texts, "<= 200"
  printf "| %9s | %9s | %11s | %13s | %-20s %9.0f | %9s |\n", "", "", "", "", "values formatted", ($6 - $4) * 1024 / $1 - texts, ""
  printf "| %9s | %9s | %11s | %13s | %-20s %9.0f | %9s |\n", "", "", "", "", "stored (whole call)", ($7 - $4) * 1024 / $1 - texts, ""
}'
echo "(counted: the log read and counted; values formatted: when the group list reaches the statistics"
echo "store; stored: the peak of the whole call, the statistics store's batch write included)"

echo
echo "Storing the results of many groups (group list, one INI file)"
rm -rf "$data/store" && mkdir -p "$data/store"
"$bin/bench_store_results" "$data/store/mailroot" 50000 100000 200000 | awk '
  BEGIN { printf "| %8s | %8s | %8s | %22s |\n", "groups", "wall s", "CPU s", "CPU microseconds/group"
          print "|----------|----------|----------|------------------------|" }
  { printf "| %8d | %8.3f | %8.3f | %22.2f |\n", $1, $2, $3, $3 * 1e6 / $1 }'
