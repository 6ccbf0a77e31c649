#!/usr/bin/env bash
# Runs the program under a sweep of address-space limits (ulimit -v) on
# seeded workloads, with and without --chosen, at several job counts, and
# checks every run: either the whole output, or exactly the lines of the
# cases before the one that ran out (and warning lines of that one), then
# one line on standard error naming that case and the line of its student
# count, and status 2. Also checks that wherever -j 1 completes under a
# limit of 256 MB or more, every job count completes.
#   bench/memory_limits.sh [WORKLOAD...]     (default: many huge few)
# BENCH_DIR keeps the workloads; LIMITS_MB and JOBS override the sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
if [ -n "${BENCH_DIR:-}" ]; then
  work="$BENCH_DIR"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
limits="${LIMITS_MB:-24 32 48 64 96 128 192 256 384 512 700}"
jobs_list="${JOBS:-1 3 15}"
runs=0
faults=0

# The line of each case's student count, one per line of output, for the
# generator's layout: a header line, then one line per student.
count_lines() { awk 'BEGIN { line = 1 } { if (line == NR) { print NR; line = NR + $1 + 1 } }' "$1"; }

# Checks one run's output, error and status against the whole output.
check() {
  local whole="$1" lines="$2" out="$3" err="$4" status="$5"
  if [ "$status" -eq 0 ]; then
    cmp -s "$out" "$whole" && [ ! -s "$err" ] && return 0
    echo "succeeded with other output"
    return 1
  fi
  [ "$status" -eq 2 ] || { echo "status $status: $(head -c 200 "$err")"; return 1; }
  local text
  text="$(cat "$err")"
  if [[ ! "$text" =~ ^select-students:\ line\ ([0-9]+):\ not\ enough\ memory\ for\ case\ ([0-9]+)$ ]]; then
    [ "$text" = "select-students: not enough memory" ] && [ ! -s "$out" ] && return 0
    echo "error line: $(head -c 200 "$err")"
    return 1
  fi
  local line="${BASH_REMATCH[1]}" number="${BASH_REMATCH[2]}"
  local wanted
  wanted="$(sed -n "${number}p" "$lines")"
  [ "$line" = "$wanted" ] || { echo "line $line for case $number, whose count is on $wanted"; return 1; }
  # The whole output up to the last line of the case before, then warnings.
  local before=0
  if [ "$number" -gt 1 ]; then
    before="$(grep -n -E "^(Case|Chosen) $((number - 1)):" "$whole" | tail -n 1 | cut -d: -f1)"
  fi
  cmp -s <(head -n "$before" "$out") <(head -n "$before" "$whole") ||
    { echo "the cases before case $number differ"; return 1; }
  if tail -n +"$((before + 1))" "$out" | grep -q -v '^Illegal time'; then
    echo "lines of case $number or later after its error"
    return 1
  fi
}

printf '%-6s %-7s %4s' workload chosen jobs
for limit in $limits; do printf ' %5s' "${limit}M"; done
printf '\n'
for w in ${@:-many huge few}; do
  input="$work/$w.txt"
  workload "$input" "$w"
  count_lines "$input" >"$work/$w.lines"
  for chosen in "" --chosen; do
    whole="$work/$w$chosen.whole"
    "$program" -j1 $chosen <"$input" >"$whole"
    declare -A one_completed=()
    for jobs in $jobs_list; do
      printf '%-6s %-7s %4s' "$w" "${chosen:-plain}" "$jobs"
      for limit in $limits; do
        status=0
        (ulimit -v $((limit * 1024)) && exec "$program" -j"$jobs" $chosen <"$input" \
          >"$work/out" 2>"$work/err") || status=$?
        runs=$((runs + 1))
        mark="ok"
        [ "$status" -eq 0 ] || mark="oom"
        if ! fault="$(check "$whole" "$work/$w.lines" "$work/out" "$work/err" "$status")"; then
          mark="FAIL"
          faults=$((faults + 1))
          echo >&2 "$w ${chosen:-plain} -j$jobs ${limit}M: $fault"
        fi
        if [ "$jobs" = 1 ] && [ "$status" -eq 0 ]; then one_completed[$limit]=1; fi
        if [ "$jobs" != 1 ] && [ "$status" -ne 0 ] && [ "$limit" -ge 256 ] &&
          [ -n "${one_completed[$limit]:-}" ]; then
          mark="LESS"
          faults=$((faults + 1))
          echo >&2 "$w ${chosen:-plain} -j$jobs ${limit}M: -j1 completes, this does not"
        fi
        printf ' %5s' "$mark"
      done
      printf '\n'
    done
    unset one_completed
  done
done
echo "$runs runs, $faults faults"
[ "$faults" -eq 0 ]
