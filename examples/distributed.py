#!/usr/bin/env python3
"""Answers files of whole cases on a Dask cluster, one file a task, and
writes what one select-students run over the files in order writes.

    examples/distributed.py part1.txt part2.txt part3.txt > answers.txt
    examples/distributed.py --scheduler tcp://10.0.0.5:8786 part*.txt > answers.txt

Each task answers one file with select_students.run, its cases numbered
from 1; as the results are joined in order, the "Case N:" and "Chosen N:"
lines and an error's case number are moved on by the cases of the files
before it. Every worker must see the files at the paths given (a shared
file system), and have the select_students module.
"""

import argparse
import contextlib
import logging
import os
import re
import signal
import sys
import tempfile
import threading
from typing import Any, BinaryIO, Generator, Iterator, List, NamedTuple, Optional, Sequence, Tuple

# This file bears the distributed package's name: its folder, which leads
# the module path when it runs as a script, would hide the package.
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:] = [entry for entry in sys.path if os.path.abspath(entry or os.curdir) != HERE]

DESCRIPTION = """\
Answers the FILEs of whole cases as `select-students FILE...` does, each
file one task on a Dask cluster, and writes each file's answers to standard
output once the files before it are written, numbered on from them. On a
file with bad input it writes what that run would have written before the
error, then the program's error line on standard error, and exits with the
program's status (1 refused input, 2 a file that cannot be read; 3 a wrong
command line); later files' answers are not written.

Each file holds whole cases and no final count: a count of 0 or less ends
that file's cases, as it ends the program's input, and the next file goes on
numbering where it stopped (the program, given the files, would stop there).
A file that ends inside a case is refused, as the program refuses it alone.

Without --scheduler the files are answered on a local cluster of two worker
processes, each answering one file at a time on every CPU it may use. A
running cluster's workers must see the FILEs at the same paths (a shared file
system) and have the select_students module. Dask's progress bar is drawn on
standard error when it is a terminal and standard output is not."""

# The program's largest case number, 2^63 - 1.
LAST_CASE = 2**63 - 1
NUMBERED_LINE = re.compile(rb"^(Case|Chosen) ([0-9]+):", re.MULTILINE)
CASE_IN_ERROR = re.compile(r"\bcase ([0-9]+)\b")


class Answered(NamedTuple):
    """One file's output, numbered from the case number it was given."""
    output: bytes
    cases: int  # the cases it answered
    status: int  # 0, or the program's status for its error
    error: str  # the error line less "select-students: ", or ""


def answer_file(path: str, name: str, chosen: bool, jobs: Optional[int], first_case: int = 1,
                ahead: Optional[str] = None) -> Tuple[bytes, int, int, str]:
    """On a worker: the file at path, named name in errors, answered alone
    (after the file ahead, where one is given), as the fields of Answered:
    a plain tuple, which any Python unpickles."""
    import select_students

    status, error = 0, ""
    try:
        output = select_students.run(path if ahead is None else [ahead, path], jobs=jobs,
                                     chosen=chosen, first_case=first_case)
    except select_students.InputError as refused:
        output, status, error = refused.output, 1, str(refused)
    except OSError as failed:
        output, status = b"", 2
        error = f"{name}: {failed.strerror}" if failed.strerror else str(failed)
    except MemoryError as exhausted:
        output, status, error = b"", 2, str(exhausted) or "not enough memory"
    if error.startswith(path + ":"):
        error = name + error[len(path):]
    cases = output.count(b"\nCase ") + output.startswith(b"Case ")
    return output, cases, status, error


def answer_file_after_last_case(path: str, name: str, chosen: bool,
                                jobs: Optional[int]) -> Tuple[bytes, int, int, str]:
    """On a worker: the file answered after case LAST_CASE, where its first
    case stops the run. A file of one case ahead of it takes the last number,
    so that the program itself finds what the file's first count does."""
    with tempfile.NamedTemporaryFile(prefix="select-students-", suffix=".txt") as ahead:
        ahead.write(b"1 0 0 0 0\n")
        ahead.flush()
        output, cases, status, error = answer_file(path, name, chosen, jobs, LAST_CASE,
                                                   ahead.name)
    ahead_output = b"Case %d: 1\n" % LAST_CASE + (b"Chosen %d: 1\n" % LAST_CASE if chosen else b"")
    if not output.startswith(ahead_output):
        raise RuntimeError(f"the case ahead of {name} was answered as {output[:80]!r}")
    return output[len(ahead_output):], cases - 1, status, error


def renumbered(answered: Answered, before: int) -> Answered:
    """A file's output numbered from 1, with its case numbers moved on by
    the before cases of the files ahead of it."""
    if before == 0:
        return answered

    def moved(line: "re.Match[bytes]") -> bytes:
        return b"%s %d:" % (line[1], int(line[2]) + before)

    return answered._replace(
        output=NUMBERED_LINE.sub(moved, answered.output),
        error=CASE_IN_ERROR.sub(lambda case: f"case {int(case[1]) + before}", answered.error))


class Usage_Error(argparse.ArgumentParser):
    """argparse's parser, exiting with the program's status for a wrong
    command line, 3, rather than 2, which here means an unreadable file."""

    def error(self, message: str) -> Any:
        self.print_usage(sys.stderr)
        self.exit(3, f"{self.prog}: error: {message}\n")


