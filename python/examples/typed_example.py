"""Every function of select_students, with its types: mypy --strict checks
this file against the module's stub, and the tests run it.

    python3 python/examples/typed_example.py  # 2 [1 2] 615 True [ 540  615 1440] [False  True False]
"""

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
    print(answer, chosen, one_time, warned, minutes, illegal)


if __name__ == "__main__":
    main()
