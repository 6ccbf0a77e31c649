#!/usr/bin/env python3
"""The Python module against the library's C function on the same int32
NumPy arrays of 10,000,000 students: the time of largest (and of choose), in
interleaved rounds, and how far each grows the resident memory during the
call, and the module's time at JOBS jobs (4 unless the environment sets
JOBS) against one. The C function is called through ctypes from a shared object that
holds the static archive (libselect_students_c_functions.so, built with the
tests or the benchmarks).

    cmake -S . -B build-pybench -DSELECT_STUDENTS_PYTHON=ON -DSELECT_STUDENTS_BENCH=ON \\
      -DPython3_EXECUTABLE=/usr/bin/python3 && cmake --build build-pybench --parallel 6
    taskset -c 12 /usr/bin/python3 bench/python_module.py build-pybench [ROUNDS]

The workloads are those of bench/generate.cpp's huge and unsplit, in
minutes: times of up to 10,000,000 hours, costs up to 10^6, a budget of
10^9, and a gap of 5 (which splits the list) or 5,000 (which does not).
"""

import os
import statistics
import subprocess
import sys
import time

import numpy as np

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-pybench")
# A child that measures one call's growth is given --growth CALL GAP.
GROWTH = sys.argv[2:] if len(sys.argv) > 2 and sys.argv[2] == "--growth" else None
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 and not GROWTH else 11
# No __pycache__ in the source tree, which the source archive would take.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(BUILD, "python"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python",
                                "tests"))
from conftest import C_Functions  # noqa: E402
import resident  # noqa: E402

import select_students  # noqa: E402

C_PATH = os.path.join(BUILD, "python", "libselect_students_c_functions.so")
N = 10_000_000
BUDGET = 1_000_000_000
MiB = 1 << 20
JOBS = int(os.environ.get("JOBS", "4"))


def workload(seed):
    rng = np.random.default_rng(seed)
    hhmm = rng.integers(0, 10_000_000, N, dtype=np.int32) * 100
    hhmm += rng.integers(0, 60, N, dtype=np.int32)
    times = select_students.minutes_of(hhmm)
    costs = rng.integers(0, 1_000_001, N, dtype=np.int32)
    return times, costs


def timed(call):
    begun = time.perf_counter()
    answer = call()
    return time.perf_counter() - begun, answer


def timing(c, gap, times, costs):
    calls = {
        "C largest": lambda: c.largest(times, costs, gap, BUDGET),
        "module largest": lambda: select_students.largest(times, costs, gap, BUDGET),
        "C choose": lambda: c.choose(times, costs, gap, BUDGET)[1],
        "module choose": lambda: select_students.choose(times, costs, gap, BUDGET),
        "jobs largest": lambda: select_students.largest(times, costs, gap, BUDGET, jobs=JOBS),
        "jobs choose": lambda: select_students.choose(times, costs, gap, BUDGET, jobs=JOBS),
    }
    answers = {name: call() for name, call in calls.items()}
    assert answers["C largest"] == answers["module largest"] == len(answers["C choose"])
    assert (answers["C choose"] == answers["module choose"]).all()
    assert answers["jobs largest"] == answers["module largest"]
    assert (answers["jobs choose"] == answers["module choose"]).all()
    seconds = {name: [] for name in calls}
    for r in range(ROUNDS):
        names = list(calls) if r % 2 == 0 else list(reversed(calls))
        for name in names:
            seconds[name].append(timed(calls[name])[0])
    return answers["C largest"], {name: statistics.median(s) for name, s in seconds.items()}, \
        seconds


def growth(which, gap):
    # A fresh interpreter each (resident.py says why).
    run = subprocess.run([sys.executable, __file__, BUILD, "--growth", which, str(gap)],
                         env={**os.environ, **resident.ALLOCATOR}, capture_output=True, text=True,
                         check=True)
    return int(run.stdout)


def main():
    if GROWTH:
        times, costs = workload(1)
        print(resident.growth(GROWTH[1], C_PATH, times, costs, int(GROWTH[2]), BUDGET))
        return
    c = C_Functions(C_PATH)
    times, costs = workload(1)
    print(f"{N:,} students in int32 arrays; {ROUNDS} interleaved rounds, medians; "
          f"CPUs {sorted(os.sched_getaffinity(0))}")
    for gap, shape in ((5, "huge (gap 5)"), (5000, "unsplit (gap 5000)")):
        answer, median, seconds = timing(c, gap, times, costs)
        print(f"\n{shape}: answer {answer}")
        for kind in ("largest", "choose"):
            c_time, module_time = median["C " + kind], median["module " + kind]
            spread = {who: f"{min(seconds[who + ' ' + kind]):.3f}-{max(seconds[who + ' ' + kind]):.3f}"
                      for who in ("C", "module")}
            c_growth, module_growth = growth("C " + kind, gap), growth("module " + kind, gap)
            print(f"  {kind:8} C {c_time:.4f} s ({spread['C']}), module {module_time:.4f} s "
                  f"({spread['module']}), ratio {module_time / c_time:.3f}; resident growth "
                  f"C {c_growth / MiB:.1f} MiB, module {module_growth / MiB:.1f} MiB "
                  f"({(module_growth - c_growth) / MiB:+.1f} MiB)")
            jobs_time = median["jobs " + kind]
            print(f"  {'':8} module at {JOBS} jobs {jobs_time:.4f} s, "
                  f"{jobs_time / module_time:.3f} of one job's")


if __name__ == "__main__":
    main()
