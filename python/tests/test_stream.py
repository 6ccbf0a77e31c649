"""run answers whole streams with the select-students program's bytes, from
every kind of source and to every kind of output, fails as the program
fails, and stops at Ctrl-C; read_cases gives the cases the program reads."""

import faulthandler
import gzip
import io
import os
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np
import pytest

import select_students
from students import Case, random_case

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "input.txt"


def stream_of(cases: List[Case]) -> bytes:
    lines = []
    for case in cases:
        lines.append(f"{len(case.hhmm)} {case.gap} {case.budget}")
        lines.extend(f"{t} {c}" for t, c in zip(case.hhmm.tolist(), case.costs.tolist()))
    return ("\n".join(lines) + "\n").encode()


@pytest.fixture(scope="module")
def cases() -> List[Case]:
    # Over a few chunks of input, so that the run's threads start.
    rng = np.random.default_rng(20270103)
    return [random_case(rng, longest=20000) for _ in range(400)]


@pytest.fixture(scope="module")
def stream(cases: List[Case]) -> bytes:
    """The cases, then the final count, then what must not be read."""
    return stream_of(cases) + b"0\n1 2 x\n"


def program_run(program: str, *arguments: str, data: bytes = b"") -> Tuple[bytes, str, int]:
    run = subprocess.run([program, *arguments], input=data, capture_output=True, check=False)
    return run.stdout, run.stderr.decode(), run.returncode


def options_of(flags: Tuple[str, ...]) -> Dict[str, Any]:
    options: Dict[str, Any] = {"chosen": "--chosen" in flags}
    for flag in flags:
        if flag.startswith("--first-case="):
            options["first_case"] = int(flag.partition("=")[2])
        if flag.startswith("-j"):
            options["jobs"] = int(flag[2:])
    return options


FLAGS = [(), ("--chosen",), ("--first-case=41",), ("--chosen", "--first-case=9223372036854775000"),
         ("-j1",), ("-j3", "--chosen")]


# One case whose warnings come in writes longer than the room that the
# returned bytes start with.
WARNINGS = b"30000 0 5 " + b"0975 1 " * 30000 + b"0"


@pytest.mark.parametrize("flags", FLAGS)
@pytest.mark.parametrize("which", ["example", "random", "warnings"])
def test_the_programs_bytes(program: str, stream: bytes, which: str,
                            flags: Tuple[str, ...]) -> None:
    data = {"example": EXAMPLE.read_bytes(), "random": stream, "warnings": WARNINGS}[which]
    expected, errors, status = program_run(program, *flags, data=data)
    assert (errors, status) == ("", 0)
    assert b"Illegal time" in expected
    assert select_students.run(data, **options_of(flags)) == expected


class Thread_Counter:
    """Cases over 40 reads, as many as each read has room for, counting the
    process's threads as it goes."""

    def __init__(self) -> None:
        self.threads = 0
        self._left = 40

    def read(self, size: int) -> bytes:
        self.threads = max(self.threads, len(os.listdir("/proc/self/task")))
        self._left -= 1
        unit = b"3 10 5 0900 2 0905 1 0920 3\n"
        return unit * (size // len(unit)) if self._left >= 0 else b""


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 3, reason="fewer than 3 usable CPUs")
def test_every_usable_cpu_by_default() -> None:
    """On two CPUs of a wider machine, where the default counts the CPUs of
    the affinity mask alone and weighs no load, run takes both unless told
    to take one."""
    mask = os.sched_getaffinity(0)
    os.sched_setaffinity(0, sorted(mask)[:2])
    try:
        threads = {}
        for jobs in ("left out", None, 1, 3):
            counter = Thread_Counter()
            select_students.run(counter, **({} if jobs == "left out" else {"jobs": jobs}))
            threads[jobs] = counter.threads
    finally:
        os.sched_setaffinity(0, mask)
    assert threads["left out"] == threads[None] == threads[1] + 1 == threads[3] - 1