def parse_arguments(arguments: Sequence[str]) -> argparse.Namespace:
    parser = Usage_Error(description=DESCRIPTION,
                         formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="a file of whole cases, without the final count")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="the address of a running Dask scheduler, such as tcp://HOST:8786 "
                        "(default: a local cluster of two worker processes)")
    parser.add_argument("--chosen", action="store_true",
                        help="after each answer line, which students one best selection takes, "
                        "as the program's --chosen")
    parser.add_argument("--first-case", type=int, default=1, metavar="N",
                        help="numbers the cases from N, from 1 to 2^63 - 1, as the program's "
                        "--first-case (default: 1)")
    parser.add_argument("--jobs", type=int, metavar="N",
                        help="each task answers on N threads, from 1 to 1024 (default: the "
                        "program's default, every CPU its worker may use less those busy); "
                        "give it for workers that run several tasks at once")
    parsed = parser.parse_args(arguments)
    if not 1 <= parsed.first_case <= LAST_CASE:
        parser.error(f"--first-case must be from 1 to {LAST_CASE}, not {parsed.first_case}")
    if parsed.jobs is not None and not 1 <= parsed.jobs <= 1024:
        parser.error(f"--jobs must be from 1 to 1024, not {parsed.jobs}")
    return parsed


@contextlib.contextmanager
def progress_bar(futures: List[Any]) -> Iterator[None]:
    """Dask's text progress bar of these tasks on standard error, drawn from
    a thread of its own while the answers are written. It draws on
    sys.stdout, which stays standard error from here on: the answers go to
    the binary standard output saved before. It holds the futures until
    they are all done, as it finds their tasks on the scheduler only once it
    has connected."""
    from distributed.diagnostics.progressbar import TextProgressBar

    sys.stdout = sys.stderr
    drawer = threading.Thread(target=TextProgressBar, args=(list(futures),), daemon=True)
    drawer.start()
    try:
        yield
    finally:
        # It wipes its line once the tasks are done or cancelled.
        drawer.join(timeout=2)


def answered_in_order(client: Any,
                      arguments: argparse.Namespace) -> Generator[Answered, None, None]:
    """Answers the files on the client's cluster, all at once, and yields
    each file's output numbered as one run numbers it, in order."""
    names = arguments.files
    paths = [os.path.abspath(name) for name in names]
    futures: List[Any] = [
        client.submit(answer_file, path, name, arguments.chosen, arguments.jobs, pure=False)
        for path, name in zip(paths, names)
    ]
    with progress_bar(futures) if show_progress() else contextlib.nullcontext():
        before = arguments.first_case - 1
        for index, future in enumerate(futures):
            answered = Answered(*future.result())
            futures[index] = None  # and so its output is released on the worker
            if before + answered.cases + (answered.status != 0) <= LAST_CASE:
                answered = renumbered(answered, before)
            elif before < LAST_CASE:
                # The case numbers run out in this file: the program finds
                # where, as a run over the files finds it.
                answered = Answered(*client.submit(answer_file, paths[index], names[index],
                                                   arguments.chosen, arguments.jobs, before + 1,
                                                   pure=False).result())
            else:
                answered = Answered(*client.submit(answer_file_after_last_case, paths[index],
                                                   names[index], arguments.chosen,
                                                   arguments.jobs, pure=False).result())
            if answered.status != 0:
                client.cancel([future for future in futures if future is not None])
            yield answered
            before += answered.cases


def show_progress() -> bool:
    """The progress bar is drawn on a terminal, and not where the answers
    would cut through it."""
    return sys.stderr.isatty() and not sys.stdout.isatty()


def connected(cluster: contextlib.ExitStack, scheduler: Optional[str]) -> Any:
    """A client of the scheduler at the address given, or else of a local
    cluster that closes with the stack."""
    from distributed import Client, LocalCluster

    if scheduler:
        return cluster.enter_context(Client(scheduler))
    # One file at a time on each worker, so that its run takes the CPUs; no
    # dashboard, whose port may be taken.
    local = cluster.enter_context(
        LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                     silence_logs=logging.ERROR))
    return cluster.enter_context(Client(local))


def write_answers(results: Generator[Answered, None, None], answers: BinaryIO) -> Tuple[int, str]:
    """Writes each file's output as it comes, up to the first error; returns
    the exit status and the error, once the results are closed."""
    with contextlib.closing(results):
        for answered in results:
            try:
                answers.write(answered.output)
                answers.flush()
            except BrokenPipeError:
                raise
            except OSError as failed:
                return 2, f"write error: {failed.strerror}"
            if answered.status != 0:
                return answered.status, answered.error
    return 0, ""


def main(argv: Sequence[str]) -> int:
    arguments = parse_arguments(argv)
    program = os.path.basename(sys.argv[0])
    answers = sys.stdout.buffer
    try:
        with contextlib.ExitStack() as cluster:
            try:
                client = connected(cluster, arguments.scheduler)
            except OSError as failed:
                sys.stderr.write(f"{program}: no cluster: {failed}\n")
                return 2
            status, error = write_answers(answered_in_order(client, arguments), answers)
            if status != 0:
                sys.stderr.write(f"select-students: {error}\n")
                sys.stderr.flush()
            return status
    except BrokenPipeError:
        # As the program ends at a closed output pipe, by its signal, once
        # the cluster is down.
        with contextlib.suppress(OSError):
            os.dup2(os.open(os.devnull, os.O_WRONLY), answers.fileno())
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGPIPE)
    except KeyboardInterrupt:
        return 130
    except Exception as failed:  # a task or the cluster failed
        sys.stderr.write(f"{program}: {type(failed).__name__}: {failed}\n")
        return 2
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
