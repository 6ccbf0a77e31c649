# Sourced by the checks that run a build for another system beside the
# native one (tests/windows_check.sh, tests/arm_check.sh): the table of
# inputs they share, and the comparison that fails unless both programs
# write the same bytes to standard output and standard error and exit with
# the same status. The caller sets `work` to an empty folder of its own
# before adding inputs.
#
# Left out of the shared table, because a POSIX shell alone sets them up or
# because they differ on Windows (tests/windows_check.sh says how):
# standard input closed or a directory, a directory or a wildcard as a
# FILE, a closed output pipe, and --version, which names the tokenizer that
# runs and so differs between processors. A check adds what its system
# shares with Linux.

names=()
declare -A modes arguments

# Two programs that fail alike would agree too; the reference must be right.
#   check_reference BINARY
check_reference() {
  if ! "$1" <examples/input.txt | cmp -s - examples/expected-output.txt; then
    echo "$0: $1 does not answer examples/input.txt as expected" >&2
    exit 2
  fi
}

# The runner of the foreign build: the first of the commands that is there,
# or a line naming the Debian package to install and exit status 2.
#   find_runner PACKAGE COMMAND...
find_runner() {
  local package="$1" candidate
  shift
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null; then
      command -v "$candidate"
      return
    fi
  done
  echo "$0: no $1 found (Debian package $package)" >&2
  exit 2
}

# add NAME MODE BYTES [ARGUMENT...]: BYTES, which takes printf %b escapes, is
# standard input for a run with the ARGUMENTs, from the folder of the case.
# MODE says how the streams are connected:
#   file       standard input from a file, standard output to a file
#   pipe       standard input from a pipe, so reads come back short
#   full       standard output to /dev/full
#   closed     standard output closed
#   wronly     standard input opened for writing only, so reads fail
#   no-stdin   standard input closed
#   dir-stdin  standard input a directory
#   gone       standard output a pipe whose reader has left, BYTES repeated
#              without end on standard input
add() {
  local name=$1 mode=$2 bytes=$3
  shift 3
  names+=("$name")
  modes[$name]=$mode
  arguments[$name]="$*"
  mkdir -p "$work/cases/$name"
  printf '%b' "$bytes" >"$work/cases/$name/stdin"
}

# add_file NAME MODE FILE [ARGUMENT...]: the same with FILE's bytes.
add_file() {
  local name=$1 mode=$2 file=$3
  shift 3
  add "$name" "$mode" '' "$@"
  cp "$file" "$work/cases/$name/stdin"
}

# operand NAME FILE BYTES: a file that case NAME names on its command line.
operand() { printf '%b' "$3" >"$work/cases/$1/$2"; }

# Seeded, so that a failure can be run again; awk's generator differs between
# awk implementations, but both programs read the same file. With WIDE, times
# spread over most of the 32-bit range instead of a day, and gaps with them.
#   streams SEED CASES MOST_STUDENTS TAIL [WIDE]
streams() {
  awk -v seed="$1" -v cases="$2" -v most="$3" -v tail="$4" -v wide="${5:-}" 'BEGIN {
    srand(seed)
    for (c = 0; c < cases; ++c) {
      n = 1 + int(rand() * most)
      gap = wide ? int(rand() * 400000000) : int(rand() * 200) - 20
      budget = rand() < 0.1 ? 2147483647 : int(rand() * 1000)
      end = rand() < 0.3 ? "\r\n" : "\n"
      printf "%d %d %d%s", n, gap, budget, end
      for (s = 0; s < n; ++s) {
        # Now and then a minute part above 59, for the warning lines; wide
        # hours stop short of overflowing 32 bits.
        hours = wide ? int((rand() * 2 - 1) * 21474835) : int(rand() * 24)
        minutes = int(rand() * (rand() < 0.05 ? 100 : 60))
        hhmm = hours * 100 + (hours < 0 ? -minutes : minutes)
        printf "%04d %d%s", hhmm, int(rand() * 300), (s % 8 == 7 ? end : " ")
      }
      printf "%s", end
    }
    printf "%s", tail
  }'
}

