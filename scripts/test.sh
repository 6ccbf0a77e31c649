#!/usr/bin/env bash
# Installs what the tests need when it is missing (on Debian or Ubuntu, with
# apt-get), then builds everything from scratch in build-test and runs every
# test. Fails, never passes, when a test cannot be built or none ran.
#   bash scripts/test.sh [extra CMake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v c++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v man >/dev/null || need+=(man-db)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  if ! command -v apt-get >/dev/null; then
    echo "scripts/test.sh: please install: ${need[*]}" >&2
    exit 1
  fi
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing ${need[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

jobs="$(nproc 2>/dev/null || echo 2)"
rm -rf build-test
cmake -S . -B build-test -DSELECT_STUDENTS_TESTS=ON "$@"
cmake --build build-test --parallel "$jobs"
ctest --test-dir build-test --output-on-failure --no-tests=error --parallel "$jobs"
