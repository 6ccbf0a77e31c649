#!/usr/bin/env python3
"""select_students.run against the select-students program on the same
files: first that its bytes are the program's (plain, with --chosen and
--first-case, from bytes and from a path, returned and written to a file),
then the median times of interleaved rounds at -j 1 and at the default, and
the peak resident memory of each (/usr/bin/time's maximum resident set
size), beside that of an interpreter that has only imported the package.

    cmake -S . -B build-pybench -DCMAKE_BUILD_TYPE=Release -DSELECT_STUDENTS_PYTHON=ON \\
      -DPython3_EXECUTABLE=/usr/bin/python3 && cmake --build build-pybench --parallel 4
    /usr/bin/python3 bench/python_stream.py build-pybench [ROUNDS] FILE...

The program's time is that of the whole process, as a shell runs it (its
output to /dev/null); run's is that of the call alone, with the bytes read
beforehand where it is given bytes, and a file's output going to /dev/null.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-pybench")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 11
FILES = [f for f in sys.argv[2:] if not f.isdigit()]
PROGRAM = os.path.join(BUILD, "select-students")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(BUILD, "python"))

import select_students  # noqa: E402

JOBS = {"-j 1": 1, "default": None}
VARIANTS = [("bytes", "returned"), ("bytes", "file"), ("path", "returned"), ("path", "file")]


def program_command(path, jobs, *flags):
    return [PROGRAM, *([] if jobs is None else [f"-j{jobs}"]), *flags, path]


def call_run(path, data, source, output, jobs, **options):
    given = data if source == "bytes" else path
    if output == "returned":
        return select_students.run(given, jobs=jobs, **options)
    with open(os.devnull, "wb") as null:
        return select_students.run(given, null, jobs=jobs, **options)


def check(path, data):
    """run's bytes are the program's, with and without the options."""
    for flags, options in [((), {}), (("--chosen", "--first-case=1000001"),
                                      {"chosen": True, "first_case": 1000001})]:
        expected = subprocess.run(program_command(path, None, *flags), capture_output=True,
                                  check=True).stdout
        for source in ("bytes", "path"):
            given = data if source == "bytes" else path
            assert select_students.run(given, **options) == expected, (path, flags, source)
            with tempfile.TemporaryFile() as into:
                assert select_students.run(given, into, jobs=1, **options) is None
                into.seek(0)
                assert into.read() == expected, (path, flags, source, "file")


def timed(call):
    begun = time.perf_counter()
    call()
    return time.perf_counter() - begun


def program_time(path, jobs):
    with open(os.devnull, "wb") as null:
        return timed(lambda: subprocess.run(program_command(path, jobs), stdout=null, check=True))


PEAK = """
import sys
sys.path.insert(0, sys.argv[1])
import select_students
path, source, output, jobs = sys.argv[2:]
jobs = None if jobs == "default" else int(jobs)
given = open(path, "rb").read() if source == "bytes" else path
if source == "none":
    pass
elif output == "returned":
    select_students.run(given, jobs=jobs)
else:
    with open("/dev/null", "wb") as null:
        select_students.run(given, null, jobs=jobs)
"""


def peak_kib(command):
    run = subprocess.run(["/usr/bin/time", "-f", "%M", *command], capture_output=True, text=True,
                         check=True)
    return int(run.stderr.split()[-1])


def main():
    for path in FILES:
        with open(path, "rb") as file:
            data = file.read()
        check(path, data)
        print(f"{os.path.basename(path)} ({len(data):,} bytes): same bytes as the program")
        for label, jobs in JOBS.items():
            times = {"program": []}
            times.update({variant: [] for variant in VARIANTS})
            for _ in range(ROUNDS):
                times["program"].append(program_time(path, jobs))
                for source, output in VARIANTS:
                    times[(source, output)].append(
                        timed(lambda: call_run(path, data, source, output, jobs)))
            base = statistics.median(times["program"])
            line = [f"  {label}: program {base * 1000:.1f} ms"]
            for variant in VARIANTS:
                median = statistics.median(times[variant])
                line.append(f"run {variant[0]}->{variant[1]} {median * 1000:.1f} ms "
                            f"({median / base:.2f}x)")
            print(", ".join(line))
            program_peak = peak_kib(program_command(path, 1 if jobs == 1 else None))
            interpreter = peak_kib([sys.executable, "-c", PEAK, os.path.join(BUILD, "python"),
                                    path, "none", "none", label.split()[-1]])
            peaks = []
            for source, output in VARIANTS:
                peak = peak_kib([sys.executable, "-c", PEAK, os.path.join(BUILD, "python"), path,
                                 source, output, "default" if jobs is None else str(jobs)])
                peaks.append(f"{source}->{output} {peak / 1024:.1f}")
            print(f"  {label}: peak MiB: program {program_peak / 1024:.1f}, interpreter alone "
                  f"{interpreter / 1024:.1f}, run " + ", ".join(peaks))


if __name__ == "__main__":
    main()
