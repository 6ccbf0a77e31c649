// The compiled part of the Python package select_students
// (select_students._core): the library's C functions over the caller's
// arrays, which they read in place, the program's own HHMM rules over ints
// and NumPy arrays, and its whole job over streams of cases (stream.cpp).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "arguments.hpp"
#include "exceptions.hpp"
#include "integers.hpp"
#include "select_students/select_students.h"
#include "select_students/select_students.hpp"
#include "stream.hpp"

namespace select_students::python {

namespace {

// Each docstring starts with the signature that help() and
// inspect.signature() show; the types are in the stub.
constexpr const char* kLargestDoc = R"(largest($module, /, times, costs, gap, budget, *, jobs=1)
--

The largest number of students who can be chosen: their costs add up to
at most budget, and in time order each lies more than gap minutes after the
one before.

times[i] is student i's time in minutes (any 32-bit value; minutes_of
converts HHMM) and costs[i] its cost, 0 or more. Both may be any sequence
or buffer of integers; a C-contiguous numpy.int32 array is read in place,
and anything else is converted once. gap is any 32-bit integer: with a
negative gap, students at the same time may both be chosen. budget is 0 or
more. Integers may be Python's or NumPy's (numpy.int64(5)), or anything
with __index__.

jobs is how many threads the solver may take: 1, the default, starts none,
and None takes what the select-students program takes by default, the CPUs
this process may use less those that other work keeps busy. More threads
start only for a case long enough to repay them, fewer under a limit on the
address space, and all are joined before this returns. The answer is the
same at every job count.

The GIL is released while the solver runs, so other threads run meanwhile;
none may write to times or costs until this returns.

Raises ValueError for a negative budget or cost, naming it (costs[3]), for
times and costs of different lengths, for an array that is not
one-dimensional and for more students than the library takes; OverflowError
for a value outside 32 bits; TypeError for a value that is not an integer,
for times or costs that are not integers in a sequence or a buffer (a str,
an int), and for missing or unknown arguments; MemoryError when memory runs
out; RuntimeError for a fault of the library itself.
)";

// CPython splits this text at the line of two dashes and the blank line after it: what comes
// before becomes __text_signature__, the rest __doc__, so that layout must stay as it is. $module
// stands for the bound module, which help() leaves out. Nothing ties the signature to kCaseNames
// and kCasePositional, so a change to one needs the same change in the other.
constexpr const char* kChooseDoc = R"(choose($module, /, times, costs, gap, budget, *, jobs=1)
--

One best selection of the students, for the same arguments as largest: a
numpy.int64 array of as many indices into times and costs (from 0) as
largest gives, in time order, students of equal times in input order. The
select-students program chooses the same students, and so does every job
count.

It finds the answer and the selection by two searches that check each
other, so it takes about twice the time of largest. The GIL is released
while they run; no thread may write to times or costs until this returns.
Raises what largest raises.
)";

// 975 is hour part 9 and minute part 75, so 9 * 60 + 75 = 615. -30 has hour part 0 and minute part
// -30, which gives -30.
constexpr const char* kMinutesOfDoc = R"(minutes_of($module, /, hhmm)
--

A time written HHMM in minutes after 00:00, as the select-students
program reads it: hours * 60 + minutes, both parts truncated toward zero,
the hour part unchecked (2400 is 1440, -30 is -30, 975 is 615).

hhmm is an integer (an int, a NumPy integer such as numpy.int64(975), or
anything with __index__), giving an int, or a NumPy array (or a sequence)
of integers, giving a numpy.int32 array of the same shape. Raises
OverflowError for a value outside 32 bits, and TypeError for one that is
not an integer, for a str, and for a missing or unknown argument.
)";

constexpr const char* kIsIllegalTimeDoc = R"(is_illegal_time($module, /, hhmm)
--

Whether the minute part of a time written HHMM exceeds 59 (975, 1260):
the times that the select-students program warns about, and still uses as
minutes_of converts them.

hhmm is an integer, giving a bool, or a NumPy array (or a sequence) of
integers, giving a numpy.bool_ array of the same shape. Raises what
minutes_of raises.
)";

