"""Over the whole 32-bit range of times, gaps, costs and budgets (beyond what
the program's HHMM input reaches), the module gives what the C functions
give on the same values, whatever form the caller holds them in."""

import array
import ctypes
import re
import sys
from typing import Any, Callable, Dict

import numpy as np
import pytest

import select_students
from conftest import C_Functions

LEAST, MOST = -2**31, 2**31 - 1
EDGES = np.array([LEAST, LEAST + 1, -1, 0, 1, MOST - 1, MOST], dtype=np.int64)

# The same values as a caller might hold them; only the first is read in place.
FORMS: Dict[str, Callable[[np.ndarray], Any]] = {
    "int32 array": lambda values: values,
    "list": lambda values: values.tolist(),
    "int64 array": lambda values: values.astype(np.int64),
    "strided int32 array": lambda values: np.repeat(values, 2)[::2],
    "big-endian int32 array": lambda values: values.astype(">i4"),
    "array.array": lambda values: array.array("i", values.tolist()),
    "memoryview": lambda values: memoryview(values),
    "memoryview of format @i": lambda values: memoryview(values.tobytes()).cast("@i"),
    "ctypes array (format <i or >i)": lambda values: (ctypes.c_int32 * len(values))(*values.tolist()),
}


def wide_values(rng: np.random.Generator, n: int, low: int) -> np.ndarray:
    values = rng.integers(low, MOST, n, endpoint=True)
    picks = rng.random(n)
    values[picks < 0.2] = rng.choice(EDGES[EDGES >= low], int((picks < 0.2).sum()))
    # Repeats, so that equal values meet.
    if n > 1:
        values[picks > 0.8] = rng.choice(values, int((picks > 0.8).sum()))
    return values.astype(np.int32)


@pytest.mark.parametrize("form", FORMS)
def test_as_the_c_functions_over_32_bits(c_functions: C_Functions, form: str) -> None:
    rng = np.random.default_rng(list(FORMS).index(form))
    convert = FORMS[form]
    for _ in range(400):
        n = int(rng.integers(0, 3000 if rng.random() < 0.05 else 40))
        times = wide_values(rng, n, LEAST)
        costs = wide_values(rng, n, 0)
        if rng.random() < 0.5:
            costs //= int(rng.choice([1, 2**8, 2**24]))
        gap = int(rng.choice([int(rng.integers(LEAST, MOST, endpoint=True)), *EDGES]))
        budget = int(rng.choice([int(rng.integers(0, MOST, endpoint=True)), 0, MOST, 1000]))
        answer = c_functions.largest(times, costs, gap, budget)
        assert answer >= 0
        assert select_students.largest(convert(times), convert(costs), gap, budget) == answer
        c_answer, c_chosen = c_functions.choose(times, costs, gap, budget)
        chosen = select_students.choose(convert(times), convert(costs), gap, budget)
        assert c_answer == answer
        assert chosen.tolist() == c_chosen.tolist()


@pytest.mark.parametrize("dtype", ["i1", "u1", "i2", "u2", "<i4", ">i4", "u4", "<i8", ">i8", "u8",
                                   "?"])
def test_every_integer_type_up_to_32_bits(dtype: str) -> None:
    kind = np.dtype(dtype)
    low = max(np.iinfo(kind).min if kind.kind != "b" else 0, LEAST)
    high = min(np.iinfo(kind).max if kind.kind != "b" else 1, MOST)
    times = np.array([low, high, low, high], dtype=kind)
    costs = np.array([max(low, 0), high, 0, high], dtype=kind)
    for gap in (-1, 0):
        assert select_students.largest(times, costs, gap, MOST) == select_students.largest(
            times.astype(np.int32), costs.astype(np.int32), gap, MOST)
    if kind.kind != "b" and kind.itemsize >= 4:
        beyond = [v for v in (LEAST - 1, MOST + 1) if np.iinfo(kind).min <= v <= np.iinfo(kind).max]
        for value in beyond:
            with pytest.raises(OverflowError, match=re.escape(f"times[1] = {value} does not fit")):
                select_students.largest(np.array([0, value], dtype=kind), [0, 0], 0, 0)


def test_arguments_are_let_go() -> None:
    """Every reference and buffer that a call takes is returned, also when it
    fails."""
    times = np.array([540, 545, 560], dtype=np.int32)
    costs = np.array([2, 1, 3], dtype=np.int32)
    refused = np.array([2, -1, 3], dtype=np.int32)
    as_list = times.tolist()
    before = [sys.getrefcount(a) for a in (times, costs, refused, as_list)]
    for _ in range(3):
        select_students.largest(times, costs, 10, 5)
        select_students.choose(as_list, costs, 10, 5)
        select_students.minutes_of(times)
        with pytest.raises(ValueError):
            select_students.choose(times, refused, 10, 5)
    assert [sys.getrefcount(a) for a in (times, costs, refused, as_list)] == before
    times.resize(4, refcheck=True)  # no buffer of it is held
