"""The module answers and chooses as the select-students program does, and
warns of the same times."""

import subprocess
from typing import Dict, List, Tuple

import numpy as np
import pytest

import select_students
from students import Case, random_case


def program_output(program: str, cases: List[Case]) -> Dict[int, Tuple[List[int], int, List[int]]]:
    """Case number -> (times warned of, answer, chosen positions from 1)."""
    lines = []
    for case in cases:
        lines.append(f"{len(case.hhmm)} {case.gap} {case.budget}")
        lines.extend(f"{t} {c}" for t, c in zip(case.hhmm.tolist(), case.costs.tolist()))
    lines.append("0\n")
    run = subprocess.run([program, "--chosen"], input="\n".join(lines), capture_output=True,
                         text=True, check=True)
    found: Dict[int, Tuple[List[int], int, List[int]]] = {}
    warned: List[int] = []
    answer = 0
    for line in run.stdout.splitlines():
        if line.startswith("Illegal time"):
            warned.append(int(line[len("Illegal time"):]))
        elif line.startswith("Case "):
            answer = int(line.split(": ")[1])
        else:
            number, _, positions = line[len("Chosen "):].partition(":")
            found[int(number)] = (warned, answer, [int(p) for p in positions.split()])
            warned = []
    assert len(found) == len(cases)
    return found


def test_answers_selections_and_warnings_are_the_programs(program: str) -> None:
    rng = np.random.default_rng(20261231)
    cases = [random_case(rng, longest=20000) for _ in range(3000)]
    expected = program_output(program, cases)
    for number, case in enumerate(cases, start=1):
        warned, answer, positions = expected[number]
        times = select_students.minutes_of(case.hhmm)
        # Half of them through the conversion, half read in place.
        costs = case.costs.tolist() if number % 2 else case.costs
        assert select_students.largest(times, costs, case.gap, case.budget) == answer, number
        chosen = select_students.choose(times, costs, case.gap, case.budget)
        assert chosen.dtype == np.int64
        assert (chosen + 1).tolist() == positions, number
        illegal = select_students.is_illegal_time(case.hhmm)
        assert case.hhmm[illegal].tolist() == warned, number


@pytest.mark.parametrize("gap, budget", [(10, 5), (-1, 0), (-2**31, 2**31 - 1)])
def test_no_students(gap: int, budget: int) -> None:
    empty = np.zeros(0, dtype=np.int32)
    for times, costs in [(empty, empty), ([], []), ((), np.zeros(0, dtype=np.int64))]:
        assert select_students.largest(times, costs, gap, budget) == 0
        chosen = select_students.choose(times, costs, gap, budget)
        assert chosen.dtype == np.int64 and chosen.shape == (0,)