// The defaults in this signature are only what help() shows. The real ones are applied in
// stream.cpp, where an argument left out arrives as a null handle: Run takes job count 0 for jobs,
// and First_Case_Of gives 1.
constexpr const char* kRunDoc =
    R"(run($module, /, source, output=None, *, jobs=None, chosen=False, first_case=1)
--

Answers a stream of cases as the select-students program does, in this
process: the bytes that the program writes to standard output for the same
input and options, returned where output is None, else written to output
and None returned.

source is bytes-like data (bytes, bytearray, memoryview, mmap), which no
thread may change until this returns; a path (str or os.PathLike); a list
or tuple of paths, read in turn as the program reads its FILE operands (as
one stream, except that the end of a file also ends a number; "-" is
standard input, for a single path too); or a binary file object, read with
its readinto() or else its read(), so that gzip.open(path) works. output is
None or a binary file object, whose write() is given bytes until all are
written.

jobs is the program's -j: None, the default, takes what the program takes
by default, the CPUs this process may use less those that other work keeps
busy, and 1 starts no thread. chosen is its --chosen, a line naming the
students of a best selection after each answer, and first_case its
--first-case, the number of the first case, from 1 to 2**63 - 1. The bytes
are the same at every job count.

The GIL is released while the stream is answered; file objects are called
with it held, from another thread where this runs on the main one. Ctrl-C
(SIGINT) raises KeyboardInterrupt within about 20 ms, unless a read
of a file object waits for input, which is waited for.

Raises select_students.InputError, a ValueError, for input that the program
refuses, with the program's error line as its message (less its
"select-students: "), after the output before it was written to output, or
else held as its .output; OSError for a path that cannot be opened or read
(FileNotFoundError, IsADirectoryError) or a failed write; what a file
object's methods raise; MemoryError when memory runs out; RuntimeError for a
fault of the library itself; ValueError for jobs below 1 or first_case out
of range; OverflowError for jobs outside 32 bits; TypeError for jobs or
first_case that are not integers, and for a source or an output of another
kind (a text file, an int).
)";

constexpr const char* kReadCasesDoc = R"(read_cases($module, /, source, *, first_case=1)
--

The cases of a stream one at a time, read and checked by the
select-students program's own reader: an iterator of select_students.Case,
each with its number (counting from first_case), its students' times in
minutes (as minutes_of converts them) and costs as writable numpy.int32
arrays in input order, its gap and its budget. It ends at a student count
of 0 or less or at the end of the input. source is as for run; no warning
is written. close() ends it early and closes its files.

Raises select_students.InputError (a ValueError), once the cases before it
are given, where the program would refuse the input; OSError for a failed
open or read; what a file object's methods raise; MemoryError. TypeError
for a source of another kind, and ValueError or TypeError for first_case as
run raises them, at once.
)";

// A case as the C functions take it.
struct Case {
  // Members are built in the order of their declaration, so with several bad arguments the error
  // is for the first of times, costs, gap and budget. If a later one throws, the arrays already
  // built are destroyed and let go of their buffers.
  Case(py::handle times_in, py::handle costs_in, py::handle gap_in, py::handle budget_in)
      : times(times_in, "times", false),
        costs(costs_in, "costs", false),
        gap(Int32_Of(gap_in, "gap")),
        budget(Int32_Of(budget_in, "budget")) {
    // The C functions are given one count, that of times, for both arrays, so shorter costs would
    // be read past their end. Three times and two costs raise "len(times) = 3 but len(costs) = 2".
    if (times.size() != costs.size()) {
      Raise(PyExc_ValueError, "len(times) = " + std::to_string(times.size()) +
                                  " but len(costs) = " + std::to_string(costs.size()));
    }
  }

  // Each array may hold a view of the caller's memory, so a Case has to outlive the library call
  // that reads it, and has to be made and destroyed with the GIL held. It cannot be copied, since
  // Int32_Array cannot.
  Int32_Array times;
  Int32_Array costs;
  std::int32_t gap;
  std::int32_t budget;
};

