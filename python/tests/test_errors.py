"""Refused arguments raise Python's exceptions, naming the argument and the
element as Python writes them, and nothing is printed."""

import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Any, Callable, Dict, Tuple, Type

import numpy as np
import pytest

import select_students

TIMES = np.array([540, 545, 560, 600], dtype=np.int32)
COSTS = np.array([2, 1, 3, 4], dtype=np.int32)
NEGATIVE_COST = np.array([2, 1, 3, -7], dtype=np.int32)

REFUSED: Tuple[Tuple[Tuple[Any, ...], Type[Exception], str], ...] = (
    ((TIMES, NEGATIVE_COST, 10, 5), ValueError, "costs[3] = -7 is negative"),
    ((TIMES, NEGATIVE_COST.tolist(), 10, 5), ValueError, "costs[3] = -7 is negative"),
    ((TIMES, [0, -1, 0, -2], 10, 5), ValueError, "costs[1] = -1 is negative"),
    ((TIMES, NEGATIVE_COST, 10, 0), ValueError, "costs[3] = -7 is negative"),
    ((TIMES, -COSTS, 10, 5), ValueError, "costs[0] = -2 is negative"),
    ((TIMES, COSTS, 10, -1), ValueError, "budget = -1 is negative"),
    ((TIMES, NEGATIVE_COST, 10, -1), ValueError, "budget = -1 is negative"),
    ((TIMES, COSTS[:3], 10, 5), ValueError, "len(times) = 4 but len(costs) = 3"),
    (([], [1], 10, 5), ValueError, "len(times) = 0 but len(costs) = 1"),
    (([1, 2**31], [1, 1], 0, 5), OverflowError, "times[1] = 2147483648 does not fit in 32 bits"),
    (([1, 2], [1, 2**70], 0, 5), OverflowError, f"costs[1] = {2**70} does not fit in 32 bits"),
    ((TIMES.astype(np.int64) + 2**31, COSTS, 0, 5), OverflowError,
     "times[0] = 2147484188 does not fit in 32 bits"),
    ((np.array([0, 2**32], dtype=np.uint64), [1, 1], 0, 5), OverflowError,
     "times[1] = 4294967296 does not fit in 32 bits"),
    ((TIMES, COSTS, 2**31, 5), OverflowError, "gap = 2147483648 does not fit in 32 bits"),
    ((TIMES, COSTS, 0, -2**63), OverflowError, f"budget = {-2**63} does not fit in 32 bits"),
    (("abcd", COSTS, 0, 5), TypeError, "times must be integers in a sequence or a buffer, not 'str'"),
    ((5, COSTS, 0, 5), TypeError, "times must be integers in a sequence or a buffer, not 'int'"),
    ((TIMES, [2, 1.0, 3, 4], 0, 5), TypeError, "costs[1] must be an integer, not 'float'"),
    ((TIMES.astype(np.float64), COSTS, 0, 5), TypeError,
     "times[0] must be an integer, not 'numpy.float64'"),
    ((TIMES, COSTS.astype(np.complex64), 0, 5), TypeError,
     "costs[0] must be an integer, not 'numpy.complex64'"),
    ((TIMES.reshape(2, 2), COSTS, 0, 5), ValueError, "times must be one-dimensional, not 2-dimensional"),
    ((TIMES, COSTS.reshape(4, 1), 0, 5), ValueError, "costs must be one-dimensional, not 2-dimensional"),
    ((np.int32(5), COSTS, 0, 5), ValueError, "times must be one-dimensional, not 0-dimensional"),
    ((TIMES, COSTS, 0, "5"), TypeError, "budget must be an integer, not 'str'"),
    ((TIMES, COSTS, 1.5, 5), TypeError, "gap must be an integer, not 'float'"),
)


@pytest.mark.parametrize("function", [select_students.largest, select_students.choose])
@pytest.mark.parametrize("arguments, error, message", REFUSED)
def test_refused(function: Callable[..., Any], arguments: Tuple[Any, ...], error: Type[Exception],
                 message: str, capfd: pytest.CaptureFixture[str]) -> None:
    with pytest.raises(error, match="^" + re.escape(message)):
        function(*arguments)
    assert capfd.readouterr() == ("", "")


