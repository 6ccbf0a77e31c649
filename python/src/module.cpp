// The compiled part of the Python package select_students
// (select_students._core): the library's C functions over the caller's
// arrays, which they read in place, and the program's own HHMM rules over
// ints and NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "integers.hpp"
#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

namespace select_students::python {

namespace {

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

// The C functions' codes as Python's exceptions; a refused argument is
// named from the call's report.
[[noreturn]] void Raise_Failure(std::int64_t code, const select_students_call& call,
                                const Case& of) {
  if (code == SELECT_STUDENTS_NO_MEMORY) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  if (code == SELECT_STUDENTS_BAD_ARGUMENT) {
    switch (call.refused) {
      case SELECT_STUDENTS_REFUSED_BUDGET:
        Raise(PyExc_ValueError, "budget = " + std::to_string(call.value) + " is negative");
      case SELECT_STUDENTS_REFUSED_COST:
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
  Raise(PyExc_RuntimeError, "select_students: the library failed with code " +
                                std::to_string(code) + " (an internal error)");
}

// A call that reports what it refuses, with the library's defaults.
select_students_call New_Call() {
  select_students_call call{};
  call.size = sizeof call;
  return call;
}

std::int64_t Largest(const py::object& times, const py::object& costs, const py::object& gap,
                     const py::object& budget) {
  const Case of(times, costs, gap, budget);
  select_students_call call = New_Call();
  std::int64_t answer = 0;
  {
    const py::gil_scoped_release unlocked;
    answer = select_students_largest_ex(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                        of.budget, &call);
  }
  if (answer < 0) Raise_Failure(answer, call, of);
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
  select_students_call call = New_Call();
  std::int64_t answer = 0;
  {
    const py::gil_scoped_release unlocked;
    answer = select_students_choose_ex(of.times.data(), of.costs.data(), of.times.size(), of.gap,
                                       of.budget, into, &call);
  }
  if (answer < 0) Raise_Failure(answer, call, of);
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

}  // namespace

}  // namespace select_students::python

PYBIND11_MODULE(_core, module) {
  namespace python = select_students::python;
  namespace py = pybind11;
  // The package's __init__.py gives each function its signature and its
  // documentation, and checks the number and names of the arguments.
  module.doc() = "The compiled functions of select_students; use that package instead.";
  module.attr("__version__") = SELECT_STUDENTS_VERSION;
  module.def("largest", &python::Largest, py::arg("times"), py::arg("costs"), py::arg("gap"),
             py::arg("budget"));
  module.def("choose", &python::Choose, py::arg("times"), py::arg("costs"), py::arg("gap"),
             py::arg("budget"));
  module.def("minutes_of", &python::Minutes_Of_Python, py::arg("hhmm"));
  module.def("is_illegal_time", &python::Is_Illegal_Time_Python, py::arg("hhmm"));
}