add_shared_inputs() {
  add_file example file examples/input.txt
  add_file example-piped pipe examples/input.txt
  sed 's/$/\r/' examples/input.txt >"$work/example-crlf"
  add_file example-crlf file "$work/example-crlf"
  add empty file ''
  add only-whitespace file ' \t\r\n\v\f\r\n'
  add zero-first file '0 1 2 3'
  add negative-count file '-4 garbage'
  add no-final-zero file '1 0 5 0100 1'
  add after-zero-ignored file '1 0 5 0100 1 0 garbage\x1a'
  add warnings file '3 0 10\n0960 1 0975 2 2460 1\n0\n'
  add wide-times file '3 10 10 2400 1 -30 1 -0199 1 0'
  add equal-times file '3 -5 10 0900 0 0900 0 0901 0 2 0 10 0900 1 0900 1 0'
  add extreme-values file '2 2147483647 2147483647 0100 2147483647 -2147483648 0 0'
  add bad-token file '1 0 5 0900 1\r\n2 0\r\n5\r\n\r\n12abc 1'
  add hex-token file '0x10'
  add double-sign file '1 --5'
  add lone-sign file '1 0 -'
  add too-big file '1 0 5 2147483648 1'
  add long-token file '1 0 5 123456789012345678901234567890123456789012345678901234567890 1'
  add control-bytes file '1 0 5 \x1b[2J\x01\xff 1'
  # Bytes above 0x7f, which a signed char (x86-64) and an unsigned one
  # (ARM) see differently; 0x85 and 0xa0 are spaces in some encodings.
  add high-bytes file '1 0 5 0900\xa0 1'
  add high-bytes-long file '1 0 5 \x80\x85\x9f\xc3\xa9\xe2\x80\xa8\xfe\xff0123456789012345678901234567890123 1'
  # Text-mode reads on Windows would take ^Z for the end of the input.
  add ctrl-z file '1 0 5 0900 1\x1a 0'
  add ctrl-z-alone file '1 0 5 0900 1 \x1a'
  add lone-cr file '2\r0\r5\r0900\r1\r0901\r1\r0\r'
  add cut-after-count file '1'
  add cut-inside-case file '1 0 5 0900 1 1 0 5 0975 1 2 0 5\r\n0900 1\r\n'
  add cut-in-pair file '3 10 5 0900 2 0905'
  add huge-count file '2000000000 0 5 0900 1'
  add negative-budget file '1 0\n-1 0900 1'
  add negative-cost file '1 0 5\n\n0900 -3'
  add write-fails full '3 10 5 0900 2 0905 1 0920 3 1 30 100 0975 50 0'
  add output-closed closed '1 0 5 0900 1'
  add read-fails wronly ''
  add help file '' --help
  add unknown-option file '1 0 5 0900 1' --bogus
  add unknown-short-option file '' -x
  add option-with-argument file '' --help=yes
  add options-end file '' -- --help
  add jobs-zero file '' -j 0
  add jobs-not-a-number file '' --jobs=abc
  add jobs-missing file '' --jobs
  add jobs-missing-short file '' -j
  add first-case file '1 0 5 0900 1\n2 0 5 0900 1 0901 1\n' --first-case=41
  add first-case-last file '1 0 5 0900 1\n1 0 5 0900 1\n' --first-case 9223372036854775807
  add first-case-zero file '' --first-case=0
  add first-case-missing file '' --first-case
  add byte-order-mark file '\xef\xbb\xbf1 0 5 0900 1'
  add byte-order-mark-cut file '\xef\xbb'
  add files-in-order file '1 0 5 0800 1\n' a.txt - b.txt
  operand files-in-order a.txt '1 0 5 0900 1\r\n1'
  operand files-in-order b.txt '\xef\xbb\xbf0 5 0975 1 0'
  add error-in-file file '' a.txt b.txt
  operand error-in-file a.txt '2 0 5 0900 1 0901 1\n'
  operand error-in-file b.txt '1 0 5\r\n\r\n12abc 1'
  add cut-at-end-of-file file '' a.txt
  operand cut-at-end-of-file a.txt '1 0 5 0900'
  add missing-file file '' a.txt nothing.txt a.txt
  operand missing-file a.txt '1 0 5 0900 1\n'
  streams 20261222 20000 12 '0\r\n' >"$work/many"
  add_file many-cases file "$work/many"
  add_file many-cases-piped pipe "$work/many"
  add_file many-cases-one-job pipe "$work/many" -j 1
  add_file many-cases-two-jobs file "$work/many" --jobs=2
  add_file many-cases-chosen pipe "$work/many" --chosen --jobs=3
  streams 7 6000 40 '1 0 5 0900 x1\r\n' >"$work/many-then-bad"
  add_file many-then-bad file "$work/many-then-bad"
  streams 11 1 300000 '' >"$work/long-case"
  add_file long-case file "$work/long-case"
  add_file long-case-chosen file "$work/long-case" --chosen
  streams 13 500 3000 '' >"$work/long-cases-cut"
  printf '4 0 5 0900' >>"$work/long-cases-cut"
  add_file long-cases-cut pipe "$work/long-cases-cut"
  # Cases of tens of thousands of students, each over a few of the
  # pipeline's chunks and so taken in part by part.
  streams 17 30 60000 '0\n' >"$work/case-parts"
  add_file case-parts pipe "$work/case-parts" --jobs=4
  add_file case-parts-chosen file "$work/case-parts" --chosen --jobs=3
  # Times that differ in all four bytes, which the radix sort orders in
  # three passes.
  streams 19 3000 150 '' wide >"$work/wide-times"
  add_file wide-times-many file "$work/wide-times"
  add_file wide-times-chosen pipe "$work/wide-times" --chosen -j 4
  streams 23 1 250000 '' wide >"$work/wide-long-case"
  add_file wide-long-case file "$work/wide-long-case" --chosen
}

