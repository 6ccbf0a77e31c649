"""Seeded random cases for the tests, of the shapes that reach different
paths of the library: short and long lists, few distinct times (equal times
merged), negative gaps, budgets tight and loose."""

from dataclasses import dataclass

import numpy as np


@dataclass
class Case:
    hhmm: np.ndarray  # int32, as the program reads times
    costs: np.ndarray  # int32
    gap: int
    budget: int


def random_case(rng: np.random.Generator, longest: int = 3000) -> Case:
    r = rng.random()
    if r < 0.03:
        n = int(rng.integers(4097, max(longest, 4098)))
    elif r < 0.15:
        n = int(rng.integers(31, 2000))
    else:
        n = int(rng.integers(1, 31))
    gap = int(rng.integers(-60, 0)) if rng.random() < 0.2 else int(rng.integers(0, 120))
    # Few distinct times, so that many are equal, or a day's worth and more.
    hours = int(rng.choice([1, 3, 24, 120]))
    hhmm = rng.integers(0, hours, n) * 100 + rng.integers(0, 60, n)
    # Some illegal times (minutes above 59) and some before 00:00.
    hhmm[rng.random(n) < 0.05] += 40
    hhmm[rng.random(n) < 0.05] *= -1
    top = 20 if rng.random() < 0.5 else 100000
    costs = rng.integers(0, top, n)
    budget = int(rng.integers(0, 200 if rng.random() < 0.8 else 2_000_000_000))
    return Case(hhmm.astype(np.int32), costs.astype(np.int32), gap, budget)
