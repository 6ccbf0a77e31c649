#!/usr/bin/env bash
# The Python module as its users install it, from a copy of the files that
# Git tracks (what a fresh clone holds): built with CMake and installed into
# a prefix, then imported through PYTHONPATH; and installed by pip offline
# (--no-build-isolation --no-index) into a virtual environment made with
# --system-site-packages. Each installs over the older layout, whose package
# was the compiled module named __init__, and must leave only its own files.
# Both must answer the README's example with Debian's own python3, and mypy
# --strict must take the typed example against the module that pip
# installed, through its py.typed; pip show must give the licence.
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
folder="$(sed -n 's/^SELECT_STUDENTS_PYTHON_DIR:STRING=//p' "$work/build/CMakeCache.txt")"
suffix="$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
core="_core$suffix"
# Over an older install, whose package was the compiled module itself, named
# __init__: Python would import that file before __init__.py.
old_layout() {
  mkdir -p "$1"
  cp "$work/build/python/select_students/$core" "$1/__init__$suffix"
  cp "$work/build/python/select_students/"{__init__.pyi,py.typed} "$1"
}
# The package's folder holds the new layout and nothing that shadows it.
new_layout() {
  local files
  files="$(cd "$1" && ls -A | grep -vx __pycache__ | tr '\n' ' ')"
  [ "$files" = "__init__.py __init__.pyi $core py.typed " ] || fail "$1 holds: $files"
}
old_layout "$work/prefix/$folder/select_students"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
new_layout "$work/prefix/$folder/select_students"
read -r answer file < <(cd "$work/elsewhere" && PYTHONPATH="$work/prefix/$folder" "$python" -c "$example")
[ "$answer" = 2 ] || fail "the module that CMake installed answers $answer"
[ "$file" = "$work/prefix/$folder/select_students/__init__.py" ] || fail "python3 imported $file"
echo "cmake --install over the older layout: $folder/select_students answers 2"

"$python" -m venv --system-site-packages "$work/venv"
pip=("$work/venv/bin/pip" install -q --no-build-isolation --no-index)
# An older wheel installed first, and an older build left in setup.py's build
# folder (which the wheel takes whole), both in the older layout.
(cd "$work/source" && "$work/venv/bin/pip" wheel -q --no-build-isolation --no-index --no-deps \
  -w "$work/wheel" .)
mkdir "$work/old-wheel"
"$work/venv/bin/python" -m wheel unpack -d "$work/unpacked" "$work/wheel"/*.whl >/dev/null
unpacked=("$work/unpacked"/*/select_students)
rm -r "${unpacked[0]}"/*
old_layout "${unpacked[0]}"
"$work/venv/bin/python" -m wheel pack -d "$work/old-wheel" "$(dirname "${unpacked[0]}")" >/dev/null
"${pip[@]}" "$work/old-wheel"/*.whl
built=("$work/source/build-python"/lib*/select_students)
[ -f "${built[0]}/$core" ] || fail "setup.py built no ${built[0]}/$core"
old_layout "${built[0]}"
(cd "$work/source" && "${pip[@]}" .)
read -r answer file < <(cd "$work/elsewhere" && "$work/venv/bin/python" -c "$example")
[ "$answer" = 2 ] || fail "the module that pip installed answers $answer"
[[ "$file" == "$work/venv/"*/select_students/__init__.py ]] ||
  fail "the virtual environment imported $file"
new_layout "$(dirname "$file")"
echo "pip install --no-build-isolation over the older layout: ${file#"$work/venv/"} answers 2"
# The wheel's metadata gives the licence, as pip show prints it.
licence="$("$work/venv/bin/pip" show select-students | sed -n 's/^License: //p')"
[ "$licence" = "MIT License" ] || fail "pip show gives the licence as '$licence'"
echo "pip show: License: $licence"

if "$python" -c 'import mypy' 2>/dev/null; then
  (cd "$work/elsewhere" && "$python" -m mypy --strict --no-incremental --cache-dir "$work/mypy" \
    --python-executable "$work/venv/bin/python" "$work/source/python/examples/typed_example.py")
else
  echo "no mypy: the installed stub goes unchecked"
fi
