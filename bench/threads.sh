#!/usr/bin/env bash
# Times the program on workloads of different shapes, each from a file and
# through a pipe (cat FILE | program), with -j 1 pinned to one CPU, -j 2
# pinned to two and the default job count (every CPU this shell may use),
# against two yardsticks on the same file, pinned to the -j 1 CPU: read(2) of
# the whole input alone, and a plain scalar parse of every integer. Prints
# each command's median wall time and largest peak resident memory, and its
# time over each yardstick's:
#   bench/threads.sh [WORKLOAD...]   (default: many warned few huge unsplit medium)
#   bench/threads.sh giant           (about 1.2 GB, a minute or so to generate:
#                                     only run when named; BENCH_RUNS=3 is enough)
# Workloads (see generate.cpp):
#   many     200,000 cases of 1 to 12 students
#   warned   1 case, 2,000,000 students, a fifth of the times with minutes over 59
#   few      1 case, 5,000,000 students over 6,000 times
#   huge     1 case, 10,000,000 students, wide times, that the gap of 5 splits
#   unsplit  the same with a gap of 5,000, which every neighbour lies within, so that nothing splits
#   medium   40 cases of 2,000 students, budget 1000; also timed against the
#            plain search over a budget table (the reference), on the -j 1 CPU
#   giant    the layout of many, 18,500,000 cases
# "pipe read" is the read(2) yardstick through the same pipe, unpinned: how
# long cat takes to hand the input over when nothing is done with it, which
# bounds every piped run from below.
# Outputs are checked to agree across job counts, from the file and through
# the pipe, and for medium with the reference, before anything is timed.
# Through the pipe only the program is pinned, not cat, which feeds it as any
# producer would. The peak of a piped run is the largest of the shell, cat and
# the program, which is the program's.
# The yardsticks are built, at each run, into a temporary folder from the
# sources in BENCH_YARDSTICKS (default: ../shared/yardsticks from the
# project's root); without that folder, the bench tools read-only and
# parse-only (scalar) stand in for them, and the script says so.
# BENCH_DIR keeps the workloads for later runs (otherwise they go in a
# temporary folder, removed at exit); BENCH_RUNS sets the number of runs
# (default 9), the commands taking turns round by round, and a figure is the
# median. BENCH_CPU is the -j 1 CPU (default: the last one), BENCH_CPUS the
# pair for -j 2 (default: the last two).
set -euo pipefail
# Taken before the cd, so that a relative path means what the user meant.
kept="${BENCH_DIR:+$(realpath -m "$BENCH_DIR")}"
yardsticks="${BENCH_YARDSTICKS:+$(realpath -m "$BENCH_YARDSTICKS")}"
cd "$(dirname "$0")/.."
yardsticks="${yardsticks:-$(realpath -m ../shared/yardsticks)}"
runs="${BENCH_RUNS:-9}"
# The yardsticks' builds and the outputs to compare, and the workloads
# unless BENCH_DIR keeps them.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# So that the EXIT trap runs on an interrupt too.
trap 'exit 130' INT
trap 'exit 143' TERM
if [ -n "$kept" ]; then
  work="$kept"
  mkdir -p "$work"
  echo "workloads in $work, kept" >&2
else
  work="$scratch/workloads"
  mkdir "$work"
  echo "workloads in $work, removed at exit (set BENCH_DIR to keep them)" >&2
fi
source bench/common.sh
cpus="$(nproc)"

if [ -f "$yardsticks/read_only.c" ] && [ -f "$yardsticks/scalar_parse.cpp" ]; then
  gcc -O2 -o "$scratch/read_only" "$yardsticks/read_only.c"
  g++ -O2 -march=native -o "$scratch/scalar_parse" "$yardsticks/scalar_parse.cpp"
  read_only=("$scratch/read_only")
  parse=("$scratch/scalar_parse")
  echo "yardsticks built from $yardsticks" >&2
else
  read_only=("$tools/select-students-read-only")
  parse=("$tools/select-students-parse-only" scalar)
  echo "no yardsticks in $yardsticks: select-students-read-only and" \
    "select-students-parse-only scalar stand in for them" >&2
fi

