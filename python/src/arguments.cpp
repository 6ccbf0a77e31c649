// A call's arguments checked as Python checks them for a function written
// in Python.
#include "arguments.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace select_students::python {

namespace {

// Python's list of names: 'a', 'a' and 'b', 'a', 'b', and 'c'.
std::string Listed(std::span<const char* const> names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += names.size() == 2 ? " and " : k + 1 == names.size() ? ", and " : ", ";
    text += std::string("'") + names[k] + "'";
  }
  return text;
}

}  // namespace

void Take_Arguments(const char* function, std::span<const char* const> names,
                    std::size_t positional, std::size_t required, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> parameters) {
  const auto count = static_cast<Py_ssize_t>(positional);
  std::fill(parameters.begin(), parameters.end(), nullptr);
  std::copy_n(args, std::min(nargs, count), parameters.begin());
  // Names first, then the count by position, then what is missing, in the
  // order that Python checks them.
  const Py_ssize_t named = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < named; ++k) {
    PyObject* const name = PyTuple_GET_ITEM(kwnames, k);
    const auto found = std::find_if(names.begin(), names.end(), [&](const char* own) {
      return PyUnicode_CompareWithASCIIString(name, own) == 0;
    });
    if (found == names.end()) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
      throw py::error_already_set();
    }
    PyObject*& parameter = parameters[static_cast<std::size_t>(found - names.begin())];
    if (parameter != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", function, name);
      throw py::error_already_set();
    }
    parameter = args[nargs + k];
  }
  if (nargs > count) {
    // More than one, as each function takes at least one. Keyword-only
    // arguments given are counted apart, as Python counts them.
    const auto keyword_only = static_cast<Py_ssize_t>(
        std::count_if(parameters.begin() + count, parameters.end(),
                      [](const PyObject* given) { return given != nullptr; }));
    std::string besides;
    if (keyword_only > 0) {
      besides = std::string(" positional arguments (and ") + std::to_string(keyword_only) +
                " keyword-only argument" + (keyword_only == 1 ? "" : "s") + ")";
    }
    // Python's words: "takes 4 positional arguments", "takes from 1 to 2".
    const std::string takes = required == positional ? std::to_string(count)
                                                     : "from " + std::to_string(required) + " to " +
                                                           std::to_string(count);
    PyErr_Format(PyExc_TypeError, "%s() takes %s positional argument%s but %zd%s were given",
                 function, takes.c_str(), count == 1 ? "" : "s", nargs, besides.c_str());
    throw py::error_already_set();
  }
  std::vector<const char*> missing;
  for (std::size_t k = 0; k < required; ++k) {
    if (parameters[k] == nullptr) missing.push_back(names[k]);
  }
  if (!missing.empty()) {
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s", function,
                 missing.size(), missing.size() == 1 ? "" : "s", Listed(missing).c_str());
    throw py::error_already_set();
  }
}

}  // namespace select_students::python
