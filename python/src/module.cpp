// The Python module select_students: the library's C functions over the
// caller's arrays, which they read in place, and the program's own HHMM
// rules over ints and NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "cases/cases.hpp"  // Is_Refused_Budget, Is_Refused_Cost
#include "integers.hpp"
#include "library/library.hpp"  // detail::kMostStudents
#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

namespace select_students::python {

namespace {

// Each docstring starts with the signature that help() and
// inspect.signature() show; the types are in the stub.
constexpr const char* kModuleDoc = R"(The largest budgeted selection of students spaced in time.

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
)";

constexpr const char* kLargestDoc = R"(largest(times, costs, gap, budget)
--

The largest number of students who can be chosen: their costs add up to at
most budget, and in time order each lies more than gap minutes after the one
before.

times[i] is student i's time in minutes (any 32-bit value; minutes_of
converts HHMM) and costs[i] its cost, 0 or more. Both may be any sequence or
buffer of integers; a C-contiguous numpy.int32 array is read in place, and
anything else is converted once. gap is any 32-bit integer: with a negative
gap, students at the same time may both be chosen. budget is 0 or more.

The GIL is released while the solver runs, so other threads run meanwhile;
none may write to times or costs until this returns.

Raises ValueError for a negative budget or cost, naming it (costs[3]), and
for times and costs of different lengths; OverflowError for a value outside
32 bits; TypeError for one that is not an integer; MemoryError when memory
runs out; RuntimeError for a fault of the library itself.
)";

constexpr const char* kChooseDoc = R"(choose(times, costs, gap, budget)
--

One best selection of the students, for the same arguments as largest: a
numpy.int64 array of as many indices into times and costs (from 0) as
largest gives, in time order, students of equal times in input order. The
select-students program chooses the same students.

It finds the answer and the selection by two searches that check each other,
so it takes about twice the time of largest. The GIL is released while they
run; no thread may write to times or costs until this returns. Raises what
largest raises.
)";

constexpr const char* kMinutesOfDoc = R"(minutes_of(hhmm)
--

A time written HHMM in minutes after 00:00, as the select-students program
reads it: hours * 60 + minutes, both parts truncated toward zero, the hour
part unchecked (2400 is 1440, -30 is -30, 975 is 615).

hhmm is an int, giving an int, or a NumPy array (or a sequence) of integers,
giving a numpy.int32 array of the same shape. Raises OverflowError for a
value outside 32 bits and TypeError for one that is not an integer.
)";

constexpr const char* kIsIllegalTimeDoc = R"(is_illegal_time(hhmm)
--

Whether the minute part of a time written HHMM exceeds 59 (975, 1260): the
times that the select-students program warns about, and still uses as
minutes_of converts them.

hhmm is an int, giving a bool, or a NumPy array (or a sequence) of integers,
giving a numpy.bool_ array of the same shape. Raises what minutes_of raises.
)";

// A case as the C functions take it.
struct Case {
  Case(const py::object& times_in, const py::object& costs_in, const py::object& gap_in,
       const py::object& budget_in)
      : times(times_in, "times", false),
        costs(costs_in, "costs", false),
        gap(Int32_Of(gap_in, "gap")),
        budget(Int32_Of(budget_in, "budget")) {
    if (times.size() != costs.size()) {
      Raise(PyExc_ValueError, "len(times) = " + std::to_string(times.size()) +
                                  " but len(costs) = " + std::to_string(costs.size()));
    }
  }

  Int32_Array times;
  Int32_Array costs;
  std::int32_t gap;
  std::int32_t budget;
};

// The C functions' codes as Python's exceptions. A refused argument is
// found again here only to be named, by the rules that the library judged
// it by.
[[noreturn]] void Raise_Failure(std::int64_t code, const Case& of) {
  if (code == SELECT_STUDENTS_NO_MEMORY) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  if (code == SELECT_STUDENTS_BAD_ARGUMENT) {
    if (Is_Refused_Budget(of.budget)) {
      Raise(PyExc_ValueError, "budget = " + std::to_string(of.budget) + " is negative");
    }
    for (std::size_t i = 0; i < of.costs.size(); ++i) {
      if (Is_Refused_Cost(of.costs.data()[i])) {
        Raise(PyExc_ValueError, of.costs.Element_Name(i) + " = " +
                                    std::to_string(of.costs.data()[i]) + " is negative");
      }
    }
    if (of.times.size() > detail::kMostStudents) {
      Raise(PyExc_ValueError, std::to_string(of.times.size()) +
                                  " students, more than the library takes (" +
                                  std::to_string(detail::kMostStudents) + ")");
    }
  }
  Raise(PyExc_RuntimeError, "select_students: the library failed with code " +
                                std::to_string(code) + " (an internal error)");
}

std::int64_t Largest(const py::object& times, const py::object& costs, const py::object& gap,
                     const py::object& budget) {
  const Case of(times, costs, gap, budget);
  std::int64_t answer = 0;
  {
    const py::gil_scoped_release unlocked;
    answer = select_students_largest(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                     of.budget);
  }
  if (answer < 0) Raise_Failure(answer, of);
  return answer;
}

py::object Choose(const py::object& times, const py::object& costs, const py::object& gap,
                  const py::object& budget) {
  const Case of(times, costs, gap, budget);
  // The C function writes size_t; NumPy's view makes them the promised
  // int64 without a copy.
  static_assert(sizeof(std::size_t) == sizeof(std::int64_t));
  py::array_t<std::size_t> chosen(static_cast<py::ssize_t>(of.times.size()));
  std::size_t* const into = chosen.mutable_data();
  std::int64_t answer = 0;
  {
    const py::gil_scoped_release unlocked;
    answer = select_students_choose(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                    of.budget, into);
  }
  if (answer < 0) Raise_Failure(answer, of);
  chosen.resize({static_cast<py::ssize_t>(answer)});
  return chosen.attr("view")(py::dtype::of<std::int64_t>());
}