// The C functions' codes as Python's exceptions; a refused argument is
// named from the call's report.
[[noreturn]] void Raise_Failure(std::int64_t code, const select_students_call& call,
                                const Case& of) {
  // Memory is dealt with first, as it needs nothing from the report. PyErr_NoMemory only sets the
  // exception; the throw after it carries it up to Guarded.
  if (code == SELECT_STUDENTS_NO_MEMORY) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  if (code == SELECT_STUDENTS_BAD_ARGUMENT) {
    // Raise does not return, so no case here runs into the next. A reason without a case leaves
    // the switch and ends as the RuntimeError below.
    switch (call.refused) {
      case SELECT_STUDENTS_REFUSED_BUDGET:
        Raise(PyExc_ValueError, "budget = " + std::to_string(call.value) + " is negative");
      case SELECT_STUDENTS_REFUSED_COST:
        // The library knows only a flat index; Element_Name turns it into what the caller wrote.
        // Index 3 with value -7 gives "costs[3] = -7 is negative".
        Raise(PyExc_ValueError, of.costs.Element_Name(call.index) + " = " +
                                    std::to_string(call.value) + " is negative");
      case SELECT_STUDENTS_REFUSED_COUNT:
        Raise(PyExc_ValueError, std::to_string(call.count) +
                                    " students, more than the library takes (" +
                                    std::to_string(call.most) + ")");
      default:
        break;
    }
  }
  // Reached for any other code, and for a bad argument whose reason is not among the cases above.
  // The number in the message is then the only clue to the cause.
  Raise(PyExc_RuntimeError, "select_students: the library failed with code " +
                                std::to_string(code) + " (an internal error)");
}

// A call that reports what it refuses, at that job count.
select_students_call New_Call(unsigned jobs) {
  // The braces set every field to zero, so whatever is not assigned below starts from a known
  // value instead of stack contents.
  select_students_call call{};
  call.size = sizeof call;
  call.jobs = jobs;
  return call;
}

// The arguments are converted with the GIL held, the solver runs without it, and failures are
// raised once it is held again. The case is converted before jobs, so a bad cost is reported ahead
// of a bad job count. jobs left out means 1, while None means 0, the library's default.
std::int64_t Largest(py::handle times, py::handle costs, py::handle gap, py::handle budget,
                     py::handle jobs) {
  const Case of(times, costs, gap, budget);
  select_students_call call = New_Call(Jobs_Of(jobs, 1));
  std::int64_t answer = 0;
  {
    // Nothing in this block may touch a Python object; the solver gets only raw pointers and
    // numbers. The block ends before the answer is looked at because Raise_Failure needs the GIL,
    // and so does the release of the buffers in the case.
    const py::gil_scoped_release unlocked;
    answer = select_students_largest_ex(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                        of.budget, &call);
  }
  // Answers and failure codes share one integer: a count is 0 or more, so anything negative is a
  // code.
  if (answer < 0) Raise_Failure(answer, call, of);
  return answer;
}

py::object Choose(py::handle times, py::handle costs, py::handle gap, py::handle budget,
                  py::handle jobs) {
  const Case of(times, costs, gap, budget);
  // Read before the array is made, so that a bad job count raises without allocating room for
  // every student.
  const unsigned job_count = Jobs_Of(jobs, 1);
  // The C function writes size_t; NumPy's view makes them the promised
  // int64 without a copy.
  static_assert(sizeof(std::size_t) == sizeof(std::int64_t));
  // The size of the selection is not known yet, so there is room for the most it can be, every
  // student.
  py::array_t<std::size_t> chosen(static_cast<py::ssize_t>(of.times.size()));
  // Taken while the GIL is still held, since it asks the NumPy array for its memory. The pointer
  // is good only until the resize below, which may move that memory.
  std::size_t* const into = chosen.mutable_data();
  select_students_call call = New_Call(job_count);
  std::int64_t answer = 0;
  {
    const py::gil_scoped_release unlocked;
    answer = select_students_choose_ex(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                       of.budget, into, &call);
  }
  // On a failure the array goes with the exception, so the caller gets no partly written
  // selection.
  if (answer < 0) Raise_Failure(answer, call, of);
  // Cuts the array to the indices written: 3 chosen out of 5 students leave a length of 3. This
  // has to come before the view, because NumPy refuses to resize an array that something else
  // refers to.
  chosen.resize({static_cast<py::ssize_t>(answer)});
  // The view refers to the array it was made from, which keeps the memory alive after chosen goes.
  // An index is far below 2**63, so it reads the same signed as unsigned.
  return chosen.attr("view")(py::dtype::of<std::int64_t>());
}

