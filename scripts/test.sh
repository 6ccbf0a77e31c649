#!/usr/bin/env bash
# Installs what the tests need when it is missing (on Debian or Ubuntu, with
# apt-get), then builds everything from scratch in build-test and runs every
# test, the Python module's too. Fails, never passes, when a test cannot be
# built or none ran, or when no Python test ran.
#   bash scripts/test.sh [extra CMake arguments...]
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL bound the jobs.
# The module is built and tested for Debian's own interpreter, which Debian's
# NumPy, pytest and mypy serve; PYTHON names another.
set -euo pipefail
cd "$(dirname "$0")/.."
python="${PYTHON:-/usr/bin/python3}"

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v c++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v man >/dev/null || need+=(man-db)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -e /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
if [ -x "$python" ]; then
  python_include="$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')"
  [ -e "$python_include/Python.h" ] || need+=(python3-dev)
  "$python" -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
  "$python" -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
  "$python" -c 'import mypy' 2>/dev/null || need+=(mypy)
else
  need+=(python3 python3-dev python3-numpy python3-pytest mypy)
fi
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

# As many build jobs as CMAKE_BUILD_PARALLEL_LEVEL says, and test jobs as
# CTEST_PARALLEL_LEVEL says (else as many as build jobs); without them, one
# for each CPU.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"
rm -rf build-test
cmake -S . -B build-test -DSELECT_STUDENTS_TESTS=ON -DSELECT_STUDENTS_PYTHON=ON \
  -DPython3_EXECUTABLE="$python" "$@"
cmake --build build-test
ctest --test-dir build-test --output-on-failure --no-tests=error
# ctest fails on pytest's status 5 (no test collected); this fails a build
# that left the Python tests out.
if ! ctest --test-dir build-test -N -R '^python_module$' | grep -q 'Total Tests: 1$'; then
  echo "scripts/test.sh: no Python test ran" >&2
  exit 1
fi