// An int gives a Python scalar; anything else, an array of its shape.
template <class Result, class Rule>
py::object Per_Time(const py::object& hhmm, const Rule& rule) {
  // A plain int first, which needs no NumPy.
  const bool is_array = !PyLong_Check(hhmm.ptr()) && py::isinstance<py::array>(hhmm);
  if (!is_array && PyIndex_Check(hhmm.ptr()) != 0) return py::cast(rule(Int32_Of(hhmm, "hhmm")));
  // NumPy would make an array of a str; this refuses it as the solver does.
  Refuse_Str(hhmm, "hhmm");
  const py::object array = is_array ? hhmm : py::module_::import("numpy").attr("asarray")(hhmm);
  const Int32_Array times(array, "hhmm", true);
  py::array_t<Result> result(times.shape());
  Result* const into = result.mutable_data();
  for (std::size_t i = 0; i < times.size(); ++i) into[i] = rule(times.data()[i]);
  return result;
}

py::object Minutes_Of_Python(const py::object& hhmm) {
  return Per_Time<std::int32_t>(hhmm, [](std::int32_t time) { return Minutes_Of(time); });
}

py::object Is_Illegal_Time_Python(const py::object& hhmm) {
  return Per_Time<bool>(hhmm, [](std::int32_t time) { return Is_Illegal_Time(time); });
}

// The functions are the module's own, bound to it as functions written in C
// are, rather than pybind11's functions bound to a capsule, which help()
// shows as "method of builtins.PyCapsule instance". So each takes its
// arguments and turns C++ exceptions into Python's here.
template <class Body>
PyObject* Guarded(const Body& body) noexcept {
  try {
    return body().release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "select_students: unknown C++ exception");
  }
  return nullptr;
}

// The arguments, borrowed from the call, which holds them until it returns.
struct Case_Arguments {
  PyObject* times = nullptr;
  PyObject* costs = nullptr;
  PyObject* gap = nullptr;
  PyObject* budget = nullptr;
};

Case_Arguments Parse_Case(PyObject* args, PyObject* keywords, const char* format) {
  static std::array<const char*, 5> names = {"times", "costs", "gap", "budget", nullptr};
  Case_Arguments given;
  if (PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(names.data()),
                                  &given.times, &given.costs, &given.gap, &given.budget) == 0) {
    throw py::error_already_set();
  }
  return given;
}

py::object Parse_Time(PyObject* args, PyObject* keywords, const char* format) {
  static std::array<const char*, 2> names = {"hhmm", nullptr};
  PyObject* hhmm = nullptr;
  if (PyArg_ParseTupleAndKeywords(args, keywords, format, const_cast<char**>(names.data()),
                                  &hhmm) == 0) {
    throw py::error_already_set();
  }
  return py::reinterpret_borrow<py::object>(hhmm);
}

py::object Borrowed(PyObject* argument) { return py::reinterpret_borrow<py::object>(argument); }

PyObject* Largest_Entry(PyObject* /*module*/, PyObject* args, PyObject* keywords) {
  return Guarded([&] {
    const Case_Arguments given = Parse_Case(args, keywords, "OOOO:largest");
    return py::int_(Largest(Borrowed(given.times), Borrowed(given.costs), Borrowed(given.gap),
                            Borrowed(given.budget)));
  });
}

PyObject* Choose_Entry(PyObject* /*module*/, PyObject* args, PyObject* keywords) {
  return Guarded([&] {
    const Case_Arguments given = Parse_Case(args, keywords, "OOOO:choose");
    return Choose(Borrowed(given.times), Borrowed(given.costs), Borrowed(given.gap),
                  Borrowed(given.budget));
  });
}

PyObject* Minutes_Of_Entry(PyObject* /*module*/, PyObject* args, PyObject* keywords) {
  return Guarded([&] { return Minutes_Of_Python(Parse_Time(args, keywords, "O:minutes_of")); });
}

PyObject* Is_Illegal_Time_Entry(PyObject* /*module*/, PyObject* args, PyObject* keywords) {
  return Guarded(
      [&] { return Is_Illegal_Time_Python(Parse_Time(args, keywords, "O:is_illegal_time")); });
}

template <PyObject* (*Entry)(PyObject*, PyObject*, PyObject*)>
PyMethodDef Function(const char* name, const char* doc) {
  // CPython calls a METH_KEYWORDS function through this type.
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry)),
          METH_VARARGS | METH_KEYWORDS, doc};
}

// CPython keeps pointers into this for the module's life.
std::array<PyMethodDef, 5> functions = {
    Function<Largest_Entry>("largest", kLargestDoc), Function<Choose_Entry>("choose", kChooseDoc),
    Function<Minutes_Of_Entry>("minutes_of", kMinutesOfDoc),
    Function<Is_Illegal_Time_Entry>("is_illegal_time", kIsIllegalTimeDoc),
    PyMethodDef{nullptr, nullptr, 0, nullptr}};

}  // namespace

}  // namespace select_students::python

PYBIND11_MODULE(select_students, module) {
  namespace python = select_students::python;
  module.doc() = python::kModuleDoc;
  module.attr("__version__") = SELECT_STUDENTS_VERSION;
  if (PyModule_AddFunctions(module.ptr(), python::functions.data()) != 0) {
    throw pybind11::error_already_set();
  }
}
