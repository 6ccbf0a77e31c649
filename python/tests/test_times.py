"""minutes_of and is_illegal_time: the program's HHMM rules, over ints and
over arrays of any shape, which keep their shape."""

import re

import numpy as np
import pytest

import select_students

LEAST, MOST = -2**31, 2**31 - 1


def minutes_as_read(hhmm: int) -> int:
    """HHMM / 100 * 60 + HHMM % 100, both parts truncated toward zero."""
    hours = abs(hhmm) // 100 * (1 if hhmm >= 0 else -1)
    return hours * 60 + (hhmm - hours * 100)


def illegal_as_read(hhmm: int) -> bool:
    hours = abs(hhmm) // 100 * (1 if hhmm >= 0 else -1)
    return hhmm - hours * 100 > 59


TABLE = [
    # hhmm, minutes, illegal
    (0, 0, False), (900, 540, False), (959, 599, False), (975, 615, True), (2400, 1440, False),
    (-30, -30, False), (-975, -615, False), (60, 60, True), (99, 99, True), (100, 60, False),
    (MOST, 1288490207, False), (2147483599, 1288490199, True), (LEAST, -1288490208, False),
]


@pytest.mark.parametrize("hhmm, minutes, illegal", TABLE)
def test_table(hhmm: int, minutes: int, illegal: bool) -> None:
    assert minutes_as_read(hhmm) == minutes and illegal_as_read(hhmm) == illegal
    assert select_students.minutes_of(hhmm) == minutes
    assert type(select_students.minutes_of(hhmm)) is int
    assert select_students.is_illegal_time(hhmm) is illegal
    assert select_students.minutes_of(np.int64(hhmm)) == minutes


def test_arrays_over_32_bits_keep_their_shape() -> None:
    rng = np.random.default_rng(3)
    hhmm = rng.integers(LEAST, MOST, (50, 40), endpoint=True).astype(np.int32)
    hhmm[0, :len(TABLE)] = [t for t, _, _ in TABLE]
    minutes = select_students.minutes_of(hhmm)
    illegal = select_students.is_illegal_time(hhmm)
    assert minutes.shape == illegal.shape == hhmm.shape
    assert minutes.dtype == np.int32 and illegal.dtype == np.bool_
    assert minutes.tolist() == [[minutes_as_read(t) for t in row] for row in hhmm.tolist()]
    assert illegal.tolist() == [[illegal_as_read(t) for t in row] for row in hhmm.tolist()]
    # Other layouts and types of the same values.
    for other in (hhmm[::2, ::3], hhmm.T, hhmm.astype(np.int64), hhmm.astype(">i4"),
                  (hhmm % 100).astype(np.int8), hhmm.tolist()):
        expected = np.asarray(other).astype(np.int32)
        assert (select_students.minutes_of(other) == select_students.minutes_of(expected)).all()
    assert select_students.minutes_of(np.array(975)).shape == ()
    assert select_students.minutes_of(np.zeros((0, 3), dtype=np.int16)).shape == (0, 3)


@pytest.mark.parametrize("hhmm, error, message", [
    (np.array([[900, 0], [2**31, 1]]), OverflowError, "hhmm[1, 0] = 2147483648 does not fit in 32 bits"),
    (np.array(-2**40), OverflowError, f"hhmm[()] = {-2**40} does not fit in 32 bits"),
    (np.array([[0], [1], [2**31]]), OverflowError, "hhmm[2, 0] = 2147483648 does not fit in 32 bits"),
    (np.array([[0, 1], [2**31, 3]]).T, OverflowError, "hhmm[0, 1] = 2147483648 does not fit in 32 bits"),
    (2**31, OverflowError, "hhmm = 2147483648 does not fit in 32 bits"),
    ([900, 2**70], OverflowError, f"hhmm[1] = {2**70} does not fit in 32 bits"),
    (np.array([[9.0]]), TypeError, "hhmm must hold integers, not items of format 'd'"),
    (9.5, TypeError, "hhmm must hold integers, not items of format 'd'"),
    ("0900", TypeError, "hhmm must be integers in a sequence or a buffer, not 'str'"),
])
def test_refused(hhmm: object, error: type, message: str) -> None:
    for function in (select_students.minutes_of, select_students.is_illegal_time):
        with pytest.raises(error, match="^" + re.escape(message)):
            function(hhmm)