class Read_Only:
    """A binary file object with read() alone, whose reads are short."""

    def __init__(self, data: bytes) -> None:
        self._data = io.BytesIO(data)

    def read(self, size: int = -1) -> bytes:
        return self._data.read(min(size, 1000))


class Short_Writer:
    """A binary file whose write() takes at most 7 bytes a call."""

    def __init__(self) -> None:
        self.written = bytearray()

    def write(self, data: bytes) -> int:
        self.written += data[:7]
        return min(len(data), 7)


def split(stream: bytes, folder: Path) -> List[Path]:
    """The stream in three files of whole cases (each file's end ends a
    number, so a cut at a line's end is safe)."""
    lines = stream.splitlines(keepends=True)
    cuts = [0, len(lines) // 3, 2 * len(lines) // 3, len(lines)]
    paths = []
    for k in range(3):
        paths.append(folder / f"part{k}.txt")
        paths[-1].write_bytes(b"".join(lines[cuts[k]:cuts[k + 1]]))
    return paths


# Each source, made from the stream's bytes, its path and its parts.
SOURCES: Dict[str, Callable[[bytes, Path, List[Path]], Any]] = {
    "bytes": lambda data, path, parts: data,
    "bytearray": lambda data, path, parts: bytearray(data),
    "memoryview": lambda data, path, parts: memoryview(data),
    "numpy": lambda data, path, parts: np.frombuffer(data, dtype=np.uint8),
    "str path": lambda data, path, parts: str(path),
    "Path": lambda data, path, parts: path,
    "list of paths": lambda data, path, parts: [str(p) for p in parts],
    "tuple of paths": lambda data, path, parts: tuple(parts),
    "file": lambda data, path, parts: open(path, "rb"),
    "unbuffered file": lambda data, path, parts: open(path, "rb", buffering=0),
    "BytesIO": lambda data, path, parts: io.BytesIO(data),
    "read() alone": lambda data, path, parts: Read_Only(data),
    "gzip": lambda data, path, parts: gzip.GzipFile(fileobj=io.BytesIO(gzip.compress(data))),
}


@pytest.mark.parametrize("source", SOURCES)
def test_every_source_and_output(program: str, stream: bytes, tmp_path: Path,
                                 source: str) -> None:
    path = tmp_path / "stream.txt"
    path.write_bytes(stream)
    parts = split(stream, tmp_path)
    expected, _, _ = program_run(program, "--chosen", *map(str, parts))
    assert expected == program_run(program, "--chosen", data=stream)[0]
    assert select_students.run(SOURCES[source](stream, path, parts), chosen=True) == expected
    into = io.BytesIO()
    assert select_students.run(SOURCES[source](stream, path, parts), into, chosen=True) is None
    assert into.getvalue() == expected
    short = Short_Writer()
    assert select_students.run(SOURCES[source](stream, path, parts), output=short,
                               chosen=True) is None
    assert short.written == expected


def test_no_input() -> None:
    for source in [b"", [], (), io.BytesIO(), b"0", b"  -5 1 2 ", b"\xef\xbb\xbf"]:
        assert select_students.run(source) == b""


# Streams that the program refuses part of the way through.
REFUSED = [b"3 10 5 0900 2 0905 1 0920 3\n2 0 5\n0975 1\n12abc 3\n0\n",
           b"3 10 5 0900 2 0905 1 0920 3\n2 0 5\n0975 1\n1000 -3\n",
           b"1 0 5 0975 2\n2 0 5\n0900 1\n",
           b"1 0 5 0975 2\n2 0 5 0900 1 99999999999 2"]


@pytest.mark.parametrize("data", REFUSED)
def test_refused_input(program: str, data: bytes, tmp_path: Path) -> None:
    expected, errors, status = program_run(program, data=data)
    assert status == 1 and expected.count(b"\n") >= 2
    message = errors.removeprefix("select-students: ").removesuffix("\n")
    with pytest.raises(select_students.InputError) as raised:
        select_students.run(data)
    assert isinstance(raised.value, ValueError)
    assert str(raised.value) == message and raised.value.output == expected
    into = io.BytesIO()
    with pytest.raises(select_students.InputError, match=f"^{message}$") as raised:
        select_students.run(io.BytesIO(data), into)
    assert raised.value.output is None and into.getvalue() == expected
    # In a second file, the error names it, as the program's does.
    first, second = tmp_path / "first.txt", tmp_path / "second.txt"
    first.write_bytes(b"1 0 5 0900 1\n")
    second.write_bytes(data)
    expected, errors, status = program_run(program, str(first), str(second))
    assert status == 1 and str(second) in errors
    with pytest.raises(select_students.InputError) as raised:
        select_students.run([first, second])
    assert str(raised.value) == errors.removeprefix("select-students: ").removesuffix("\n")
    assert raised.value.output == expected


class Failing_File(io.RawIOBase):
    """Reads its bytes, then raises; or writes, and raises at once."""

    def __init__(self, data: bytes, error: Exception) -> None:
        self._data = data
        self._error = error

    def readable(self) -> bool:
        return True

    def readinto(self, buffer: Any) -> int:
        if not self._data:
            raise self._error
        count = min(len(buffer), len(self._data))
        buffer[:count] = self._data[:count]
        self._data = self._data[count:]
        return count

    def writable(self) -> bool:
        return True

    def write(self, data: Any) -> int:
        raise self._error


@pytest.mark.parametrize("error", [OSError(5, "Input/output error"), ValueError("reads ended"),
                                   KeyboardInterrupt()])
def test_a_file_objects_error_is_raised(error: BaseException) -> None:
    with pytest.raises(type(error)) as raised:
        select_students.run(Failing_File(b"1 0 5 0900 1\n2 0 5", error))
    assert raised.value is error
    with pytest.raises(type(error)) as raised:
        select_students.run(EXAMPLE, Failing_File(b"", error))
    assert raised.value is error
    cases = select_students.read_cases(Failing_File(b"1 0 5 0900 1\n2 0 5", error))
    assert next(cases).number == 1
    with pytest.raises(type(error)) as raised:
        next(cases)
    assert raised.value is error


def test_unreadable_files(tmp_path: Path) -> None:
    missing = tmp_path / "missing.txt"
    good = tmp_path / "good.txt"
    good.write_bytes(b"1 0 5 0900 1\n")
    for source, kind in [(missing, FileNotFoundError), ([good, missing], FileNotFoundError),
                         (str(tmp_path), IsADirectoryError)]:
        with pytest.raises(kind) as raised:
            select_students.run(source)
        assert raised.value.filename == (str(missing) if kind is FileNotFoundError
                                         else str(tmp_path))
        assert raised.value.strerror == os.strerror(raised.value.errno)
    cases = select_students.read_cases([good, missing])
    assert next(cases).number == 1
    with pytest.raises(FileNotFoundError):
        next(cases)


class Endless:
    """A binary file whose reads never end: whitespace, or one-student cases."""

    def __init__(self, unit: bytes) -> None:
        self._unit = unit

    def read(self, size: int) -> bytes:
        return self._unit * max(size // len(self._unit), 1)


class Discard:
    def write(self, data: bytes) -> int:
        return len(data)


class Fifo_Path:
    """A named pipe that a Python thread fills with data, or else with
    whitespace until stopped: a path that the library alone reads."""

    def __init__(self, folder: Path, data: Optional[bytes] = None) -> None:
        self.path = folder / "fifo"
        os.mkfifo(self.path)
        self._data = data
        self._stop = threading.Event()
        self._writer = threading.Thread(target=self._write, daemon=True)
        self._writer.start()

    def _write(self) -> None:
        fd = -1
        while fd < 0 and not self._stop.is_set():
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # no reader yet
                time.sleep(0.001)
        left = memoryview(self._data if self._data is not None else b" " * 65536)
        while left and not self._stop.is_set():
            try:
                written = os.write(fd, left)
                if self._data is not None:
                    left = left[written:]
            except BlockingIOError:
                time.sleep(0.001)
            except BrokenPipeError:
                break
        if fd >= 0:
            os.close(fd)

    def close(self) -> None:
        self._stop.set()
        self._writer.join()


def test_the_gil_is_released(program: str, cases: List[Case], stream: bytes,
                             tmp_path: Path) -> None:
    """The library reads a pipe that a Python thread fills: were the GIL
    held, the thread could not write and the call would wait for ever."""
    faulthandler.dump_traceback_later(60, exit=True)
    try:
        for jobs in (1, None):
            fifo = Fifo_Path(tmp_path, stream)
            assert select_students.run(fifo.path, jobs=jobs) == program_run(program,
                                                                            data=stream)[0]
            fifo.close()
            os.unlink(fifo.path)
        fifo = Fifo_Path(tmp_path, stream)
        assert sum(1 for _ in select_students.read_cases(fifo.path)) == len(cases)
        fifo.close()
    finally:
        faulthandler.cancel_dump_traceback_later()


@pytest.mark.parametrize("source", ["whitespace", "cases", "fifo"])
def test_ctrl_c_stops_a_run_at_once(source: str, tmp_path: Path) -> None:
    sent: List[float] = []

    def interrupt() -> None:
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    fifo = Fifo_Path(tmp_path) if source == "fifo" else None
    endless = {"whitespace": Endless(b" "), "cases": Endless(b"1 0 0 0900 0\n"),
               "fifo": fifo.path if fifo else None}[source]
    timer = threading.Timer(0.3, interrupt)
    # A run that never stops ends the tests with its stack, rather than hang.
    faulthandler.dump_traceback_later(60, exit=True)
    # Python's own handler, which a shell's background job starts without.
    handler = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            select_students.run(endless, Discard() if source == "cases" else None, jobs=2)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, handler)
        faulthandler.cancel_dump_traceback_later()
        if fifo:
            fifo.close()
    assert sent and time.monotonic() - sent[0] < 1.5


@pytest.mark.parametrize("arguments, keywords, message", [
    ((b"0",), {"jobs": 0}, (ValueError, "jobs = 0 is less than 1")),
    ((b"0",), {"jobs": "2"}, (TypeError, "jobs must be an integer, not 'str'")),
    ((b"0",), {"jobs": 2**40}, (OverflowError, "jobs = 1099511627776 does not fit")),
    ((b"0",), {"first_case": 0}, (ValueError, "first_case = 0 is not from 1 to 9223372036854775807")),
    ((b"0",), {"first_case": 2**63}, (ValueError, f"first_case = {2**63} is not from 1")),
    ((b"0",), {"first_case": 1.0}, (TypeError, "first_case must be an integer, not 'float'")),
    ((5,), {}, (TypeError, "source must be bytes-like data, a path, a list of paths or a binary")),
    ((io.StringIO("0"),), {}, (TypeError, "source must be a binary file object, not a text one")),
    (("a\0b",), {}, (ValueError, "source holds a null byte")),
    (([EXAMPLE, 3],), {}, (TypeError, r"source\[1\] must be a path \(str or os.PathLike\), not 'int'")),
    ((b"0", io.StringIO()), {}, (TypeError, "output must be a binary file object, not a text one")),
    ((b"0", b""), {}, (TypeError, "output must be None or a binary file object, not 'bytes'")),
    ((), {}, (TypeError, r"run\(\) missing 1 required positional argument: 'source'")),
    ((b"0", None, 1), {}, (TypeError, r"run\(\) takes from 1 to 2 positional arguments but 3")),
    ((b"0",), {"job": 1}, (TypeError, r"run\(\) got an unexpected keyword argument 'job'")),
])
def test_refused_arguments(arguments: Tuple[Any, ...], keywords: Dict[str, Any],
                           message: Tuple[type, str]) -> None:
    kind, text = message
    with pytest.raises(kind, match="^" + text):
        select_students.run(*arguments, **keywords)
    if not keywords.keys() - {"first_case"} and len(arguments) == 1:
        # read_cases checks its source and its first case number at once.
        with pytest.raises(kind, match="^" + text):
            select_students.read_cases(*arguments, **keywords)


def test_text_files_are_refused(tmp_path: Path) -> None:
    path = tmp_path / "input.txt"
    path.write_bytes(EXAMPLE.read_bytes())
    with open(path) as text, gzip.open(tmp_path / "g.gz", "wt") as gzipped:
        for file in (text, gzipped):
            with pytest.raises(TypeError, match="not a text one"):
                select_students.run(file)
            with pytest.raises(TypeError, match="not a text one"):
                select_students.run(b"0", file)


def test_read_cases_gives_the_programs_cases(cases: List[Case], stream: bytes) -> None:
    read = list(select_students.read_cases(stream, first_case=5))
    assert len(read) == len(cases)
    for number, (got, case) in enumerate(zip(read, cases), start=5):
        assert isinstance(got, select_students.Case)
        assert (got.number, got.gap, got.budget) == (number, case.gap, case.budget)
        for array in (got.times, got.costs):
            assert array.dtype == np.int32 and array.flags.c_contiguous and array.flags.writeable
        assert got.times.tolist() == select_students.minutes_of(case.hhmm).tolist()
        assert got.costs.tolist() == case.costs.tolist()
    first = read[0]
    assert repr(first).startswith(f"Case(number=5, times=array([{first.times[0]}, ")
    assert select_students.largest(first.times, first.costs, first.gap, first.budget) == int(
        select_students.run(stream_of(cases[:1])).split(b"Case 1: ")[1])


@pytest.mark.parametrize("data", REFUSED)
def test_read_cases_stops_at_refused_input(program: str, data: bytes) -> None:
    expected, errors, _ = program_run(program, data=data)
    cases = select_students.read_cases(io.BytesIO(data))
    numbers = []
    with pytest.raises(select_students.InputError) as raised:
        for case in cases:
            numbers.append(case.number)
    assert numbers == list(range(1, expected.count(b"Case ") + 1))
    assert str(raised.value) == errors.removeprefix("select-students: ").removesuffix("\n")
    assert raised.value.output is None
    assert list(cases) == []


def test_read_cases_closes() -> None:
    cases = select_students.read_cases(EXAMPLE)
    assert next(cases).number == 1
    cases.close()
    assert list(cases) == []


def test_input_error_pickles() -> None:
    import pickle
    error = pickle.loads(pickle.dumps(select_students.InputError("line 1: x", b"Case 1: 2\n")))
    assert (str(error), error.output) == ("line 1: x", b"Case 1: 2\n")


class Misbehaving:
    """A file object whose readinto, read or write gives what no file
    should: each is refused in the call's own words."""

    def __init__(self, method: str, result: Any) -> None:
        self._result = result
        setattr(self, method, self._give)

    def _give(self, *arguments: Any) -> Any:
        return self._result


@pytest.mark.parametrize("method, result, error, message", [
    ("readinto", None, BlockingIOError, r"source.readinto\(\) returned None"),
    ("readinto", "3", TypeError, "'str' object cannot be interpreted as an integer"),
    ("readinto", 2**70, OverflowError, ""),
    ("readinto", -1, ValueError, r"source.readinto\(\) returned -1, outside 0\.\.\d+$"),
    ("readinto", 1 << 40, ValueError, r"source.readinto\(\) returned 1099511627776, outside"),
    ("read", "1 0 5", TypeError, r"source.read\(\) returned str: open the file in binary mode"),
    ("read", None, BlockingIOError, r"source.read\(\) returned None"),
    ("read", 5, TypeError, "a bytes-like object is required"),
    ("read", b" " * (1 << 26), ValueError, r"source.read\(\d+\) returned 67108864 bytes$"),
    ("write", 0, OSError, r"output.write\(\) wrote none of 10 bytes$"),
    ("write", 11, ValueError, r"output.write\(\) returned 11, outside 0\.\.10$"),
    ("write", 2.0, TypeError, "'float' object cannot be interpreted as an integer"),
])
def test_misbehaving_file_objects(method: str, result: Any, error: type, message: str) -> None:
    given = Misbehaving(method, result)
    with pytest.raises(error, match=message):
        if method == "write":
            select_students.run(b"1 0 5 0900 1", given)
        else:
            select_students.run(given)
