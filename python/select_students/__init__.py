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
"""

# The functions are the compiled module's own: they take their arguments as
# Python takes a Python function's, and carry their signatures and
# documentation.
from ._core import __version__, choose, is_illegal_time, largest, minutes_of

__all__ = ["largest", "choose", "minutes_of", "is_illegal_time"]
