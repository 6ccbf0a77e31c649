"""What a user of the module sees: its version, its help, its types."""

import doctest
import inspect
import os
import subprocess
import sys

import select_students


def test_version_is_the_programs(program: str) -> None:
    version = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.split()[1]
    assert select_students.__version__ == version


def test_help_shows_signatures_and_a_working_example() -> None:
    assert doctest.testmod(select_students).failed == 0
    assert doctest.testmod(select_students).attempted > 0
    for name in ("largest", "choose"):
        assert list(inspect.signature(getattr(select_students, name)).parameters) == [
            "times", "costs", "gap", "budget"]
    assert str(inspect.signature(select_students.minutes_of)) == "(hhmm)"
    text = subprocess.run([sys.executable, "-c", "import select_students; help(select_students)"],
                          capture_output=True, text=True, check=True,
                          env={**os.environ, "PAGER": "cat"}).stdout
    assert "largest(times, costs, gap, budget)" in text
    assert "PyCapsule" not in text


def test_the_package_carries_its_types() -> None:
    folder = os.path.dirname(select_students.__file__)
    assert sorted(os.listdir(folder)) == sorted(
        ["__init__.pyi", "py.typed", os.path.basename(select_students.__file__)])


def test_typed_example_runs() -> None:
    example = os.path.join(os.path.dirname(__file__), "..", "examples", "typed_example.py")
    run = subprocess.run([sys.executable, example], capture_output=True, text=True, check=True)
    assert run.stdout == "2 [1 2] 615 True [ 540  615 1440] [False  True False]\n"
