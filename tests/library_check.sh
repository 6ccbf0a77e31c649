#!/usr/bin/env bash
# The library as its users get it: installs a build into a fresh prefix,
# builds the example programs against it (the C++ one with find_package, the
# C one with pkg-config --static) and checks that they answer thousands of
# random cases exactly as the installed program does, selections included.
# The static archive must also link into a shared object, as a module of
# another language would. Then does the same with a shared library, which
# must export the public names and nothing else.
#   bash tests/library_check.sh [BUILD_DIR]
#   bash tests/library_check.sh --installed PREFIX LIBDIR
# BUILD_DIR is a configured and built static build (default: a fresh one).
# With --installed, checks only the static library and the program already
# installed in PREFIX, its libraries in PREFIX/LIBDIR (as the packages put
# them: /usr and lib/x86_64-linux-gnu). SEED picks other random cases.
set -euo pipefail
cd "$(dirname "$0")/.."

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
jobs="$(nproc 2>/dev/null || echo 2)"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

fail() {
  echo "library_check: $*" >&2
  exit 1
}

# The library starts its threads as the caller's process is set up, and
# changes nothing that holds for the whole process: the heap and thread
# settings that the program makes before its run are not even linked.
changes_no_process_setting() {
  local called
  local dynamic=""
  case "$1" in *.so) dynamic=-D ;; esac
  called="$(nm -u $dynamic "$1" | awk '{ sub(/@.*/, "", $2); print $2 }')"
  for name in mallopt pthread_setattr_default_np setrlimit sigaction signal setenv; do
    if printf '%s\n' "$called" | grep -qx "$name"; then fail "$1 calls $name"; fi
  done
}

installed=""
build=""
if [ "${1:-}" = --installed ]; then
  [ $# -eq 3 ] || fail "usage: $0 --installed PREFIX LIBDIR"
  installed="$2"
  installed_libdir="$3"
else
  build="${1:-}"
  if [ -z "$build" ]; then
    build="$work/build"
    cmake -S . -B "$build" >/dev/null
    cmake --build "$build" >/dev/null
  fi
fi

# The folder under the prefix where a build installs its libraries: lib,
# or the multiarch one for the prefix /usr.
libdir_of() {
  sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$1/CMakeCache.txt"
}

# Cases in the program's input format: mostly short ones, some of thousands
# and tens of thousands of students, and long ones of few distinct times
# that the program merges as it reads them; a fifth with negative gaps.
# Times are HHMM with minutes up to 59, some before 00:00.
awk -v seed="${SEED:-20261222}" 'BEGIN {
  srand(seed)
  for (c = 0; c < 3000; ++c) {
    r = rand()
    if (c < 4) { n = 70000 } else if (r < 0.02) { n = 2000 + int(rand() * 40000) }
    else if (r < 0.12) { n = 31 + int(rand() * 2000) } else { n = 1 + int(rand() * 30) }
    if (rand() < 0.2) { gap = -1 - int(rand() * 60) } else { gap = int(rand() * 120) }
    if (c < 4) gap = int(rand() * 30)
    top = (rand() < 0.5) ? 20 : 100000
    hours = (c < 4) ? 2 : 24 + int(rand() * 100)
    budget = int(rand() * ((rand() < 0.8) ? 200 : 2000000000))
    printf "%d %d %d\n", n, gap, budget
    for (i = 0; i < n; ++i) {
      hhmm = int(rand() * hours) * 100 + int(rand() * 60)
      if (rand() < 0.05) hhmm = -hhmm
      printf "%d %d\n", hhmm, int(rand() * top)
    }
  }
  print 0
}' >"$work/cases.txt"
echo "$(wc -c <"$work/cases.txt") bytes of cases"

