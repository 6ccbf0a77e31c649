#!/usr/bin/env bash
# By hand, not in CI (a minute or two): cuts a file short while the program
# reads it on many threads, and checks that each run wrote what one thread
# writes for some length of the file no shorter than the cut. One thread
# that has read past the cut before it came goes on to its next chunk's
# start, so any such length can be right: the length is found from what the
# run wrote, its last answer or the line of its error, and the run is
# checked against one thread on each length that fits.
#   tests/shrinking_file.sh PROGRAM [TRIES [JOBS]]
# Prints one line per try that fails, and a summary; fails if any did.
set -euo pipefail
program="$1"
tries="${2:-60}"
jobs="${3:-15}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# About 40 MB of small cases, with warnings and no negative number, so that
# a cost that reads as negative can only come from spliced bytes.
awk 'BEGIN {
  srand(25)
  for (c = 0; c < 600000; ++c) {
    n = 1 + int(rand() * 12)
    printf "%d %d %d\n", n, int(rand() * 30), int(rand() * 1000)
    for (i = 0; i < n; ++i) printf "%04d %d\n", int(rand() * 24) * 100 + int(rand() * 62), int(rand() * 300)
  }
  print 0
}' >"$dir/original"
size="$(stat -c %s "$dir/original")"

# One thread's output for the first LENGTH bytes, with its status.
one_thread() {
  head -c "$1" "$dir/original" >"$dir/prefix"
  local status=0
  "$program" -j 1 "$dir/prefix" >"$dir/expected.out" 2>"$dir/expected.err" || status=$?
  sed "s|$dir/prefix|FILE|" "$dir/expected.err" >"$dir/expected.err2"
  echo "$status" >"$dir/expected.status"
}

start="$(date +%s%N)"
"$program" -j "$jobs" "$dir/original" >/dev/null
took_us=$((($(date +%s%N) - start) / 1000))
echo "file of $size bytes, a whole run at -j $jobs took $((took_us / 1000)) ms"

# The line of each case's student count, and the end of the input's.
awk 'NF == 3 || $0 == "0" { print NR }' "$dir/original" >"$dir/headers"
# The offset just after the first LINES lines.
after_lines() { head -n "$1" "$dir/original" | wc -c; }
# Each length of the file that ends inside line LINE or just after it.
ends_in_line() {
  local first last length
  first="$(after_lines "$(($1 - 1))")"
  last="$(after_lines "$1")"
  for ((length = first + 1; length <= last; ++length)); do echo "$length"; done
}

failed=0
mid_run=0
for ((try = 1; try <= tries; ++try)); do
  cp "$dir/original" "$dir/work"
  # At a multiple of 2 MiB: cutting a file inside a page, or inside one of
  # the larger blocks of pages that the system may cache it in (up to 2 MiB
  # here), zeroes the rest of that block, which a read at that moment may
  # hand over as bytes, with one thread as with many; that was seen.
  cut=$(((RANDOM * 32768 + RANDOM) % size / (2 << 20) * (2 << 20)))
  delay_us=$(((RANDOM * 32768 + RANDOM) % (took_us + 1)))
  status=0
  "$program" -j "$jobs" "$dir/work" >"$dir/got.out" 2>"$dir/got.err" &
  pid=$!
  sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
  truncate -s "$cut" "$dir/work"
  wait "$pid" || status=$?
  sed "s|$dir/work|FILE|" "$dir/got.err" >"$dir/got.err2"
  # The lengths that fit what the run wrote: the end of the input in the
  # last line of its last case (which a cut may shorten), or, when it ended
  # inside a case, anywhere in the line that the error names.
  lengths=()
  answers="$(grep -c '^Case ' "$dir/got.out" || true)"
  if [ "$status" -eq 0 ] && [ ! -s "$dir/got.err" ]; then
    line="$(sed -n "$((answers + 1))p" "$dir/headers")"
    if [ "$line" -le 1 ]; then
      lengths=(0)
    else
      mapfile -t lengths < <(ends_in_line "$((line - 1))")
    fi
  elif line="$(sed -n 's/^select-students: FILE:\([0-9]*\): the input ends inside case [0-9]*$/\1/p' \
    "$dir/got.err2")" && [ -n "$line" ]; then
    mapfile -t lengths < <(ends_in_line "$line")
  fi
  matched=""
  for length in "${lengths[@]}"; do
    [ "$length" -ge "$cut" ] || continue
    one_thread "$length"
    if cmp -s "$dir/got.out" "$dir/expected.out" && cmp -s "$dir/got.err2" "$dir/expected.err2" &&
      [ "$status" = "$(cat "$dir/expected.status")" ]; then
      matched="$length"
      break
    fi
  done
  if [ -z "$matched" ]; then
    failed=$((failed + 1))
    echo "try $try: cut to $cut after ${delay_us} us: matches no length; status $status; $(head -c 200 "$dir/got.err")"
  elif [ "$matched" -lt "$size" ]; then
    mid_run=$((mid_run + 1))
  fi
done
echo "$tries tries at -j $jobs: $failed matched no length; $mid_run ended before the end of the file"
[ "$failed" -eq 0 ]
