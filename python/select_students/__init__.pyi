# Types of the package select_students, for type checkers.
from collections.abc import Iterable, Sequence
from typing import Any, Final, Optional, SupportsIndex, Union, overload

import numpy as np
import numpy.typing as npt

__version__: Final[str]
__all__ = ["largest", "choose", "minutes_of", "is_illegal_time"]

# An integer: an int, a NumPy integer such as np.int64(975), or anything
# with __index__.
_Integer = SupportsIndex
# NumPy arrays of integers, of any integer type (bools too).
_Integer_Array = npt.NDArray[Union[np.integer[Any], np.bool_]]
# Integers one per student: NumPy arrays, and any iterable of integers
# (lists, tuples, ranges, array.array, memoryview, bytes, generators).
_Integers = Union[_Integer_Array, Iterable[_Integer]]
# Times written HHMM, which keep their shape: NumPy arrays of any shape, and
# sequences of integers.
_Times = Union[_Integer_Array, Sequence[_Integer]]

# jobs: the threads the solver may take; None for the program's default.
def largest(
    times: _Integers,
    costs: _Integers,
    gap: _Integer,
    budget: _Integer,
    *,
    jobs: Optional[_Integer] = 1,
) -> int: ...
def choose(
    times: _Integers,
    costs: _Integers,
    gap: _Integer,
    budget: _Integer,
    *,
    jobs: Optional[_Integer] = 1,
) -> npt.NDArray[np.int64]: ...

# An array, even of no dimension, gives an array. NumPy's arrays have
# __index__ too, which the next overload takes: checkers read overloads in
# order, as the module tells an array from an integer first.
@overload
def minutes_of(hhmm: _Times) -> npt.NDArray[np.int32]: ...  # type: ignore[misc]
@overload
def minutes_of(hhmm: _Integer) -> int: ...
@overload
def is_illegal_time(hhmm: _Times) -> npt.NDArray[np.bool_]: ...  # type: ignore[misc]
@overload
def is_illegal_time(hhmm: _Integer) -> bool: ...
