# Types of the extension module select_students, for type checkers.
from collections.abc import Sequence
from typing import Any, Final, SupportsIndex, Union, overload

import numpy as np
import numpy.typing as npt

__version__: Final[str]

# Integers one per student: NumPy arrays of any integer type, and any
# sequence of ints (lists, tuples, array.array, bytes, memoryview).
_Integers = Union[npt.NDArray[np.integer[Any]], Sequence[SupportsIndex]]

def largest(times: _Integers, costs: _Integers, gap: SupportsIndex, budget: SupportsIndex) -> int: ...
def choose(
    times: _Integers, costs: _Integers, gap: SupportsIndex, budget: SupportsIndex
) -> npt.NDArray[np.int64]: ...
@overload
def minutes_of(hhmm: int) -> int: ...
@overload
def minutes_of(hhmm: Union[npt.NDArray[np.integer[Any]], Sequence[SupportsIndex]]) -> npt.NDArray[np.int32]: ...
@overload
def is_illegal_time(hhmm: int) -> bool: ...
@overload
def is_illegal_time(hhmm: Union[npt.NDArray[np.integer[Any]], Sequence[SupportsIndex]]) -> npt.NDArray[np.bool_]: ...
