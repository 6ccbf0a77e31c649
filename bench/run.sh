#!/usr/bin/env bash
# Builds the release program and the benchmark tools, generates seeded
# workloads, checks the program's answers, then times it, pinned to one
# CPU, against two floors and the reference search, in the same interleaved
# rounds, and prints ratios. The floors parse the same bytes and add up the
# integers: scalar with a plain loop a byte at a time, tokenizer with the
# program's own reader and its fastest block tokenizer here.
#   bench/run.sh [WORKLOAD...]     (default: all of them)
# Workloads (see generate.cpp):
#   big     1 case, 2,000,000 students, HHMM times, costs 0..1000, gap 0, budget 1000
#   spread  the same with times spread over ~10^9 minutes, so few are equal
#   many    200,000 cases of 1 to 12 students
#   medium  40 cases of 2,000 students, budget 1000
#   warned  1 case, 2,000,000 students, a fifth of the times with minutes over 59
#   few     1 case, 5,000,000 students over 6,000 times
#   huge    1 case, 10,000,000 students, wide times, budget 10^9
# The workloads take about 230 MB. In BENCH_DIR they are kept, and later runs
# reuse them; otherwise they go in a temporary folder, removed at exit.
# BENCH_RUNS sets the number of timed runs (default 15); a figure is the
# median. BENCH_CPU picks the CPU (default: the last one this shell may use).
# BENCH_BEFORE, the path of another build of the program, adds its time in
# the same rounds, to compare a change with what came before it.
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
source bench/common.sh

students() { awk 'NR == 1 { print $1 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One CPU, as the figures are about what one core does; without taskset,
# the runs are not pinned.
cpu="${BENCH_CPU:-$(($(nproc) - 1))}"
pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "$cpu")
  echo "pinned to CPU $cpu" >&2
else
  echo "taskset not found: the runs are not pinned" >&2
fi
before=()
[ -n "${BENCH_BEFORE:-}" ] && before=(-- "$BENCH_BEFORE")

# Times are the median wall time of the runs; the ratios have no unit;
# memory is the peak resident size over the number of students.
row() { printf '%-8s %9s %9s %14s %11s %17s %11s %17s %14s %9s %15s\n' "$@"; }
row workload program_s scalar_s program/scalar tokenizer_s program/tokenizer reference_s \
  reference/program peak_B/student before_s before/program
for workload in "${@:-big spread many medium huge}"; do
  for w in $workload; do
    input="$work/$w.txt"
    workload "$input" "$w"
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
    reference_time="-"
    before_time="-"
    {
      read -r program_time peak _
      read -r scalar_time _
      read -r tokenizer_time _
      if [ ${#reference[@]} -gt 0 ]; then read -r reference_time _; fi
      if [ ${#before[@]} -gt 0 ]; then read -r before_time _; fi
    } < <("${pin[@]}" "$tools/select-students-time-command" "$runs" "$input" "$program" \
            -- "$tools/select-students-parse-only" scalar \
            -- "$tools/select-students-parse-only" tokenizer "${reference[@]}" "${before[@]}")
    faster="-"
    if [ "$reference_time" != "-" ]; then
      faster=$(awk -v a="$reference_time" -v b="$program_time" 'BEGIN { printf "%.0f", a / b }')
    fi
    x_before="-"
    [ "$before_time" != "-" ] && x_before=$(ratio "$before_time" "$program_time")
    per_student="-"
    case $w in
      big | spread | huge)
        per_student=$(awk -v k="$peak" -v n="$(students "$input")" \
          'BEGIN { printf "%.1f", k * 1024 / n }') ;;
    esac
    row "$w" "$program_time" "$scalar_time" "$(ratio "$program_time" "$scalar_time")" \
      "$tokenizer_time" "$(ratio "$program_time" "$tokenizer_time")" "$reference_time" "$faster" \
      "$per_student" "$before_time" "$x_before"
  done
done
