"""What a user of the module sees: its version, its help, its types."""

import doctest
import inspect
import os
import subprocess
import sys
import sysconfig

import select_students


def test_version_is_the_programs(program: str) -> None:
    version = subprocess.run([program, "--version"], capture_output=True, text=True,
                             check=True).stdout.split()[1]
    assert select_students.__version__ == version


def test_help_shows_signatures_and_a_working_example() -> None:
    assert doctest.testmod(select_students).failed == 0
    assert doctest.testmod(select_students).attempted > 0
    text = subprocess.run([sys.executable, "-c", "import select_students; help(select_students)"],
                          capture_output=True, text=True, check=True,
                          env={**os.environ, "PAGER": "cat"}).stdout
    assert "PyCapsule" not in text
    signatures = {"largest": "(times, costs, gap, budget, *, jobs=1)",
                  "choose": "(times, costs, gap, budget, *, jobs=1)",
                  "minutes_of": "(hhmm)", "is_illegal_time": "(hhmm)",
                  "run": "(source, output=None, *, jobs=None, chosen=False, first_case=1)",
                  "read_cases": "(source, *, first_case=1)"}
    assert sorted(select_students.__all__) == sorted([*signatures, "InputError", "Case"])
    for name, signature in signatures.items():
        function = getattr(select_students, name)
        assert str(inspect.signature(function)) == signature
        # Its own documentation, under its own signature.
        assert function.__doc__ and f"    {name}{signature}\n        {function.__doc__.split()[0]}" in text


def test_the_package_carries_its_types() -> None:
    """__init__.py over the compiled module, and nothing else of the
    package's own that Python could import first (a compiled __init__)."""
    folder = os.path.dirname(select_students.__file__)
    assert os.path.basename(select_students.__file__) == "__init__.py"
    assert os.path.dirname(select_students._core.__file__) == folder
    core = "_core" + sysconfig.get_config_var("EXT_SUFFIX")
    assert sorted(set(os.listdir(folder)) - {"__pycache__"}) == sorted(
        ["__init__.py", "__init__.pyi", "py.typed", core])


def test_typed_example_runs() -> None:
    example = os.path.join(os.path.dirname(__file__), "..", "examples", "typed_example.py")
    run = subprocess.run([sys.executable, example], capture_output=True, text=True, check=True)
    assert run.stdout == "2 [1 2] 615 True [ 540  615 1440] [False  True False]\n"
