"""Python threads solve at once: the solver runs without the GIL, and each
thread gets the answers it would get alone."""

import threading
import time
from typing import List, Tuple

import numpy as np
import pytest

import select_students
from students import random_case

THREADS = 4


# Each call on its own threads too, where it asks for jobs.
@pytest.mark.parametrize("jobs", [1, 4])
def test_threads_solve_at_once(jobs: int) -> None:
    rng = np.random.default_rng(7)
    # Each thread's case long enough that its solve outlasts starting them all.
    n = 2_000_000
    long_cases = [(rng.integers(0, 4 * n, n).astype(np.int32),
                   rng.integers(0, 100, n).astype(np.int32)) for _ in range(THREADS)]
    short_cases = [[random_case(rng) for _ in range(100)] for _ in range(THREADS)]

    def answers(k: int) -> List[Tuple[int, List[int]]]:
        found = []
        for case in short_cases[k]:
            times = select_students.minutes_of(case.hhmm)
            found.append((select_students.largest(times, case.costs, case.gap, case.budget),
                          select_students.choose(times, case.costs, case.gap,
                                                 case.budget).tolist()))
        return found

    expected = [answers(k) for k in range(THREADS)]
    long_expected = [select_students.largest(t, c, 3, 10_000) for t, c in long_cases]

    spans: List[Tuple[float, float]] = [(0.0, 0.0)] * THREADS
    got: List[object] = [None] * THREADS
    start = threading.Barrier(THREADS)

    def work(k: int) -> None:
        start.wait()
        begun = time.monotonic()
        answer = select_students.largest(*long_cases[k], 3, 10_000, jobs=jobs)
        spans[k] = (begun, time.monotonic())
        got[k] = (answer, answers(k))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert got == [(long_expected[k], expected[k]) for k in range(THREADS)]
    # With the GIL held, each long solve would begin after the one before ended.
    assert max(begun for begun, _ in spans) < min(ended for _, ended in spans)