one_cpu="${BENCH_CPU:-$((cpus - 1))}"
two_cpus="${BENCH_CPUS:-$((cpus > 1 ? cpus - 2 : 0)),$((cpus - 1))}"
pin_one=()
pin_two=()
if command -v taskset >/dev/null; then
  pin_one=("$(command -v taskset)" -c "$one_cpu")
  pin_two=("$(command -v taskset)" -c "$two_cpus")
  pinned="-j 1 and the yardsticks on CPU $one_cpu, -j 2 on CPUs $two_cpus"
else
  pinned="taskset not found: nothing is pinned"
  echo "$pinned" >&2
fi
# Through a pipe: the shell's "$@" takes the command as it is, paths and all.
piped=(/bin/sh -c 'cat | exec "$@"' sh)

echo "CPUs: $cpus; $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //');" \
  "RAM: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "medians of $runs runs; $pinned; jobs 'all': no -j, so $cpus jobs"
echo "load at start:$(uptime | sed 's/.*load average://')"
row() { printf '%-8s %-5s %-6s %10s %10s %8s %8s\n' "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
row workload how jobs time_s peak_MiB x_read x_parse
[ $# -gt 0 ] || set -- many warned few huge unsplit medium
for w in "$@"; do
  input="$work/$w.txt"
  workload "$input" "$w"
  one="$scratch/$w.one"
  "$program" -j1 <"$input" >"$one"
  for jobs in -j2 ""; do
    "$program" ${jobs:+"$jobs"} <"$input" | cmp -s - "$one" ||
      { echo "$w: ${jobs:-the default job count} differs from -j1" >&2; exit 1; }
  done
  for jobs in -j1 -j2 ""; do
    "${piped[@]}" "$program" ${jobs:+"$jobs"} <"$input" | cmp -s - "$one" ||
      { echo "$w: ${jobs:-the default job count} through a pipe differs from -j1" >&2; exit 1; }
  done
  reference=()
  if [ "$w" = medium ]; then
    "$tools/select-students-reference" <"$input" | cmp -s - "$one" ||
      { echo "$w: answers differ from the reference" >&2; exit 1; }
    reference=(-- "${pin_one[@]}" "$tools/select-students-reference")
  fi
  rm -f "$one"
  results=()
  while read -r seconds kib _; do
    results+=("$seconds $kib")
  done < <("$tools/select-students-time-command" "$runs" "$input" \
             "${pin_one[@]}" "$program" -j1 -- "${pin_two[@]}" "$program" -j2 -- "$program" \
             -- "${piped[@]}" "${pin_one[@]}" "$program" -j1 \
             -- "${piped[@]}" "${pin_two[@]}" "$program" -j2 -- "${piped[@]}" "$program" \
             -- "${pin_one[@]}" "${read_only[@]}" -- "${pin_one[@]}" "${parse[@]}" \
             -- "${piped[@]}" "${read_only[@]}" "${reference[@]}")
  [ "${#results[@]}" -ge 9 ] || { echo "$w: the timer failed" >&2; exit 1; }
  read -r reading _ <<<"${results[6]}"
  read -r parsing _ <<<"${results[7]}"
  labels=("file 1" "file 2" "file all" "pipe 1" "pipe 2" "pipe all" "file read" "file parse"
          "pipe read")
  [ "$w" = medium ] && labels+=("file ref")
  for i in "${!labels[@]}"; do
    read -r how jobs <<<"${labels[$i]}"
    read -r seconds kib <<<"${results[$i]}"
    row "$w" "$how" "$jobs" "$seconds" "$(mib "$kib")" "$(ratio "$seconds" "$reading")" \
      "$(ratio "$seconds" "$parsing")"
  done
  # However fast the program, a piped run takes as long as cat takes to hand
  # the input over, and then what is left after its last byte.
  read -r from_file _ <<<"${results[2]}"
  read -r through_pipe _ <<<"${results[5]}"
  read -r cat_alone _ <<<"${results[8]}"
  echo "$w: through the pipe $(ratio "$through_pipe" "$from_file") times the file's time" \
    "at all jobs; the pipe read alone (cat into read(2)) takes $(ratio "$cat_alone" "$from_file")"
  if [ "$w" = medium ]; then
    read -r single _ <<<"${results[0]}"
    read -r searching _ <<<"${results[9]}"
    echo "medium: -j 1 is $(awk -v a="$searching" -v b="$single" 'BEGIN { printf "%.0f", a / b }')" \
      "times faster than the reference on one CPU"
  fi
done
echo "load at end:$(uptime | sed 's/.*load average://')"