# Builds the example programs against PREFIX and checks them against the
# program installed there; the libraries are in PREFIX/LIBDIR.
check_against() {
  local prefix="$1" name="$2" pkg_config_options="$3" libdir="$4"
  cmake -S examples/library -B "$work/$name-example" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/$name-example" >/dev/null
  # The C program from a project of C alone, which links with the C driver.
  mkdir -p "$work/$name-c-only"
  cat >"$work/$name-c-only/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(c_only LANGUAGES C)
find_package(select_students 1.0 CONFIG REQUIRED)
add_executable(answer_cases_c "$PWD/examples/library/answer_cases.c")
target_link_libraries(answer_cases_c PRIVATE select_students::select_students)
EOF
  cmake -S "$work/$name-c-only" -B "$work/$name-c-only/build" -DCMAKE_PREFIX_PATH="$prefix" \
    >/dev/null
  cmake --build "$work/$name-c-only/build" >/dev/null
  # And once more, the way a C user without CMake builds it. The header
  # must compile as C99 and C11 alike.
  local flags
  # shellcheck disable=SC2086
  flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs \
    $pkg_config_options select_students)"
  local c_program="$work/$name-answer_cases_c"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$c_program" examples/library/answer_cases.c \
    $flags -Wl,-rpath,"$prefix/$libdir"
  # shellcheck disable=SC2086
  cc -std=c11 -Wall -Wextra -Wpedantic -Werror -fsyntax-only $flags \
    examples/library/answer_cases.c
  # The stream call, which answers as the program itself, from C99.
  local stream_program="$work/$name-answer_stream"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$stream_program" \
    examples/library/answer_stream.c $flags -Wl,-rpath,"$prefix/$libdir"

  local consumers=("$work/$name-example/answer_cases" "$work/$name-example/answer_cases_c"
    "$work/$name-c-only/build/answer_cases_c" "$c_program" "$work/$name-example/answer_stream"
    "$stream_program")
  # The static archive, whole, in a shared object that the C program then
  # links: the archive must be position-independent for that.
  local archive="$prefix/$libdir/libselect_students.a"
  if [ -f "$archive" ]; then
    mkdir -p "$work/$name-module"
    cc -shared -o "$work/$name-module/libmodule.so" -Wl,--whole-archive "$archive" \
      -Wl,--no-whole-archive -lstdc++ -lm ||
      fail "$name: the static archive does not link into a shared object"
    cc -std=c99 -o "$work/$name-module/answer_cases_c" examples/library/answer_cases.c \
      -I"$prefix/include" -L"$work/$name-module" -lmodule -Wl,-rpath,"$work/$name-module"
    consumers+=("$work/$name-module/answer_cases_c")
  fi

  local program="$prefix/bin/select-students"
  for option in "" --chosen; do
    # shellcheck disable=SC2086
    "$program" $option <"$work/cases.txt" >"$work/expected"
    for consumer in "${consumers[@]}"; do
      # shellcheck disable=SC2086
      "$consumer" $option <"$work/cases.txt" >"$work/got" ||
        fail "$name: $(basename "$consumer") $option failed"
      cmp "$work/expected" "$work/got" ||
        fail "$name: $(basename "$consumer") $option answers otherwise than the program"
    done
  done
  echo "$name: ${#consumers[@]} programs answer $(grep -c '^Case' "$work/expected") cases as" \
    "the program does"

  # A call struct says which argument was refused, from C as from C++; one
  # smaller than the first version's is refused itself.
  cat >"$work/$name-report.c" <<'EOF'
#include <stddef.h>
#include <stdio.h>

#include "select_students/select_students.h"

static int failures = 0;

static void expect(int holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "report: %s\n", what);
    ++failures;
  }
}

int main(void) {
  const int32_t times[] = {900, 905, 910};
  const int32_t costs[] = {1, 2, -3};
  size_t chosen[3] = {9, 9, 9};
  struct select_students_call call = SELECT_STUDENTS_CALL_INIT;
  expect(call.size == sizeof call && call.jobs == 1, "the initialiser asks for one thread");
  expect(select_students_choose_ex(times, costs, 2, 0, 5, chosen, &call) == 2, "choose");
  expect(call.refused == SELECT_STUDENTS_REFUSED_NONE && chosen[1] == 1, "choose's report");
  expect(select_students_largest_ex(times, costs, 3, 0, 5, &call) == SELECT_STUDENTS_BAD_ARGUMENT,
         "a negative cost");
  expect(call.refused == SELECT_STUDENTS_REFUSED_COST && call.value == -3 && call.index == 2,
         "the negative cost's report");
  expect(select_students_largest_ex(times, costs, 2, 0, -1, &call) == SELECT_STUDENTS_BAD_ARGUMENT,
         "a negative budget");
  expect(call.refused == SELECT_STUDENTS_REFUSED_BUDGET && call.value == -1,
         "the negative budget's report");
  call.size = offsetof(struct select_students_call, most);
  expect(select_students_largest_ex(times, costs, 2, 0, 5, &call) == SELECT_STUDENTS_BAD_ARGUMENT,
         "a call too small");
  expect(call.refused == SELECT_STUDENTS_REFUSED_SIZE, "the small call's report");
  return failures == 0 ? 0 : 1;
}
EOF
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/$name-report" "$work/$name-report.c" \
    $flags -Wl,-rpath,"$prefix/$libdir"
  "$work/$name-report" || fail "$name: the call struct reports otherwise than it should"

  # The stream call ends as the program does: the same output, error line
  # and status for input refused from standard input and from a FILE, for
  # many FILEs, and for one missing.
  local error_case="$work/$name-error-case.txt"
  printf '2 10 5\n0975 1\n0905 -1\n' >"$error_case"
  for operands in "" "$error_case" "$error_case $error_case" "$work/missing"; do
    local expected_status=0 got_status=0
    # shellcheck disable=SC2086
    "$program" --chosen $operands <"$error_case" >"$work/expected" 2>"$work/expected-error" ||
      expected_status=$?
    # shellcheck disable=SC2086
    "$stream_program" --chosen $operands <"$error_case" >"$work/got" 2>"$work/got-error" ||
      got_status=$?
    [ "$got_status" -eq "$expected_status" ] ||
      fail "$name: answer_stream '$operands' exits with $got_status, the program $expected_status"
    if ! cmp "$work/expected" "$work/got" || ! cmp "$work/expected-error" "$work/got-error"; then
      fail "$name: answer_stream '$operands' writes otherwise than the program"
    fi
  done

  # A negative cost is refused with -1, a negative budget too.
  for refused in "2 10 5 0900 1 0905 -1 0" "1 10 -5 0900 1 0"; do
    if "$c_program" <<<"$refused" >/dev/null 2>"$work/error"; then
      fail "$name: the C program took '$refused'"
    fi
    grep -q "error -1$" "$work/error" || fail "$name: '$refused' gave $(cat "$work/error")"
  done
}

