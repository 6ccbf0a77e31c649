"""Every function of select_students, with its types: mypy --strict checks
this file against the module's stub, and the tests run it.

    python3 python/examples/typed_example.py  # 2 [1 2] 615 True [ 540  615 1440] [False  True False]
"""

import gzip
import io
import os
from pathlib import Path

import numpy as np
import numpy.typing as npt

import select_students


def main() -> None:
    hhmm: npt.NDArray[np.int32] = np.array([900, 975, 2400], dtype=np.int32)
    minutes: npt.NDArray[np.int32] = select_students.minutes_of(hhmm)
    illegal: npt.NDArray[np.bool_] = select_students.is_illegal_time(hhmm)
    times = select_students.minutes_of([900, 905, 920])
    costs = np.array([2, 1, 3], dtype=np.int32)
    answer: int = select_students.largest(times, costs, 10, 5)
    chosen: npt.NDArray[np.int64] = select_students.choose(times, [2, 1, 3], gap=10, budget=5)
    # On every usable CPU (None) or on up to four threads: the same answers.
    assert select_students.largest(times, costs, 10, 5, jobs=None) == answer
    assert select_students.choose(times, costs, 10, 5, jobs=4).tolist() == chosen.tolist()
    # NumPy's integers are integers, and any iterable gives a case.
    one_time: int = select_students.minutes_of(np.int64(975))
    warned: bool = select_students.is_illegal_time(975)
    assert select_students.largest(iter(times.tolist()), range(3), np.int64(10), np.uint8(5)) == 2
    version: str = select_students.__version__
    try:
        select_students.largest(times, costs, 10, "5")  # type: ignore[arg-type]
    except TypeError:
        pass
    else:
        raise AssertionError("a budget of str was taken")
    try:
        select_students.largest(times, costs, 10, 5, jobs="4")  # type: ignore[arg-type]
    except TypeError:
        pass
    else:
        raise AssertionError("a job count of str was taken")
    try:
        select_students.minutes_of(9.5)  # type: ignore[call-overload]
    except TypeError:
        pass
    else:
        raise AssertionError("a time of float was taken")
    assert version
    streams()
    print(answer, chosen, one_time, warned, minutes, illegal)


def streams() -> None:
    """run and read_cases over each kind of source, and their errors."""
    data = b"3 10 5 0900 2 0905 1 0920 3 1 0 1 0975 1 0"
    output: bytes = select_students.run(data, jobs=1, chosen=True, first_case=7)
    assert output == b"Case 7: 2\nChosen 7: 2 3\nIllegal time975\nCase 8: 1\nChosen 8: 1\n"
    example = Path(__file__).resolve().parents[2] / "examples" / "input.txt"
    into = io.BytesIO()
    written: None = select_students.run(os.fspath(example), into, jobs=None)
    assert select_students.run([example]) == into.getvalue() != b""
    assert select_students.run(gzip.GzipFile(fileobj=io.BytesIO(gzip.compress(data)))) != b""
    cases: select_students.Cases = select_students.read_cases(bytearray(data))
    first: select_students.Case = next(cases)
    times: npt.NDArray[np.int32] = first.times
    answer: int = select_students.largest(times, first.costs, first.gap, first.budget)
    assert (first.number, answer, [case.number for case in cases]) == (1, 2, [2])
    try:
        select_students.run(b"1 0 5 0900 -1")
    except select_students.InputError as error:
        assert str(error) == "line 1: cost -1 is negative" and error.output == b""
    else:
        raise AssertionError("a negative cost was taken")
    try:
        select_students.run(io.StringIO("0"))  # type: ignore[arg-type]
    except TypeError:
        pass
    else:
        raise AssertionError("a text file was taken")
    assert written is None


if __name__ == "__main__":
    main()
