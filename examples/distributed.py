#!/usr/bin/env python3
"""Answers files of whole cases on a Dask cluster, one file a task, and
writes what one select-students run over the files in order writes.

    examples/distributed.py part1.txt part2.txt part3.txt > answers.txt
    examples/distributed.py --scheduler tcp://10.0.0.5:8786 part*.txt > answers.txt

A task counts each file's cases, and another answers it with
select_students.run from the number that its first case has in the whole
run: the counts of the files before it, added up on the cluster, give it.
Every worker must see the files at the paths given (a shared file system),
and have the select_students module.
"""

import argparse
import asyncio
import contextlib
import io
import logging
import operator
import os
import signal
import sys
import tempfile
import threading
import time
from typing import (Any, BinaryIO, Callable, Generator, Iterator, List, NamedTuple, Optional,
                    Sequence, Tuple)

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


class Answered(NamedTuple):
    """One file's output, numbered as one run over the files numbers it."""
    output: bytes
    status: int  # 0, or the program's status for its error
    error: str  # the error line less "select-students: ", or ""


class Answer_Lines:
    """A binary output that keeps nothing but the count of the answer lines
    written to it."""

    def __init__(self) -> None:
        self.count = 0
        self.tail = b"\n"  # what ends the output so far: a line's start

    def write(self, data: bytes) -> int:
        joined = self.tail + data
        self.count += joined.count(b"\nCase ")
        # Shorter than the marker: none is counted twice.
        self.tail = joined[-5:]
        return len(data)


def cases_in(path: str) -> int:
    """On a worker: the cases that the file at path holds, as the program
    answers them; only those before its error, where it has one, as no file
    after it is answered then."""
    import select_students

    lines = Answer_Lines()
    with contextlib.suppress(ValueError, OSError, MemoryError):
        select_students.run(path, lines)
    return lines.count


def answer_file(path: str, name: str, chosen: bool, jobs: Optional[int],
                first_case: int) -> Tuple[bytes, int, str]:
    """On a worker: the file at path, named name in errors, answered with its
    cases numbered from first_case, as the fields of Answered (a plain
    tuple, which any Python unpickles). After the last case number, the
    file's first case stops the run: a file of one case ahead of it takes
    that number, so that the program itself finds what the file's first
    count does."""
    import select_students

    ahead = b"1 0 0 0 0\n"
    ahead_output = b"Case %d: 1\n" % LAST_CASE + (b"Chosen %d: 1\n" % LAST_CASE if chosen else b"")
    with tempfile.NamedTemporaryFile(prefix="select-students-", suffix=".txt") as ahead_file:
        source: Any = path
        if first_case > LAST_CASE:
            ahead_file.write(ahead)
            ahead_file.flush()
            source, first_case = [ahead_file.name, path], LAST_CASE
        # What the run writes before an error stays here, whatever the error.
        written = io.BytesIO()
        status, error = 0, ""
        try:
            select_students.run(source, written, jobs=jobs, chosen=chosen, first_case=first_case)
        except select_students.InputError as refused:
            status, error = 1, str(refused)
        except OSError as failed:
            status = 2
            error = f"{name}: {failed.strerror}" if failed.strerror else str(failed)
        except MemoryError as exhausted:
            status, error = 2, str(exhausted) or "not enough memory"
    output = written.getvalue()
    if source is not path:
        if not output.startswith(ahead_output):
            raise RuntimeError(f"the case ahead of {name} was answered as {output[:80]!r}")
        output = output[len(ahead_output):]
    if error.startswith(path + ":"):
        error = name + error[len(path):]
    return output, status, error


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
def progress_bar(futures: List[Any]) -> Iterator[Callable[[], None]]:
    """Dask's text progress bar of these tasks on standard error, drawn from
    a thread of its own while the answers are written, until they are all
    done or the function given is called. It draws on sys.stdout, which
    stays standard error from here on: the answers go to the binary standard
    output saved before."""
    from distributed.diagnostics.progressbar import TextProgressBar

    sys.stdout = sys.stderr
    interval = 0.1
    bar = TextProgressBar(futures, interval=interval, start=False)
    loop = asyncio.new_event_loop()
    listening = loop.create_task(bar.listen())

    def draw() -> None:
        with contextlib.suppress(asyncio.CancelledError):
            loop.run_until_complete(listening)

    def stop() -> None:
        loop.call_soon_threadsafe(listening.cancel)

    drawer = threading.Thread(target=draw, daemon=True)
    drawer.start()
    # The scheduler looks for the tasks once the bar has connected, and
    # waits for ever for one that is gone by then: none goes before the bar
    # has its first report (or gives up).
    waited = 0.0
    while getattr(bar, "status", None) is None and drawer.is_alive() and waited < 10:
        time.sleep(interval / 10)
        waited += interval / 10
    try:
        yield stop
    finally:
        # Done, it draws 100% and wipes its line; stopped, its line is wiped
        # here. The scheduler, which feeds it every interval, finds it gone
        # at its next feed: closed before, a local cluster logs that feed's
        # end as an error.
        drawer.join(timeout=2)
        if drawer.is_alive():
            stop()
            drawer.join(timeout=2)
        sys.stderr.write("\33[2K\r")
        sys.stderr.flush()
        time.sleep(2 * interval)


