#!/usr/bin/env bash
# Times the program on 1, 3 and all the CPUs it may use against the floors
# of reading (read(2) alone) and of parsing (one thread's scalar parse), on
# the same files and, for the largest jobs count, through a pipe:
#   bench/threads.sh [WORKLOAD...]     (default: many big huge medium)
# Workloads come from select-students-generate, into BENCH_DIR (default: a
# temporary folder, removed at the end). Median of BENCH_RUNS runs (default 9),
# interleaved round by round.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null
tools=build-bench/bench
program=build-bench/select-students
runs="${BENCH_RUNS:-9}"
if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
cpus="$(nproc)"

printf '%-7s %-6s %10s %10s %10s %9s %9s\n' workload jobs program_s read_s parse_s x_read x_parse
for w in ${@:-many big huge medium}; do
  input="$work/$w.txt"
  [ -s "$input" ] || "$tools/select-students-generate" "$w" >"$input"
  "$program" -j1 <"$input" >"$work/$w.one"
  for jobs in 3 "$cpus"; do
    "$program" -j"$jobs" <"$input" | cmp -s - "$work/$w.one" ||
      { echo "$w: -j$jobs differs from -j1" >&2; exit 1; }
  done
  {
    read -r one _
    read -r two _
    read -r all _
    read -r piped _
    read -r reading _
    read -r parsing _
  } < <("$tools/select-students-time-command" "$runs" "$input" "$program" -j1 \
          -- "$program" -j3 -- "$program" -j"$cpus" \
          -- /bin/sh -c "cat | $program -j$cpus" \
          -- "$tools/select-students-read-only" -- "$tools/select-students-parse-only")
  for row in "1 $one" "3 $two" "$cpus $all" "$cpus|cat $piped"; do
    set -- $row
    printf '%-7s %-6s %10s %10s %10s %9s %9s\n' "$w" "$1" "$2" "$reading" "$parsing" \
      "$(awk -v a="$2" -v b="$reading" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$2" -v b="$parsing" 'BEGIN { printf "%.2f", a / b }')"
  done
done
