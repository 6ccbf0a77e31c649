# Types of the package select_students, for type checkers.
import os
from collections.abc import Iterable, Iterator, Sequence
from typing import Any, Final, List, Optional, Protocol, SupportsIndex, Tuple, Union, overload

import numpy as np
import numpy.typing as npt
from _typeshed import ReadableBuffer, StrOrBytesPath, SupportsRead, SupportsWrite

__version__: Final[str]
__all__ = ["largest", "choose", "minutes_of", "is_illegal_time", "run", "read_cases",
           "InputError", "Case"]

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

# A stream's source: bytes-like data, a path, a list or tuple of paths, or a
# binary file object (readinto, or else read).
class _Reads_Into(Protocol):
    def readinto(self, buffer: memoryview, /) -> Optional[int]: ...

_Source = Union[
    ReadableBuffer,
    str,
    "os.PathLike[str]",
    "os.PathLike[bytes]",
    List[StrOrBytesPath],
    Tuple[StrOrBytesPath, ...],
    _Reads_Into,
    SupportsRead[bytes],
]

class InputError(ValueError):
    # The bytes that run wrote before the error, where it returns them.
    output: Optional[bytes]
    def __init__(self, message: str, output: Optional[bytes] = None) -> None: ...

class Case:
    number: int
    times: npt.NDArray[np.int32]
    costs: npt.NDArray[np.int32]
    gap: int
    budget: int
    def __init__(self, number: int, times: npt.NDArray[np.int32], costs: npt.NDArray[np.int32],
                 gap: int, budget: int) -> None: ...

# The bytes, where no output is given; None where they are written to it.
@overload
def run(
    source: _Source,
    output: None = None,
    *,
    jobs: Optional[_Integer] = None,
    chosen: bool = False,
    first_case: _Integer = 1,
) -> bytes: ...
@overload
def run(
    source: _Source,
    output: SupportsWrite[bytes],
    *,
    jobs: Optional[_Integer] = None,
    chosen: bool = False,
    first_case: _Integer = 1,
) -> None: ...

# What read_cases gives: the cases in turn; close() ends it early.
class Cases(Iterator[Case]):
    def __next__(self) -> Case: ...
    def close(self) -> None: ...

def read_cases(source: _Source, *, first_case: _Integer = 1) -> Cases: ...
