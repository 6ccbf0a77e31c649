"""The job count: every count gives one thread's answers and selections,
and jobs is taken as Python takes a keyword-only argument."""

import re
from typing import Any, Callable, Tuple, Type

import numpy as np
import pytest

import select_students

# Long enough that the calls which ask for jobs start threads, in the
# shapes whose passes run differently when cut into pieces:
# (students, highest time, highest cost, gap, budget).
SHAPES = (
    (700_000, 2**31 - 1, 1_000_000, 5, 10**9),
    (600_000, 1439, 1000, 0, 20_000),
    (600_000, 5000, 100, -3, 5_000_000),
    (600_000, 60_000_000, 1000, 5000, 2 * 10**9),
    (20_000, 100_000, 100, 1, 30_000),
)
JOBS = (1, 2, 4, 7, None, np.int64(3))


@pytest.mark.parametrize("n, highest_time, highest_cost, gap, budget", SHAPES)
def test_every_job_count_answers_as_one(n: int, highest_time: int, highest_cost: int,
                                        gap: int, budget: int) -> None:
    rng = np.random.default_rng(n + gap)
    times = rng.integers(-(highest_time // 2), highest_time // 2, n, endpoint=True,
                         dtype=np.int32)
    costs = rng.integers(0, highest_cost, n, endpoint=True, dtype=np.int32)
    answer = select_students.largest(times, costs, gap, budget)
    chosen = select_students.choose(times, costs, gap, budget)
    assert answer == len(chosen) > 1
    for jobs in JOBS:
        assert select_students.largest(times, costs, gap, budget, jobs=jobs) == answer, jobs
        got = select_students.choose(times, costs, gap, budget, jobs=jobs)
        assert got.dtype == np.int64 and np.array_equal(got, chosen), jobs
    # A list is converted once, whatever the job count.
    as_lists = (times[:5000].tolist(), costs[:5000].tolist())
    assert (select_students.largest(*as_lists, gap, budget, jobs=None)
            == select_students.largest(times[:5000], costs[:5000], gap, budget))


TIMES = np.array([540, 545, 560, 600], dtype=np.int32)
COSTS = np.array([2, 1, 3, 4], dtype=np.int32)

REFUSED: Tuple[Tuple[Any, Type[Exception], str], ...] = (
    (0, ValueError, "jobs = 0 is less than 1 (None takes the default)"),
    (-4, ValueError, "jobs = -4 is less than 1 (None takes the default)"),
    (2**31, OverflowError, "jobs = 2147483648 does not fit in 32 bits"),
    ("2", TypeError, "jobs must be an integer, not 'str'"),
    (2.0, TypeError, "jobs must be an integer, not 'float'"),
)


@pytest.mark.parametrize("function", [select_students.largest, select_students.choose])
@pytest.mark.parametrize("jobs, error, message", REFUSED)
def test_refused_job_counts(function: Callable[..., Any], jobs: Any, error: Type[Exception],
                            message: str) -> None:
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        function(TIMES, COSTS, 10, 5, jobs=jobs)


def test_the_arguments_are_taken_in_order() -> None:
    """The case's arguments are converted first, then the job count, and
    then the library refuses what it refuses (a negative budget)."""
    with pytest.raises(ValueError, match=re.escape("len(times) = 4 but len(costs) = 3")):
        select_students.choose(TIMES, COSTS[:3], 10, 5, jobs="x")
    with pytest.raises(ValueError, match="^jobs = 0 is less than 1"):
        select_students.largest(TIMES, COSTS, 10, -1, jobs=0)
    with pytest.raises(ValueError, match="^budget = -1 is negative$"):
        select_students.largest(TIMES, COSTS, 10, -1, jobs=4)