# Calls that Python would refuse for a function written in Python with the
# same parameters, which the module refuses in the same words.
MISCALLED: Tuple[Tuple[str, Tuple[Any, ...], Dict[str, Any]], ...] = (
    ("largest", (), {}),
    ("largest", (TIMES,), {}),
    ("choose", (TIMES,), {"budget": 5}),
    ("largest", (TIMES,), {"costs": COSTS, "budget": 5}),
    ("choose", (TIMES, COSTS, 0), {}),
    ("choose", (TIMES, COSTS), {"gap": 0, "cost": COSTS}),
    ("choose", (TIMES, COSTS, 0, 5), {"times": TIMES}),
    ("largest", (TIMES, COSTS, 0, 5, 6), {}),
    ("largest", (TIMES, COSTS, 0, 5, 6), {"gap": 0}),
    ("largest", (TIMES, COSTS, 0, 5, 6), {"cost": 0}),
    ("largest", (TIMES, COSTS, 0, 5, 6), {"jobs": 2}),
    ("choose", (TIMES, COSTS, 0, 5, 6, 7), {"jobs": None}),
    ("choose", (TIMES, COSTS, 0), {"jobs": 2}),
    ("largest", (TIMES, COSTS, 0, 5), {"job": 2}),
    ("choose", (), {"jobs": 2, "budget": 5}),
    ("minutes_of", (), {}),
    ("minutes_of", (975, 976), {}),
    ("is_illegal_time", (975,), {"hhmm": 975}),
    ("is_illegal_time", (), {"hh": 975}),
)
PARAMETERS = {"largest": "times, costs, gap, budget, *, jobs=1",
              "choose": "times, costs, gap, budget, *, jobs=1",
              "minutes_of": "hhmm", "is_illegal_time": "hhmm"}


def test_more_students_than_the_library_takes(tmp_path: Path) -> None:
    """2^31 students, read in place from a file that holds no data (its
    zeros are never read: the count is refused first). Only largest: choose
    makes room for its answer first, 16 GiB that a smaller machine refuses."""
    path = tmp_path / "students"
    n = 2**31
    with open(path, "wb") as file:
        file.truncate(4 * n)
    students = np.memmap(path, dtype=np.int32, mode="r")
    with pytest.raises(ValueError, match="^" + re.escape(
            f"{n} students, more than the library takes ({n - 1})") + "$"):
        select_students.largest(students, students, 0, 0)
    assert os.stat(path).st_blocks == 0


@pytest.mark.parametrize("name, arguments, by_name", MISCALLED)
def test_argument_count_and_names(name: str, arguments: Tuple[Any, ...],
                                  by_name: Dict[str, Any]) -> None:
    twin: Dict[str, Any] = {}
    exec(f"def {name}({PARAMETERS[name]}): pass", twin)
    with pytest.raises(TypeError) as python:
        twin[name](*arguments, **by_name)
    with pytest.raises(TypeError, match="^" + re.escape(str(python.value)) + "$"):
        getattr(select_students, name)(*arguments, **by_name)


def test_arguments_by_name() -> None:
    assert select_students.largest(budget=5, gap=10, costs=COSTS, times=TIMES) == 2
    assert select_students.choose(TIMES, COSTS, budget=5, gap=10).tolist() == [1, 2]
    assert select_students.minutes_of(hhmm=975) == 615
    assert select_students.is_illegal_time(hhmm=[975]).tolist() == [True]


# In a child interpreter whose address space is capped just above what it has
# mapped: solves, selections and conversions that cannot get their memory,
# first with no room for choose's result or a conversion's copy, then with
# room for them but not for the search.
RUN_OUT_OF_MEMORY = textwrap.dedent("""
    import resource
    import numpy as np
    import select_students

    n = 4_000_000
    times = np.arange(n, dtype=np.int32)
    costs = np.ones(n, dtype=np.int32)
    as_list = times.tolist()
    select_students.choose(times[:10], costs[:10], 0, 5)
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) << 10
    _, hard = resource.getrlimit(resource.RLIMIT_AS)
    for room in (8 << 20, 40 << 20):
        resource.setrlimit(resource.RLIMIT_AS, (size + room, hard))
        for solve in (lambda: select_students.largest(times, costs, 0, n),
                      lambda: select_students.choose(times, costs, 0, n),
                      lambda: select_students.largest(as_list, as_list, 0, n)):
            try:
                solve()
                print("answered")
            except MemoryError:
                print("MemoryError")
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    print(select_students.largest(times, costs, 0, n))
""")


def test_memory_running_out_is_memory_error() -> None:
    run = subprocess.run([sys.executable, "-c", RUN_OUT_OF_MEMORY], capture_output=True,
                         text=True, timeout=300)
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout.split() == ["MemoryError"] * 6 + ["4000000"]
