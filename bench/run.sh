#!/usr/bin/env bash
# Builds the release program and the benchmark tools, generates seeded
# workloads, checks the program's answers, then times it against the
# parse-only floor and the reference search, side by side, and prints ratios.
#   bench/run.sh [WORKLOAD...]     (default: all of them)
# Workloads (see generate.cpp):
#   big     1 case, 2,000,000 students, HHMM times, costs 0..1000, gap 0, budget 1000
#   spread  the same with times spread over ~10^9 minutes, so few are equal
#   many    200,000 cases of 1 to 12 students
#   medium  40 cases of 2,000 students, budget 1000
#   huge    1 case, 10,000,000 students, wide times, budget 10^9
# The workloads take about 230 MB. In BENCH_DIR they are kept, and later runs
# reuse them; otherwise they go in a temporary folder, removed at exit.
# BENCH_RUNS sets the number of timed runs (default 15); a figure is the best.
set -euo pipefail
# Taken before the cd, so that a relative BENCH_DIR means what the user meant.
kept="${BENCH_DIR:+$(realpath -m "$BENCH_DIR")}"
cd "$(dirname "$0")/.."
runs="${BENCH_RUNS:-15}"
if [ -n "$kept" ]; then
  work="$kept"
  mkdir -p "$work"
  echo "workloads in $work, kept" >&2
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # So that the EXIT trap runs on an interrupt too.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  echo "workloads in $work, removed at exit (set BENCH_DIR to keep them)" >&2
fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
# The bench preset's binaryDir.
program="build-bench/select-students"
tools="build-bench/bench"

students() { awk 'NR == 1 { print $1 }' "$1"; }

# Times are the best wall time of the runs; the ratios have no unit; memory
# is the peak resident size over the number of students.
row() { printf '%-8s %9s %9s %13s %11s %17s %14s\n' "$@"; }
row workload program_s floor_s program/floor reference_s reference/program peak_B/student
for workload in "${@:-big spread many medium huge}"; do
  for w in $workload; do
    input="$work/$w.txt"
    [ -s "$input" ] || "$tools/select-students-generate" "$w" >"$input"
    "$program" <"$input" >"$work/$w.out"
    # Check before timing: the reference where it can run, otherwise that
    # every case got one answer line.
    reference=()
    case $w in
      many | medium)
        "$tools/select-students-reference" <"$input" >"$work/$w.ref"
        cmp -s "$work/$w.out" "$work/$w.ref" || { echo "$w: answers differ from the reference" >&2; exit 1; }
        if [ "$w" = medium ]; then reference=(-- "$tools/select-students-reference"); fi ;;
      big)
        "$tools/select-students-reference" --reduced <"$input" >"$work/$w.ref"
        cmp -s "$work/$w.out" "$work/$w.ref" || { echo "$w: answers differ from the reference" >&2; exit 1; } ;;
      *)
        grep -q '^Case 1: [0-9][0-9]*$' "$work/$w.out" || { echo "$w: no answer" >&2; exit 1; } ;;
    esac
    {
      read -r program_time peak _
      read -r floor_time _
      read -r reference_time _ || reference_time="-"
    } < <("$tools/select-students-time-command" "$runs" "$input" "$program" \
            -- "$tools/select-students-parse-only" "${reference[@]}")
    ratio="-"
    x_floor=$(awk -v a="$program_time" -v b="$floor_time" 'BEGIN { printf "%.2f", a / b }')
    if [ "$reference_time" != "-" ]; then
      ratio=$(awk -v a="$reference_time" -v b="$program_time" 'BEGIN { printf "%.0f", a / b }')
    fi
    per_student="-"
    case $w in
      big | spread | huge)
        per_student=$(awk -v k="$peak" -v n="$(students "$input")" \
          'BEGIN { printf "%.1f", k * 1024 / n }') ;;
    esac
    row "$w" "$program_time" "$floor_time" "$x_floor" "$reference_time" "$ratio" "$per_student"
  done
done