if [ -n "$installed" ]; then
  [ -f "$installed/$installed_libdir/libselect_students.a" ] || fail "no static library in $installed"
  changes_no_process_setting "$installed/$installed_libdir/libselect_students.a"
  check_against "$installed" installed --static "$installed_libdir"
  exit 0
fi

libdir="$(libdir_of "$build")"
cmake --install "$build" --prefix "$work/static" >/dev/null
[ -f "$work/static/$libdir/libselect_students.a" ] || fail "no static library installed"
changes_no_process_setting "$work/static/$libdir/libselect_students.a"
check_against "$work/static" static --static "$libdir"

# The shared library exports the public C++ functions and members, the C
# functions and its version nodes, nothing else, each name in the node it
# first came in.
cmake -S . -B "$work/shared-build" -DBUILD_SHARED_LIBS=ON >/dev/null
cmake --build "$work/shared-build" >/dev/null
cmake --install "$work/shared-build" --prefix "$work/shared" >/dev/null
libdir="$(libdir_of "$work/shared-build")"
library="$work/shared/$libdir/libselect_students.so"
[ -f "$library" ] || fail "no shared library installed"
changes_no_process_setting "$library"
nm -D --defined-only "$library" | awk '{ print $3 }' | sort >"$work/exports"
span='St4spanIKNS_7StudentELm18446744073709551615EENS_6LimitsE'
view='St17basic_string_viewIcSt11char_traitsIcEE'
string='NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE'
printf '%s\n' SELECT_STUDENTS_1 SELECT_STUDENTS_1.1 SELECT_STUDENTS_1.3 \
  "_ZN15select_students14Best_SelectionE${span}@@SELECT_STUDENTS_1" \
  "_ZN15select_students17Largest_SelectionE${span}@@SELECT_STUDENTS_1" \
  "_ZN15select_students14Best_SelectionE${span}RKNS_7OptionsE@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students17Largest_SelectionE${span}RKNS_7OptionsE@@SELECT_STUDENTS_1.3" \
  select_students_choose@@SELECT_STUDENTS_1 select_students_largest@@SELECT_STUDENTS_1 \
  select_students_choose_ex@@SELECT_STUDENTS_1.1 select_students_largest_ex@@SELECT_STUDENTS_1.1 \
  "_ZN15select_students10Run_StreamERKNS_12Stream_InputERKNS_13Stream_OutputERKNS_14Stream_OptionsE@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students11Case_Reader4NextEv@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students11Case_ReaderC1ENS_12Stream_InputEl@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students11Case_ReaderC2ENS_12Stream_InputEl@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students11Case_ReaderD1Ev@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students11Case_ReaderD2Ev@@SELECT_STUDENTS_1.3" \
  "_ZNK15select_students11Case_Reader6ResultEv@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students12Stream_Input10DescriptorEi@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students12Stream_Input5BytesE${view}@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students12Stream_Input5FilesESt6vectorI${string}SaIS7_EE@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students12Stream_Input7Read_ByESt8functionIFlSt4spanIcLm18446744073709551615EEEE@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students13Stream_Output10DescriptorEi@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students13Stream_Output8Write_ByESt8functionIFi${view}EE@@SELECT_STUDENTS_1.3" \
  "_ZN15select_students13Stream_Output9Append_ToERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE@@SELECT_STUDENTS_1.3" \
  select_students_run@@SELECT_STUDENTS_1.3 |
  sort >"$work/public"
diff "$work/public" "$work/exports" >&2 || fail "the shared library exports other names"
echo "shared: exports only the public names"
check_against "$work/shared" shared "" "$libdir"
