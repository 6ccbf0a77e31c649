"""A numpy.int32 array is read in place: a solve's resident memory grows by
no more than the C function's own, plus 16 MiB; a copy of the arrays would
add 30.5 MiB (32 MB) here."""

import os
import subprocess
import sys
import textwrap

import pytest

from resident import ALLOCATOR

# Each measure in a fresh interpreter (resident.py says why).
MEASURE = textwrap.dedent("""
    import sys
    import numpy as np
    sys.path.insert(0, sys.argv[3])
    from resident import growth

    n = 4_000_000
    rng = np.random.default_rng(5)
    times = rng.integers(0, 10 * n, n, dtype=sys.argv[2])
    costs = rng.integers(0, 1000, n, dtype=sys.argv[2])
    print(growth(sys.argv[1], sys.argv[4], times, costs, 5, 50_000))
""")

MiB = 1 << 20


def growth(function: str, dtype: str, tests: str, c_functions_path: str) -> int:
    run = subprocess.run([sys.executable, "-c", MEASURE, function, dtype, tests, c_functions_path],
                         capture_output=True, text=True, check=True, timeout=300,
                         env={**os.environ, **ALLOCATOR})
    return int(run.stdout)


@pytest.mark.parametrize("function", ["largest", "choose"])
def test_an_int32_array_is_read_in_place(function: str, c_functions_path: str,
                                         request: pytest.FixtureRequest) -> None:
    tests = str(request.path.parent)
    c_growth = growth("C " + function, "int32", tests, c_functions_path)
    assert c_growth > 16 * MiB  # the search's own memory, which the bound is measured against
    assert growth("module " + function, "int32", tests, c_functions_path) <= c_growth + 16 * MiB
    # The measure sees a copy: int64 arrays are converted to 30.5 MiB of int32.
    assert growth("module " + function, "int64", tests, c_functions_path) >= c_growth + 24 * MiB
