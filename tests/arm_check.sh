#!/usr/bin/env bash
# Runs the same inputs through the x86-64 program and the 64-bit ARM one
# (under qemu-user) and fails unless both write the same bytes to standard
# output and standard error and exit with the same status.
#   tests/arm_check.sh X86_64_BINARY ARM_BINARY
#
# The inputs are those of tests/same_output.sh and, since both programs run
# on Linux, the ones that only a POSIX shell sets up: standard input closed
# or a directory, a directory as a FILE, and a closed output pipe. Left out:
# running out of memory, which the Linux tests provoke with ulimit -v, a
# limit that also bounds qemu's own memory. qemu runs the guest's threads
# with the host's stronger memory ordering, so this finds no fault that only
# ARM's weaker ordering shows.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 X86_64_BINARY ARM_BINARY" >&2
  exit 2
fi
reference="$(realpath "$1")"
arm="$(realpath "$2")"
cd "$(dirname "$0")/.."
started=$SECONDS
source tests/same_output.sh
check_reference "$reference"

# Debian's qemu-user package has qemu-aarch64, qemu-user-static has
# qemu-aarch64-static; the program is static, so neither needs a sysroot.
qemu="$(find_runner qemu-user qemu-aarch64 qemu-aarch64-static)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

add_shared_inputs
add stdin-closed no-stdin ''
add stdin-directory dir-stdin ''
add directory-file file '' a.txt folder
operand directory-file a.txt '1 0 5 0900 1\n'
mkdir "$work/cases/directory-file/folder"
add reader-gone-one-job gone '1 0 5 0900 1\n' -j 1
add reader-gone-four-jobs gone '2 10 5 0900 2 0905 1\n' -j 4
failed=0
compare_all x86-64 arm "$reference" -- "$qemu" "$arm"

# --version names the tokenizer that runs: a vector one on most x86-64
# processors, and on ARM the scalar one alone, since the vector code is
# built for x86-64 only. The rest must agree.
version_status=0
"$reference" --version | sed '2s/.*/tokenizer: scalar (usable here: scalar)/' >"$work/version.expected"
"$qemu" "$arm" --version >"$work/version.out" 2>"$work/version.err" || version_status=$?
if cmp -s "$work/version.out" "$work/version.expected" && [ ! -s "$work/version.err" ] &&
  [ $version_status -eq 0 ]; then
  echo "ok   --version on ARM: $(sed -n 2p "$work/version.out")"
else
  failed=$((failed + 1))
  echo "FAIL --version on ARM: status $version_status, standard output and error:"
  cat -A "$work/version.out" "$work/version.err"
  echo "  expected:"
  cat -A "$work/version.expected"
fi

echo "$((${#names[@]} + 1)) inputs compared, $failed failing, $((SECONDS - started)) s in all"
[ $failed -eq 0 ]
