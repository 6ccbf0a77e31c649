"""A numpy.int32 array is read in place: a solve's resident memory grows by
no more than the C function's own, plus 16 MiB; a copy of the arrays would
add 30.5 MiB (32 MB) here."""

import os
import subprocess
import sys
import textwrap

import pytest

# Each measure in a fresh interpreter, whose allocator maps every large block
# afresh and returns it when freed, so that no call finds pages that were
# resident before it. The peak is reset just before the call (clear_refs 5).
MEASURE = textwrap.dedent("""
    import sys
    import numpy as np
    sys.path.insert(0, sys.argv[3])
    from conftest import C_Functions
    import select_students

    def status(field):
        with open("/proc/self/status") as lines:
            return next(int(line.split()[1]) for line in lines if line.startswith(field)) << 10

    n = 4_000_000
    rng = np.random.default_rng(5)
    times = rng.integers(0, 10 * n, n, dtype=sys.argv[2])
    costs = rng.integers(0, 1000, n, dtype=sys.argv[2])
    c = C_Functions(sys.argv[4])
    chosen = np.empty(n, dtype=np.uintp)
    call = {
        "c largest": lambda: c.largest(times, costs, 5, 50_000),
        "c choose": lambda: c._choose(times, costs, n, 5, 50_000, chosen),
        "largest": lambda: select_students.largest(times, costs, 5, 50_000),
        "choose": lambda: select_students.choose(times, costs, 5, 50_000),
    }[sys.argv[1]]
    select_students.largest(times[:100], costs[:100], 5, 50)
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status("VmRSS:")
    call()
    print(status("VmHWM:") - before)
""")

MiB = 1 << 20


def growth(function: str, dtype: str, tests: str, c_functions_path: str) -> int:
    allocator = {"MALLOC_MMAP_THRESHOLD_": "131072", "MALLOC_TRIM_THRESHOLD_": "0"}
    run = subprocess.run([sys.executable, "-c", MEASURE, function, dtype, tests, c_functions_path],
                         capture_output=True, text=True, check=True, timeout=300,
                         env={**os.environ, **allocator})
    return int(run.stdout)


@pytest.mark.parametrize("function", ["largest", "choose"])
def test_an_int32_array_is_read_in_place(function: str, c_functions_path: str,
                                         request: pytest.FixtureRequest) -> None:
    tests = str(request.path.parent)
    c_growth = growth("c " + function, "int32", tests, c_functions_path)
    assert c_growth > 16 * MiB  # the search's own memory, which the bound is measured against
    assert growth(function, "int32", tests, c_functions_path) <= c_growth + 16 * MiB
    # The measure sees a copy: int64 arrays are converted to 30.5 MiB of int32.
    assert growth(function, "int64", tests, c_functions_path) >= c_growth + 24 * MiB