def answered_in_order(client: Any,
                      arguments: argparse.Namespace) -> Generator[Answered, None, None]:
    """Answers the files on the client's cluster, all at once, and yields
    each file's output, in order."""
    names = arguments.files
    paths = [os.path.abspath(name) for name in names]
    answers: List[Any] = []
    counted: List[Any] = []
    first_case: Any = arguments.first_case
    for index, (path, name) in enumerate(zip(paths, names)):
        answers.append(client.submit(answer_file, path, name, arguments.chosen, arguments.jobs,
                                     first_case, pure=False))
        if index + 1 < len(paths):
            counted.append(client.submit(cases_in, path, pure=False))
            counted.append(client.submit(operator.add, first_case, counted[-1], pure=False))
            first_case = counted[-1]
    shown = progress_bar(answers) if show_progress() else contextlib.nullcontext(lambda: None)
    with shown as stop_progress_bar:
        for index, future in enumerate(answers):
            answered = Answered(*future.result())
            answers[index] = None  # and so its output is released on the worker
            if answered.status != 0:
                stop_progress_bar()
                # The answers alone, on which no task depends: cancelling a
                # task waits for those that depend on it to go.
                client.cancel([future for future in answers if future is not None])
            yield answered


def show_progress() -> bool:
    """The progress bar is drawn on a terminal, and not where the answers
    would cut through it."""
    return sys.stderr.isatty() and not sys.stdout.isatty()


def connected(cluster: contextlib.ExitStack, scheduler: Optional[str]) -> Any:
    """A client of the scheduler at the address given, or else of a local
    cluster that closes with the stack."""
    if not scheduler:
        # The local cluster logs nothing short of a crash, from the start in
        # each of its processes: its workers purge the folders of one that
        # ended uncleanly, and say so, before its own setting holds; and a
        # task still running as the files after a bad one are cancelled
        # logs its lost input as an error. Failures that matter reach the
        # client as the tasks' results.
        os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "critical")
    from distributed import Client, LocalCluster

    if scheduler:
        return cluster.enter_context(Client(scheduler))
    # One file at a time on each worker, so that its run takes the CPUs. The
    # scheduler's web server (its dashboard, with Bokeh) listens on a free
    # port of this machine alone: Dask's own, 8787, may be taken.
    local = cluster.enter_context(
        LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                     dashboard_address="127.0.0.1:0", silence_logs=logging.CRITICAL))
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


def end_by(signal_number: int) -> None:
    """Ends the process by the signal's default action, as the program ends
    at a closed output pipe or at Ctrl-C, once the cluster is down."""
    signal.signal(signal_number, signal.SIG_DFL)
    os.kill(os.getpid(), signal_number)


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
        # Nothing more goes to the closed pipe, not even at exit.
        with contextlib.suppress(OSError):
            os.dup2(os.open(os.devnull, os.O_WRONLY), answers.fileno())
        end_by(signal.SIGPIPE)
    except KeyboardInterrupt:
        end_by(signal.SIGINT)
    except Exception as failed:  # a task or the cluster failed
        sys.stderr.write(f"{program}: {type(failed).__name__}: {failed}\n")
        return 2
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
