"""The largest budgeted selection of students spaced in time.

Each student has a time in minutes after 00:00 and a cost. largest(times,
costs, gap, budget) is how many students can be chosen whose costs add up to
at most budget and who, in time order, each lie more than gap minutes after
the one before; choose(times, costs, gap, budget) names one such selection.
They give the answers and selections that the select-students program gives
for the same case. minutes_of and is_illegal_time apply the program's rules
for times written HHMM.

times and costs may be NumPy arrays, other buffers or any sequences of
integers. A C-contiguous numpy.int32 array is read in place, without a
copy; anything else is converted once. The solver runs without the GIL, so
threads may solve cases at once; no thread may write to the arrays of a
case until its call returns. A call runs on its caller's thread unless
given jobs: largest(..., jobs=None) and choose(..., jobs=None) take every
CPU that other work leaves free for a long case, and jobs=4 up to four
threads, with the same answers and selections.

    >>> import select_students
    >>> times = select_students.minutes_of([900, 905, 920])
    >>> times
    array([540, 545, 560], dtype=int32)
    >>> select_students.largest(times, [2, 1, 3], 10, 5)
    2
    >>> select_students.choose(times, [2, 1, 3], 10, 5)
    array([1, 2])

run(source) answers a whole stream of cases in the program's input format,
from bytes, a path, a list of paths or a binary file object, and gives the
bytes that the program writes (or writes them to a binary file object), on
every usable CPU by default; read_cases(source) yields its cases one by one.

    >>> select_students.run(b"3 10 5 0900 2 0905 1 0920 3 0")
    b'Case 1: 2\\n'
    >>> [case.times for case in select_students.read_cases(b"2 0 1 0900 1 0975 1")]
    [array([540, 615], dtype=int32)]
"""

# The functions are the compiled module's own: they take their arguments as
# Python takes a Python function's, and carry their signatures and
# documentation. Cases is the type of what read_cases gives.
from ._core import Cases, __version__, choose, is_illegal_time, largest, minutes_of, read_cases, run

__all__ = ["largest", "choose", "minutes_of", "is_illegal_time", "run", "read_cases",
           "InputError", "Case"]


class InputError(ValueError):
    """Input that the select-students program refuses, raised by run and
    read_cases: the message is the program's error line less its
    "select-students: " (line 3: '12abc' is not an integer). output holds the
    bytes that run wrote before it where run returns its output, and is None
    otherwise."""

    def __init__(self, message, output=None):
        super().__init__(message)
        self.output = output

    def __reduce__(self):
        return type(self), (str(self), self.output)


class Case:
    """One case of a stream, as read_cases gives it: its number, times (in
    minutes) and costs (numpy.int32 arrays, one item a student, in input
    order), gap and budget; largest(case.times, case.costs, case.gap,
    case.budget) answers it."""

    __slots__ = ("number", "times", "costs", "gap", "budget")

    def __init__(self, number, times, costs, gap, budget):
        self.number = number
        self.times = times
        self.costs = costs
        self.gap = gap
        self.budget = budget

    def __repr__(self):
        return (f"Case(number={self.number!r}, times={self.times!r}, costs={self.costs!r}, "
                f"gap={self.gap!r}, budget={self.budget!r})")