# run MODE INPUT OUT ERR PROGRAM...: prints the exit status.
run() {
  local mode=$1 input=$2 out=$3 err=$4 status=0
  shift 4
  : >"$out"
  case $mode in
    file) timeout 60 "$@" <"$input" >"$out" 2>"$err" || status=$? ;;
    pipe) { cat "$input" || true; } | timeout 60 "$@" >"$out" 2>"$err" || status=$? ;;
    full) timeout 60 "$@" <"$input" >/dev/full 2>"$err" || status=$? ;;
    closed) timeout 60 "$@" <"$input" >&- 2>"$err" || status=$? ;;
    wronly) timeout 60 "$@" 0>>"$input" >"$out" 2>"$err" || status=$? ;;
    no-stdin) timeout 60 "$@" <&- >"$out" 2>"$err" || status=$? ;;
    dir-stdin) timeout 60 "$@" <. >"$out" 2>"$err" || status=$? ;;
    gone)
      # The reader leaves at once, so a write fails sooner or later; the
      # status is the program's, which is what the subshell reports.
      { while cat "$input"; do :; done 2>/dev/null || true; } | (
        status=0
        timeout 60 "$@" 2>"$err" || status=$?
        echo "$status" >"$out.status"
      ) | true || true
      status=$(cat "$out.status")
      rm "$out.status"
      ;;
  esac
  echo "$status"
}

# Shows the first line that differs, then the start of a diff, with line
# ends and bytes outside ASCII made visible (cat -A), so that CRLF against LF
# or a lost byte is plain.
#   show_diff STREAM REFERENCE_LABEL REFERENCE_FILE FOREIGN_LABEL FOREIGN_FILE
show_diff() {
  local line
  line=$({ cmp "$3" "$5" 2>&1 || true; } | sed -n 's/.*line \([0-9]*\).*/\1/p')
  line=${line:-1}
  echo "  first difference on line $line:"
  printf '    %-8s %s\n' "$2:" "$(sed -n "${line}p" "$3" | cat -A)"
  printf '    %-8s %s\n' "$4:" "$(sed -n "${line}p" "$5" | cat -A)"
  diff -u --label "$2 $1" --label "$4 $1" <(cat -A "$3") <(cat -A "$5") | head -n 20 || true
}

# Runs every input added through the reference and the foreign program, and
# adds the number of inputs that differ to `failed`.
#   compare_all REFERENCE_LABEL FOREIGN_LABEL REFERENCE -- FOREIGN_COMMAND...
compare_all() {
  local reference_label=$1 foreign_label=$2 reference=$3 name input mode r f same
  local reference_status foreign_status
  shift 4
  local -a argv
  for name in "${names[@]}"; do
    input="$work/cases/$name/stdin"
    mode=${modes[$name]}
    read -ra argv <<<"${arguments[$name]}"
    r="$work/$name.$reference_label" f="$work/$name.$foreign_label"
    cd "$work/cases/$name"
    reference_status=$(run "$mode" "$input" "$r.out" "$r.err" "$reference" "${argv[@]}")
    foreign_status=$(run "$mode" "$input" "$f.out" "$f.err" "$@" "${argv[@]}")
    cd "$OLDPWD"
    same=1
    if ! cmp -s "$r.out" "$f.out"; then
      same=0
      echo "FAIL $name: standard output differs"
      show_diff stdout "$reference_label" "$r.out" "$foreign_label" "$f.out"
    fi
    if ! cmp -s "$r.err" "$f.err"; then
      same=0
      echo "FAIL $name: standard error differs"
      show_diff stderr "$reference_label" "$r.err" "$foreign_label" "$f.err"
    fi
    if [ "$reference_status" != "$foreign_status" ]; then
      same=0
      echo "FAIL $name: exit status $reference_status on $reference_label," \
        "$foreign_status on $foreign_label"
    fi
    if [ $same -eq 1 ]; then
      printf 'same %-20s status %s, %s bytes out, %s bytes err\n' "$name" "$reference_status" \
        "$(wc -c <"$r.out")" "$(wc -c <"$r.err")"
    else
      failed=$((failed + 1))
    fi
  done
}
