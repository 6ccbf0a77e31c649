#!/usr/bin/env bash
# The Python module as its users install it, from a copy of the files that
# Git tracks (what a fresh clone holds): built with CMake and installed into
# a prefix, then imported through PYTHONPATH; and installed by pip offline
# (--no-build-isolation --no-index) into a virtual environment made with
# --system-site-packages. Both must answer the README's example with Debian's
# own python3, and mypy --strict must take the typed example against the
# module that pip installed, through its py.typed.
#   bash python/install_check.sh
# Needs cmake, a C++ compiler, pybind11-dev, python3-dev, python3-numpy,
# python3-venv, python3-pip, python3-setuptools, python3-wheel (and mypy for
# the last check). PYTHON names another interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
python="${PYTHON:-/usr/bin/python3}"
jobs="$(nproc 2>/dev/null || echo 2)"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"

fail() {
  echo "python/install_check: $*" >&2
  exit 1
}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/source" "$work/elsewhere"
git ls-files -z | tar -c --null -T - | tar -x -C "$work/source"
example='import select_students as s; print(s.largest([540, 545, 560], [2, 1, 3], 10, 5), s.__file__)'

cmake -S "$work/source" -B "$work/build" -DSELECT_STUDENTS_PYTHON=ON \
  -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
folder="$(sed -n 's/^SELECT_STUDENTS_PYTHON_DIR:STRING=//p' "$work/build/CMakeCache.txt")"
[ -f "$work/prefix/$folder/select_students/py.typed" ] || fail "nothing installed in $folder"
read -r answer file < <(cd "$work/elsewhere" && PYTHONPATH="$work/prefix/$folder" "$python" -c "$example")
[ "$answer" = 2 ] || fail "the module that CMake installed answers $answer"
[[ "$file" == "$work/prefix/$folder/"* ]] || fail "python3 imported $file"
echo "cmake --install: $folder/select_students answers 2"

"$python" -m venv --system-site-packages "$work/venv"
(cd "$work/source" && "$work/venv/bin/pip" install -q --no-build-isolation --no-index .)
read -r answer file < <(cd "$work/elsewhere" && "$work/venv/bin/python" -c "$example")
[ "$answer" = 2 ] || fail "the module that pip installed answers $answer"
[[ "$file" == "$work/venv/"* ]] || fail "the virtual environment imported $file"
echo "pip install --no-build-isolation: ${file#"$work/venv/"} answers 2"

if "$python" -c 'import mypy' 2>/dev/null; then
  (cd "$work/elsewhere" && "$python" -m mypy --strict --no-incremental --cache-dir "$work/mypy" \
    --python-executable "$work/venv/bin/python" "$work/source/python/examples/typed_example.py")
else
  echo "no mypy: the installed stub goes unchecked"
fi
