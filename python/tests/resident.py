"""How far one solve grows the resident memory, for the tests and the
benchmark alike. Each measure is meant for a fresh interpreter run with
ALLOCATOR in its environment, whose allocator then maps every large block
afresh and returns it when freed, so that no call finds pages that were
resident before it."""

from typing import Callable, Dict

import numpy as np

import select_students
from conftest import C_Functions

ALLOCATOR = {"MALLOC_MMAP_THRESHOLD_": "131072", "MALLOC_TRIM_THRESHOLD_": "0"}


def status(field: str) -> int:
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field)) << 10


def growth(which: str, c_functions_path: str, times: np.ndarray, costs: np.ndarray, gap: int,
           budget: int) -> int:
    """The growth of "C largest", "C choose", "module largest" or "module
    choose" on these arrays; C choose writes into an array made before."""
    c = C_Functions(c_functions_path)
    chosen = np.empty(len(times), dtype=np.uintp)
    calls: Dict[str, Callable[[], object]] = {
        "C largest": lambda: c.largest(times, costs, gap, budget),
        "C choose": lambda: c._choose(times, costs, len(times), gap, budget, chosen),
        "module largest": lambda: select_students.largest(times, costs, gap, budget),
        "module choose": lambda: select_students.choose(times, costs, gap, budget),
    }
    select_students.largest(times[:100], costs[:100], gap, 50)
    # The peak is reset just before the call.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status("VmRSS:")
    calls[which]()
    return status("VmHWM:") - before
