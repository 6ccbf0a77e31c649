# Sourced by the benchmark scripts, from the project's root: builds the
# bench preset, then sets `program` and `tools` to the release program and
# the folder of the bench tools, by absolute paths, as the timer runs
# commands with execv, without a PATH search.
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
program="$PWD/build-bench/select-students"
tools="$PWD/build-bench/bench"

# FILE, the generator's output for the ARGUMENTs, made unless it is there
# already; under another name until whole, so that an interrupted run is not
# taken for the workload the next time.
#   workload FILE ARGUMENT...
workload() {
  local file="$1"
  shift
  [ -s "$file" ] && return
  "$tools/select-students-generate" "$@" >"$file.part"
  mv "$file.part" "$file"
}
