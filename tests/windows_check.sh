#!/usr/bin/env bash
# Runs the same inputs through the Linux program and the Windows one (under
# Wine) and fails unless both write the same bytes to standard output and
# standard error and exit with the same status.
#   tests/windows_check.sh LINUX_BINARY EXE
#
# The inputs are those of tests/same_output.sh, and --version, since both
# builds run on this processor. Wine runs headless in a throw-away prefix
# under a temporary folder, which is removed at exit. Some situations cannot
# be compared, because they only arise from a POSIX shell or because the
# systems differ; they are left out:
#   - standard input closed, or a directory: Linux reads fail with EBADF or
#     EISDIR, Wine's with EINVAL (Windows itself refuses to redirect from a
#     directory);
#   - a directory as a FILE: Linux opens it and fails to read it (EISDIR),
#     Windows fails to open it (EACCES, "Permission denied");
#   - a FILE with a wildcard: no shell expands it on Windows, and the .exe
#     does not either, so it fails to open "*.txt" with EINVAL where Linux
#     fails with ENOENT;
#   - a closed output pipe ends the Linux program through SIGPIPE, while
#     Windows has no such signal: there the write fails, which is checked
#     below on its own;
#   - running out of memory, which the Linux tests provoke with ulimit -v, a
#     limit that does not bound Wine's address space the same way.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 LINUX_BINARY EXE" >&2
  exit 2
fi
linux="$(realpath "$1")"
exe="$(realpath "$2")"
cd "$(dirname "$0")/.."
started=$SECONDS
source tests/same_output.sh
check_reference "$linux"

# Debian's wine64 package puts its loader off PATH, in /usr/lib/wine; the
# wine package adds /usr/bin/wine.
wine="$(find_runner wine64 wine wine64 /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo "$(dirname "$wine")/wineserver")"

work="$(mktemp -d)"
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# No display, no debug channels, and no offer to install Mono or Gecko, which
# a console program never needs.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Creating the prefix is most of the check's time, and it prints to the
# console, so it is done once, up front, and measured.
boot_start=$(date +%s%N)
if ! "$wine" wineboot --init >"$work/wineboot.log" 2>&1; then
  echo "$0: wineboot failed:" >&2
  cat "$work/wineboot.log" >&2
  exit 2
fi
boot_ms=$((($(date +%s%N) - boot_start) / 1000000))
echo "wine prefix ready in $((boot_ms / 1000)).$(printf '%03d' $((boot_ms % 1000))) s"

add_shared_inputs
add version file '' --version
failed=0
compare_all linux windows "$linux" -- "$wine" "$exe"

# A closed output pipe ends the Linux program through SIGPIPE, so there is
# nothing to compare; on Windows the write fails and must say why. The pipe
# is closed before the .exe starts: under Wine a write that a closing pipe
# cuts short fails as EINVAL with no Windows error behind it, so a reader
# that leaves mid-write gets "Invalid argument" there.
printf 'select-students: write error: Broken pipe\n' >"$work/pipe.expected"
for jobs in 1 4; do
  { yes '1 0 5 0900 1' 2>/dev/null || true; } | {
    status=0
    timeout 60 "$wine" "$exe" --jobs=$jobs 2>"$work/pipe.err" || status=$?
    echo "$status" >"$work/pipe.status"
  } | true
  if cmp -s "$work/pipe.err" "$work/pipe.expected" && [ "$(cat "$work/pipe.status")" = 2 ]; then
    echo "ok   closed output pipe on Windows, --jobs=$jobs: status 2, Broken pipe"
  else
    failed=$((failed + 1))
    echo "FAIL closed output pipe on Windows, --jobs=$jobs: status $(cat "$work/pipe.status")," \
      "standard error:"
    cat -A "$work/pipe.err"
  fi
done

# Reading at an offset moves a Windows file's position, to wherever the
# last read on any thread ended: the run must still leave standard input
# just after the final count, for the next reader.
{
  for ((i = 0; i < 100000; ++i)); do echo "2 5 10 0900 1 0910 2"; done
  echo "0 rest"
} >"$work/leave.txt"
for jobs in 1 4; do
  { timeout 60 "$wine" "$exe" --jobs=$jobs >/dev/null && cat; } <"$work/leave.txt" >"$work/leave.rest"
  if [ "$(cat "$work/leave.rest")" = " rest" ]; then
    echo "ok   standard input left after the final count on Windows, --jobs=$jobs"
  else
    failed=$((failed + 1))
    echo "FAIL standard input left elsewhere on Windows, --jobs=$jobs: the next reader got" \
      "$(wc -c <"$work/leave.rest") bytes"
  fi
done

# Workers end with the run, and what a thread leaves behind is freed then:
# a fault there shows only now and then (a thread_local with a destructor
# crashed about 1 run in 15 under MinGW-w64), so the input whose long cases
# reach every worker runs again and again.
crashes=0
for ((i = 0; i < 50; ++i)); do
  status=$(run pipe "$work/cases/case-parts/stdin" "$work/again.out" "$work/again.err" \
    "$wine" "$exe" --jobs=4)
  if [ "$status" != 0 ] || ! cmp -s "$work/again.out" "$work/case-parts.linux.out"; then
    crashes=$((crashes + 1))
  fi
done
if [ $crashes -eq 0 ]; then
  echo "ok   50 more runs of case-parts on Windows, --jobs=4, all as on Linux"
else
  failed=$((failed + 1))
  echo "FAIL $crashes of 50 more runs of case-parts on Windows, --jobs=4, differ from Linux"
fi

echo "${#names[@]} inputs compared and five Windows-only checks, $failed failing," \
  "$((SECONDS - started)) s in all"
[ $failed -eq 0 ]
