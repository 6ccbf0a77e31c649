#!/usr/bin/env bash
# The figures of the README's Performance section, on this machine:
# throughput on one CPU (-j 1, pinned with taskset to BENCH_CPU, default 0;
# on a shared machine pick a quiet one) and on all of
# them, for many small cases (many) and one long case (huge), with peak
# memory; then the longest case of distinct times that runs, with one job,
# in an address space of BENCH_LIMIT_MIB (default 1024), and its peak
# memory with all the jobs.
#   bench/figures.sh
# Times are the median of BENCH_RUNS runs (default 7), the commands taking
# turns round by round. The workloads (about 1 GB, most of it the longest
# case) go in BENCH_DIR, kept, or in a temporary folder removed at exit.
set -euo pipefail
kept="${BENCH_DIR:+$(realpath -m "$BENCH_DIR")}"
cd "$(dirname "$0")/.."
runs="${BENCH_RUNS:-7}"
limit_mib="${BENCH_LIMIT_MIB:-1024}"
if [ -n "$kept" ]; then
  work="$kept"
  mkdir -p "$work"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
fi
source bench/common.sh
cpus="$(nproc)"

echo "CPUs: $cpus; $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //');" \
  "RAM: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "medians of $runs runs"
row() { printf '%-7s %-5s %9s %9s %8s %15s %10s %10s\n' "$@"; }
row workload jobs MB wall_s MB/s students/s peak_MiB B/student
# WORKLOAD JOBS SECONDS PEAK_KIB, with the workload's bytes and students.
figures() {
  local per_student="-"
  # Many small cases take memory for the stream, not for each student.
  [ "$1" = many ] ||
    per_student=$(awk -v k="$4" -v n="$students" 'BEGIN { printf "%.1f", k * 1024 / n }')
  row "$1" "$2" "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')" "$3" \
    "$(awk -v b="$bytes" -v t="$3" 'BEGIN { printf "%.0f", b / 1e6 / t }')" \
    "$(awk -v n="$students" -v t="$3" 'BEGIN { printf "%.3g", n / t }')" \
    "$(awk -v k="$4" 'BEGIN { printf "%.1f", k / 1024 }')" "$per_student"
}
for w in many huge; do
  input="$work/$w.txt"
  workload "$input" "$w"
  # Every student line of a generated workload has two fields, every case's
  # first line three.
  students=$(awk 'NF == 3 { n += $1 } END { print n }' "$input")
  bytes=$(stat -c %s "$input")
  "$program" -j1 <"$input" >"$work/$w.one"
  "$program" -j"$cpus" <"$input" | cmp -s - "$work/$w.one" ||
    { echo "$w: -j$cpus differs from -j1" >&2; exit 1; }
  # One timer, so that the two take turns round by round; taskset execs the
  # program in its own process, whose peak memory the timer sees.
  {
    read -r one_s one_kib _
    read -r all_s all_kib _
  } < <("$tools/select-students-time-command" "$runs" "$input" "$(command -v taskset)" -c "${BENCH_CPU:-0}" \
          "$program" -j1 -- "$program" -j"$cpus")
  figures "$w" 1 "$one_s" "$one_kib"
  figures "$w" "$cpus" "$all_s" "$all_kib"
done

added=$(awk -v a="$all_kib" -v b="$one_kib" 'BEGIN { printf "%.0f", (a - b) / 1024 }')
echo "$cpus jobs add $added MiB to the peak of huge"

# The longest case that fits: estimated from the bytes per student of huge
# on one job, then a case of nine tenths of that checked under the limit,
# and its peak with all the jobs, the largest of three runs, as the threads'
# share of memory moves with their timing.
per_student=$(awk -v k="$one_kib" -v n="$students" 'BEGIN { print k * 1024 / n }')
estimate=$(awk -v m="$limit_mib" -v b="$per_student" \
  'BEGIN { printf "%.1f", m * 1048576 / b / 1e6 }')
longest=$(awk -v e="$estimate" 'BEGIN { printf "%d", e * 0.9 }')000000
echo "$limit_mib MiB holds about $estimate million students with -j 1"
input="$work/long-$longest.txt"
workload "$input" huge 1 "$longest"
status=0
result=$(ulimit -v $((limit_mib * 1024)) &&
  exec "$tools/select-students-time-command" 1 "$input" "$program" -j1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "a case of $longest students failed with -j 1 in an address space of $limit_mib MiB" >&2
  exit 1
fi
read -r _ kib _ <<<"$result"
read -r _ all_kib _ < <("$tools/select-students-time-command" 3 "$input" "$program" -j"$cpus")
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
per() { awk -v k="$1" -v n="$longest" 'BEGIN { printf "%.1f", k * 1024 / n }'; }
echo "a case of $longest students ran with -j 1 in an address space of $limit_mib MiB:" \
  "peak $(mib "$kib") MiB, $(per "$kib") B/student;" \
  "with -j $cpus, unlimited: peak $(mib "$all_kib") MiB, $(per "$all_kib") B/student"