// An int gives a Python scalar; anything else, an array of its shape.
template <class Result, class Rule>
py::object Per_Time(py::handle hhmm, const Rule& rule) {
  // A plain int first, which needs no NumPy.
  const bool is_array = !PyLong_Check(hhmm.ptr()) && py::isinstance<py::array>(hhmm);
  // PyIndex_Check looks only at the type, and NumPy's array type has __index__ whatever the shape,
  // so arrays have to be ruled out first. A NumPy scalar is not an array and goes this way:
  // numpy.int64(975) gives minutes_of the int 615. A zero-dimensional array goes on below and
  // gives an array.
  if (!is_array && PyIndex_Check(hhmm.ptr()) != 0) return py::cast(rule(Int32_Of(hhmm, "hhmm")));
  // NumPy would make an array of a str; this refuses it as the solver does.
  Refuse_Str(hhmm, "hhmm");
  // An array is used as it is. For a sequence asarray works out the shape, so [[900, 975], [1260,
  // 1300]] gives a 2 by 2 result.
  const py::object array = is_array ? py::reinterpret_borrow<py::object>(hhmm)
                                    : py::module_::import("numpy").attr("asarray")(hhmm);
  // Any shape is allowed here, unlike for times and costs, and the name makes an error point at
  // the element, as in hhmm[1, 2].
  const Int32_Array times(array, "hhmm", true);
  py::array_t<Result> result(times.shape());
  Result* const into = result.mutable_data();
  // Both sides are in C order, the new array by NumPy's default and times by its contract, so one
  // flat index pairs the elements at any number of dimensions. The GIL stays held throughout.
  for (std::size_t i = 0; i < times.size(); ++i) into[i] = rule(times.data()[i]);
  return result;
}

py::object Minutes_Of_Python(py::handle hhmm) {
  return Per_Time<std::int32_t>(hhmm, [](std::int32_t time) { return Minutes_Of(time); });
}

py::object Is_Illegal_Time_Python(py::handle hhmm) {
  return Per_Time<bool>(hhmm, [](std::int32_t time) { return Is_Illegal_Time(time); });
}

// The functions are the module's own, as functions written in C are, rather
// than pybind11's, which help() shows as methods of a PyCapsule and which
// cost more per call. So each takes its arguments, in the vectorcall
// protocol, and turns C++ exceptions into Python's here.
template <class Body>
PyObject* Guarded(const Body& body) noexcept {
  // The caller is CPython's C code, which a C++ exception must not unwind through. On success
  // release() hands over the reference, which the caller then owns; without it the object would
  // lose that reference on return.
  try {
    return body().release().ptr();
  } catch (...) {
    // Called inside the handler, while the exception is still the current one. A null result tells
    // CPython that an exception is set, so one must be set before the return below.
    Set_Python_Error();
  }
  return nullptr;
}

// The case by position or by name, and the job count by name alone.
constexpr std::array<const char*, 5> kCaseNames = {"times", "costs", "gap", "budget", "jobs"};
// The first four names may be given by position; jobs, the fifth, may not, which is the * in the
// docstrings.
constexpr std::size_t kCasePositional = 4;
constexpr std::array<const char*, 1> kTimeNames = {"hhmm"};

PyObject* Largest_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return Guarded([&] {
    // The names are bound by position, so their order here must be that of kCaseNames. Swapping
    // two would still compile, as all are handles. jobs is null when left out, which Jobs_Of tells
    // apart from None.
    const auto [times, costs, gap, budget, jobs] =
        Arguments_Of("largest", kCaseNames, args, nargs, kwnames, kCasePositional);
    return py::int_(Largest(times, costs, gap, budget, jobs));
  });
}

