"""examples/distributed.py on a local Dask cluster writes what one run of the
program over the same files writes: the answers numbered on from file to
file, and at a bad file the output before its error, the error line and the
status. Skipped where the distributed module cannot be imported."""

import logging
import os
import pty
import signal
import subprocess
import sys
import threading
from pathlib import Path
from typing import Any, Iterator, List, Sequence, Tuple

import numpy as np
import pytest

from students import random_case

SCRIPT = Path(__file__).resolve().parents[2] / "examples" / "distributed.py"
LAST_CASE = 2**63 - 1


def cases_text(seed: int, count: int) -> bytes:
    """count random whole cases, with their warnings, and no final count."""
    rng = np.random.default_rng(seed)
    lines = []
    for _ in range(count):
        case = random_case(rng, longest=5000)
        lines.append(f"{len(case.hhmm)} {case.gap} {case.budget}")
        lines.extend(f"{t:04d} {c}" for t, c in zip(case.hhmm.tolist(), case.costs.tolist()))
    return ("\n".join(lines) + "\n").encode()


@pytest.fixture(scope="module")
def distributed() -> Any:
    return pytest.importorskip("distributed", reason="distributed cannot be imported")


@pytest.fixture(scope="module")
def scheduler(distributed: Any) -> Iterator[str]:
    """A running cluster's address, for the script's --scheduler."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                  dashboard_address="127.0.0.1:0",
                                  silence_logs=logging.ERROR) as cluster:
        yield cluster.scheduler_address


@pytest.fixture(scope="module")
def files(tmp_path_factory: pytest.TempPathFactory) -> List[Path]:
    """Files of whole cases: one long, one empty, one of whitespace and no
    final line break, one with a byte-order mark."""
    folder = tmp_path_factory.mktemp("cases")
    contents = [cases_text(1, 40), cases_text(2, 1), b"", cases_text(3, 25),
                b" \n\t", cases_text(4, 60).rstrip(b"\n"), b"\xef\xbb\xbf" + cases_text(5, 7)]
    paths = []
    for number, content in enumerate(contents, start=1):
        path = folder / f"part{number}.txt"
        path.write_bytes(content)
        paths.append(path)
    return paths


def run(arguments: Sequence[Any], **options: Any) -> "subprocess.CompletedProcess[bytes]":
    return subprocess.run([str(argument) for argument in arguments], capture_output=True,
                          timeout=300, **options)


def outcome(finished: "subprocess.CompletedProcess[bytes]") -> Tuple[bytes, bytes, int]:
    return finished.stdout, finished.stderr, finished.returncode


def test_local_cluster_answers_as_one_run_over_the_files_joined(
        program: str, distributed: Any, files: List[Path], tmp_path: Path) -> None:
    joined = tmp_path / "joined.txt"
    # The byte-order mark starts a file only; the last file ends no line.
    joined.write_bytes(b"\n".join(path.read_bytes() for path in files[:-1]))
    one_run = run([program, "--chosen", joined])
    assert one_run.returncode == 0 and b"Illegal time" in one_run.stdout
    assert one_run.stdout.count(b"\nCase ") > 100
    got = run([sys.executable, SCRIPT, "--chosen"] + files[:-1])
    assert outcome(got) == (one_run.stdout, b"", 0)


BAD_TOKEN = b"2 10 5\n0900 2\n0975 1\n1 0 1\n09x1 1\n"
ENDS_INSIDE = b"1 0 1 0961 1\n3 10 5\n0900 2\n"
NEGATIVE_COST = b"1 0 1\n0960 1\n1 0 1\n0900 -3\n"


@pytest.mark.parametrize("bad", [False, True], ids=["answered", "stopped at a bad file"])
def test_progress_bar_on_a_terminal_and_the_answers_alone_on_the_output(
        program: str, scheduler: str, files: List[Path], tmp_path: Path, bad: bool) -> None:
    listed = list(files)
    if bad:
        (tmp_path / "bad.txt").write_bytes(BAD_TOKEN)
        listed.insert(2, tmp_path / "bad.txt")
    terminal, terminal_end = pty.openpty()
    drawn: List[bytes] = []

    def read_terminal() -> None:
        while True:
            try:
                chunk = os.read(terminal, 65536)
            except OSError:  # its other end is closed
                return
            if not chunk:
                return
            drawn.append(chunk)

    reader = threading.Thread(target=read_terminal)
    try:
        # Stopped, on the script's own cluster, whose scheduler shares its
        # standard error.
        cluster = [] if bad else ["--scheduler", scheduler]
        with subprocess.Popen([sys.executable, str(SCRIPT)] + cluster
                              + [str(path) for path in listed], stdout=subprocess.PIPE,
                              stderr=terminal_end) as distributed:
            os.close(terminal_end)
            reader.start()
            answers = distributed.communicate(timeout=300)[0]
        reader.join()
    finally:
        os.close(terminal)
    expected = run([program] + listed[:3 if bad else None])
    assert (answers, distributed.returncode) == (expected.stdout, expected.returncode)
    # The bar, wiped, and then the error line alone.
    bar, wiped, after = b"".join(drawn).rpartition(b"\33[2K\r")
    assert b"% Completed" in bar and wiped
    assert after == expected.stderr.replace(b"\n", b"\r\n")


# (what, the file that stops the run, where it goes in the list, options):
# bytes for its contents, "missing" or "folder"; or a copy of the first
# file, inside which the case numbers run out ("numbers") or right before
# whose first case they do ("numbers end"). The first runs on the script's
# own local cluster, the others on a running one.
ERRORS = [
    ("a refused token", BAD_TOKEN, 3, []),
    ("the input ending inside a case", ENDS_INSIDE, 4, ["--chosen"]),
    ("a negative cost, first", NEGATIVE_COST, 0, []),
    ("a missing file", "missing", 2, ["--chosen"]),
    ("a folder", "folder", 5, []),
    ("case numbers running out inside a file", "numbers", 6, []),
    ("case numbers running out where a file starts", "numbers end", 7, ["--chosen"]),
]


@pytest.mark.parametrize("what, bad, where, options", ERRORS, ids=[error[0] for error in ERRORS])
def test_a_bad_file_stops_the_run_where_the_program_stops(
        program: str, scheduler: str, files: List[Path], tmp_path: Path, what: str, bad: Any,
        where: int, options: List[Any]) -> None:
    listed = list(files)
    if isinstance(bad, bytes):
        (tmp_path / "bad.txt").write_bytes(bad)
        listed.insert(where, tmp_path / "bad.txt")
    elif bad == "missing":
        listed.insert(where, tmp_path / "missing.txt")
    elif bad == "folder":
        listed.insert(where, tmp_path)
    else:
        listed.insert(where, files[0])
        # The files before it take the numbers up to the last, or all but 20.
        answered = run([program] + listed[:where]).stdout.count(b"Case ")
        left = 20 if bad == "numbers" else 0
        options = options + ["--first-case", LAST_CASE - answered - left + 1]
    # Named from a common folder, as a user names them, and run from there.
    folder = Path(os.path.commonpath([files[0], tmp_path]))
    named = [os.path.relpath(path, folder) for path in listed]
    # The files after it are not read: nor is a case that the bad file
    # leaves open continued in them, as the program would continue it.
    expected = run([program] + options + named[:where + 1], cwd=folder)
    assert expected.returncode in (1, 2) and expected.stderr.startswith(b"select-students: ")
    if bad in ("numbers", "numbers end"):
        assert b"case numbers end" in expected.stderr
    cluster = [] if what == ERRORS[0][0] else ["--scheduler", scheduler]
    got = run([sys.executable, SCRIPT] + cluster + options + named, cwd=folder)
    assert outcome(got) == outcome(expected)


def test_a_final_count_ends_its_file_and_the_next_goes_on(
        program: str, scheduler: str, files: List[Path], tmp_path: Path) -> None:
    ended = tmp_path / "ended.txt"
    ended.write_bytes(files[0].read_bytes() + b"0\nnot read\n")
    listed = [files[1], ended, files[3]]
    expected = run([program, "--first-case=9", files[1], files[0], files[3]])
    got = run([sys.executable, SCRIPT, "--scheduler", scheduler, "--first-case=9"] + listed)
    assert outcome(got) == (expected.stdout, b"", 0)


def test_a_closed_output_pipe_ends_it_by_its_signal(scheduler: str, files: List[Path]) -> None:
    # Far more output than a pipe holds.
    with subprocess.Popen([sys.executable, str(SCRIPT), "--scheduler", scheduler, "--chosen"]
                          + [str(path) for path in files * 20], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as distributed:
        assert distributed.stdout is not None
        assert distributed.stdout.read(100).startswith(b"Case 1: ")
        distributed.stdout.close()
        errors = distributed.communicate(timeout=300)[1]
    assert (distributed.returncode, errors) == (-signal.SIGPIPE, b"")


@pytest.mark.parametrize("options", [["--first-case=0"], ["--first-case", str(2**63)],
                                     ["--jobs=0"], ["--scheduler"], []])
def test_a_wrong_command_line_is_status_3(options: List[str]) -> None:
    got = run([sys.executable, SCRIPT] + options + ([] if options == [] else ["x.txt"]))
    assert (got.stdout, got.returncode) == (b"", 3)
    assert got.stderr.startswith(b"usage: ")
