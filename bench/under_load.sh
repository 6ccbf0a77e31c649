#!/usr/bin/env bash
# Times the program on a machine that other work shares: with K CPUs kept
# busy by busy loops (none, a quarter, half, and all but one of the CPUs),
# pinned to the first K CPUs and also left for the system to place, it
# times the default job count against -j 2, -j 4 and -j 8, and against -j 1
# pinned to the last CPU, which pinned loops leave free. Prints each one's
# median wall time and the default's peak resident memory, and the
# default's time over the best fixed job count's and over -j 1's:
#   bench/under_load.sh [WORKLOAD...]   (default: many warned few huge, as in
#                                        bench/threads.sh)
#   BENCH_LOAD=build bench/under_load.sh
#     the load is instead a build of this project, over and over, with
#     cmake --build --parallel K, for K a quarter and half of the CPUs
# Busy loops and builds are ended on any exit. Not run by CI: it takes the
# machine for a few minutes, and its figures mean something only when
# nothing else runs. BENCH_DIR keeps the workloads, BENCH_RUNS sets the
# runs (default 7), the commands taking turns round by round.
set -euo pipefail
kept="${BENCH_DIR:+$(realpath -m "$BENCH_DIR")}"
cd "$(dirname "$0")/.."
runs="${BENCH_RUNS:-7}"
load="${BENCH_LOAD:-loops}"
scratch="$(mktemp -d)"
loads=()
stop_load() {
  local pid
  for pid in "${loads[@]}"; do
    # A build is a process group of its own; a loop is one process.
    kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  done
  for pid in "${loads[@]}"; do wait "$pid" 2>/dev/null || true; done
  loads=()
}
trap 'stop_load; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Its path, as the timer runs commands with execv, without a PATH search.
taskset="$(command -v taskset)" || { echo "under_load.sh: needs taskset (util-linux)" >&2; exit 1; }
work="${kept:-$scratch/workloads}"
mkdir -p "$work"
source bench/common.sh
cpus="$(nproc)"
free_cpu=$((cpus - 1))

# K busy loops, on CPUs 0 to K - 1 or wherever the system puts them.
start_loops() {
  local k="$1" how="$2" i
  for ((i = 0; i < k; i++)); do
    if [ "$how" = pinned ]; then
      "$taskset" -c "$i" sh -c 'while :; do :; done' &
    else
      sh -c 'while :; do :; done' &
    fi
    loads+=($!)
  done
}

# Builds of this project from scratch, one after another, K jobs each.
start_builds() {
  local k="$1"
  # Silent, errors too: only its load counts, and make reports each job it
  # loses as the loop is ended.
  setsid bash -c '
    while :; do
      rm -rf "$1"
      cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
        cmake --build "$1" --parallel "$2" >/dev/null
    done' sh "$scratch/build-load" "$k" >/dev/null 2>&1 &
  loads+=($!)
  # Past configuring, into the compiling.
  sleep 5
}

echo "CPUs: $cpus; $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "medians of $runs runs; -j 1 pinned to CPU $free_cpu; load: $load"
echo "load at start:$(uptime | sed 's/.*load average://')"
row() { printf '%-8s %-10s %9s %9s %9s %9s %9s %9s %7s %7s\n' "$@"; }
row workload load default_s -j2_s -j4_s -j8_s -j1_s peak_MiB x_best x_j1
[ $# -gt 0 ] || set -- many warned few huge
for w in "$@"; do
  input="$work/$w.txt"
  workload "$input" "$w"
done

# Rounded to the nearest: 4 and 8 of 15 CPUs.
quarter=$(((cpus + 2) / 4))
half=$(((cpus + 1) / 2))
if [ "$load" = build ]; then
  settings=("$quarter build" "$half build")
else
  settings=("0 none")
  for k in "$quarter" "$half" $((cpus - 1)); do
    settings+=("$k pinned" "$k unpinned")
  done
fi
for setting in "${settings[@]}"; do
  read -r k how <<<"$setting"
  if [ "$how" = build ]; then
    start_builds "$k"
  else
    start_loops "$k" "$how"
    sleep 0.2
  fi
  for w in "$@"; do
    input="$work/$w.txt"
    # The default's line comes first, and its peak with it.
    times=()
    peak=""
    while read -r seconds kib _; do
      times+=("$seconds")
      peak="${peak:-$kib}"
    done < <("$tools/select-students-time-command" "$runs" "$input" "$program" \
               -- "$program" -j2 -- "$program" -j4 -- "$program" -j8 \
               -- "$taskset" -c "$free_cpu" "$program" -j1)
    [ "${#times[@]}" -eq 5 ] || { echo "$w: the timer failed" >&2; exit 1; }
    awk -v w="$w" -v l="$k $how" -v d="${times[0]}" -v a="${times[1]}" -v b="${times[2]}" \
      -v c="${times[3]}" -v one="${times[4]}" -v peak="$peak" 'BEGIN {
        best = a; if (b < best) best = b; if (c < best) best = c
        printf "%-8s %-10s %9.4f %9.4f %9.4f %9.4f %9.4f %9.1f %7.2f %7.2f\n",
          w, l, d, a, b, c, one, peak / 1024, d / best, d / one }'
  done
  stop_load
done
echo "load at end:$(uptime | sed 's/.*load average://')"