PyObject* Choose_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return Guarded([&] {
    const auto [times, costs, gap, budget, jobs] =
        Arguments_Of("choose", kCaseNames, args, nargs, kwnames, kCasePositional);
    return Choose(times, costs, gap, budget, jobs);
  });
}

PyObject* Minutes_Of_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return Guarded([&] {
    const auto [hhmm] = Arguments_Of("minutes_of", kTimeNames, args, nargs, kwnames);
    return Minutes_Of_Python(hhmm);
  });
}

PyObject* Is_Illegal_Time_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  return Guarded([&] {
    const auto [hhmm] = Arguments_Of("is_illegal_time", kTimeNames, args, nargs, kwnames);
    return Is_Illegal_Time_Python(hhmm);
  });
}

// The order must match the binding in Run_Entry and the signature in kRunDoc.
constexpr std::array<const char*, 5> kRunNames = {"source", "output", "jobs", "chosen",
                                                  "first_case"};
constexpr std::array<const char*, 2> kReadCasesNames = {"source", "first_case"};

PyObject* Run_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  return Guarded([&] {
    // The 2 lets source and output be given by position, and the 1 makes only source required. The
    // others may arrive as null handles, which Run and its helpers check for before use.
    const auto [source, output, jobs, chosen, first_case] =
        Arguments_Of("run", kRunNames, args, nargs, kwnames, 2, 1);
    return Run(source, output, jobs, chosen, first_case);
  });
}

PyObject* Read_Cases_Entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return Guarded([&] {
    const auto [source, first_case] =
        Arguments_Of("read_cases", kReadCasesNames, args, nargs, kwnames, 1);
    // The source is opened up and first_case checked in this call, so a wrong type raises here and
    // not at the first step of the iteration. Errors in the cases themselves come later, from
    // Cases::Next.
    return Read_Cases(source, first_case);
  });
}

// The entry is a template argument of an exact type, so the compiler checks its signature before
// the cast throws the type away. A function of another shape, cast directly, would compile and
// then be called with the wrong arguments. The step through void (*)() keeps compilers from
// warning about the mismatched types.
template <PyObject* (*Entry)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)>
PyMethodDef Function(const char* name, const char* doc) {
  // CPython calls a METH_FASTCALL | METH_KEYWORDS function through this type.
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

// CPython keeps pointers into these for the module's life.
std::array<PyMethodDef, 6> functions = {
    Function<Largest_Entry>("largest", kLargestDoc),
    Function<Choose_Entry>("choose", kChooseDoc),
    Function<Minutes_Of_Entry>("minutes_of", kMinutesOfDoc),
    Function<Is_Illegal_Time_Entry>("is_illegal_time", kIsIllegalTimeDoc),
    Function<Run_Entry>("run", kRunDoc),
    Function<Read_Cases_Entry>("read_cases", kReadCasesDoc)};

}  // namespace

}  // namespace select_students::python

PYBIND11_MODULE(_core, module) {
  namespace python = select_students::python;
  namespace py = pybind11;
  module.doc() = "The compiled functions of select_students; use that package instead.";
  module.attr("__version__") = SELECT_STUDENTS_VERSION;
  // Each function names the package as its module, where its users find it
  // (help(), pickle).
  const py::str package("select_students");
  // By reference, because each function object keeps the address of its definition; a copy in the
  // loop would be gone after one turn.
  for (PyMethodDef& function : python::functions) {
    // The second argument is what the entries receive as their unused first parameter, and the
    // third becomes the function's __module__.
    PyObject* const made = PyCFunction_NewEx(&function, module.ptr(), package.ptr());
    if (made == nullptr) throw py::error_already_set();
    // PyCFunction_NewEx returns a new reference, so it is stolen, not borrowed; borrowing would
    // leak one per function.
    module.attr(function.ml_name) = py::reinterpret_steal<py::object>(made);
  }
  // Registers the Cases class, without which the cast in Read_Cases would fail with a TypeError
  // for an unknown type.
  python::Add_Stream_Types(module);
}
