"""What the module's tests compare it with: the select-students program and
the library's C functions called through ctypes, whose paths ctest gives in
SELECT_STUDENTS_PROGRAM and SELECT_STUDENTS_C_FUNCTIONS."""

import ctypes
import os
from typing import Tuple

import numpy as np
import numpy.typing as npt
import pytest


def _path(variable: str) -> str:
    path = os.environ.get(variable, "")
    if not os.path.exists(path):
        pytest.fail(f"{variable} names no file ({path!r}): run these tests through ctest")
    return path


class C_Functions:
    """select_students_largest and select_students_choose on int32 arrays."""

    def __init__(self, path: str) -> None:
        library = ctypes.CDLL(path)
        array = np.ctypeslib.ndpointer(np.int32, flags="C_CONTIGUOUS")
        self._largest = library.select_students_largest
        self._largest.restype = ctypes.c_int64
        self._largest.argtypes = [array, array, ctypes.c_size_t, ctypes.c_int32, ctypes.c_int32]
        self._choose = library.select_students_choose
        self._choose.restype = ctypes.c_int64
        self._choose.argtypes = self._largest.argtypes + [
            np.ctypeslib.ndpointer(np.uintp, flags="C_CONTIGUOUS")
        ]

    def largest(self, times: npt.NDArray[np.int32], costs: npt.NDArray[np.int32], gap: int,
                budget: int) -> int:
        assert len(times) == len(costs)
        return int(self._largest(times, costs, len(times), gap, budget))

    def choose(self, times: npt.NDArray[np.int32], costs: npt.NDArray[np.int32], gap: int,
               budget: int) -> Tuple[int, npt.NDArray[np.int64]]:
        assert len(times) == len(costs)
        chosen = np.empty(len(times), dtype=np.uintp)
        answer = int(self._choose(times, costs, len(times), gap, budget, chosen))
        return answer, chosen[:max(answer, 0)].astype(np.int64)


@pytest.fixture(scope="session")
def program() -> str:
    return _path("SELECT_STUDENTS_PROGRAM")


@pytest.fixture(scope="session")
def c_functions_path() -> str:
    return _path("SELECT_STUDENTS_C_FUNCTIONS")


@pytest.fixture(scope="session")
def c_functions(c_functions_path: str) -> C_Functions:
    return C_Functions(c_functions_path)
