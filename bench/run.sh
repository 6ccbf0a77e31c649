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
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
work="${BENCH_DIR:-$(mktemp -d)}"
runs="${BENCH_RUNS:-15}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSELECT_STUDENTS_BENCH=ON \
  -DSELECT_STUDENTS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
program="$build/select-students"
tools="$build/bench"

students() { awk 'NR == 1 { print $1 }' "$1"; }

printf '%-7s %10s %10s %8s %10s %8s %12s\n' workload program floor x_floor reference x_faster bytes/student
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
      read -r program_time peak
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
    printf '%-7s %10s %10s %8s %10s %8s %12s\n' "$w" "$program_time" "$floor_time" "$x_floor" \
      "$reference_time" "$ratio" "$per_student"
  done
done
