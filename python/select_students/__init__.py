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
case until its call returns.

    >>> import select_students
    >>> times = select_students.minutes_of([900, 905, 920])
    >>> times
    array([540, 545, 560], dtype=int32)
    >>> select_students.largest(times, [2, 1, 3], 10, 5)
    2
    >>> select_students.choose(times, [2, 1, 3], 10, 5)
    array([1, 2])
"""

# The functions are Python's own, so that help() and inspect.signature()
# show their signatures and Python checks the number and names of their
# arguments; each hands its arguments, as they are, to the compiled module.
from . import _core

__version__: str = _core.__version__
__all__ = ["largest", "choose", "minutes_of", "is_illegal_time"]


def largest(times, costs, gap, budget):
    """The largest number of students who can be chosen: their costs add up to
    at most budget, and in time order each lies more than gap minutes after the
    one before.

    times[i] is student i's time in minutes (any 32-bit value; minutes_of
    converts HHMM) and costs[i] its cost, 0 or more. Both may be any sequence
    or buffer of integers; a C-contiguous numpy.int32 array is read in place,
    and anything else is converted once. gap is any 32-bit integer: with a
    negative gap, students at the same time may both be chosen. budget is 0 or
    more. Integers may be Python's or NumPy's (numpy.int64(5)), or anything
    with __index__.

    The GIL is released while the solver runs, so other threads run meanwhile;
    none may write to times or costs until this returns.

    Raises ValueError for a negative budget or cost, naming it (costs[3]), for
    times and costs of different lengths, for an array that is not
    one-dimensional and for more students than the library takes; OverflowError
    for a value outside 32 bits; TypeError for a value that is not an integer,
    for times or costs that are not integers in a sequence or a buffer (a str,
    an int), and for missing or unknown arguments; MemoryError when memory runs
    out; RuntimeError for a fault of the library itself.
    """
    return _core.largest(times, costs, gap, budget)


def choose(times, costs, gap, budget):
    """One best selection of the students, for the same arguments as largest: a
    numpy.int64 array of as many indices into times and costs (from 0) as
    largest gives, in time order, students of equal times in input order. The
    select-students program chooses the same students.

    It finds the answer and the selection by two searches that check each
    other, so it takes about twice the time of largest. The GIL is released
    while they run; no thread may write to times or costs until this returns.
    Raises what largest raises.
    """
    return _core.choose(times, costs, gap, budget)


def minutes_of(hhmm):
    """A time written HHMM in minutes after 00:00, as the select-students
    program reads it: hours * 60 + minutes, both parts truncated toward zero,
    the hour part unchecked (2400 is 1440, -30 is -30, 975 is 615).

    hhmm is an integer (an int, a NumPy integer such as numpy.int64(975), or
    anything with __index__), giving an int, or a NumPy array (or a sequence)
    of integers, giving a numpy.int32 array of the same shape. Raises
    OverflowError for a value outside 32 bits, and TypeError for one that is
    not an integer, for a str, and for a missing or unknown argument.
    """
    return _core.minutes_of(hhmm)


def is_illegal_time(hhmm):
    """Whether the minute part of a time written HHMM exceeds 59 (975, 1260):
    the times that the select-students program warns about, and still uses as
    minutes_of converts them.

    hhmm is an integer, giving a bool, or a NumPy array (or a sequence) of
    integers, giving a numpy.bool_ array of the same shape. Raises what
    minutes_of raises.
    """
    return _core.is_illegal_time(hhmm)
