// The arguments of a call to a function written in C with METH_FASTCALL |
// METH_KEYWORDS, taken as Python takes those of a function written in
// Python with the same parameters: each once, by position or by name, and
// refused in Python's own words.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace select_students::python {

namespace py = pybind11;

// Fills parameters, one per name (at least one), with the arguments of a
// call to function(names..., *, keywords...), borrowed from the call: the
// first positional names may be given by position or by name, and the first
// required of those must be given; the rest only by name. What is left out
// is null. TypeError for too many arguments by position, for one given
// twice or by an unknown name, and for any required one missing.
void Take_Arguments(const char* function, std::span<const char* const> names,
                    std::size_t positional, std::size_t required, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> parameters);

// The same, with a call that gives positional parameters by position alone,
// every required one among them, taken at once. Every positional parameter
// is required unless required says fewer.
template <std::size_t N>
std::array<py::handle, N> Arguments_Of(const char* function,
                                       const std::array<const char*, N>& names,
                                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                       std::size_t positional = N, std::size_t required = N) {
  required = std::min(required, positional);
  std::array<PyObject*, N> given{};
  if (kwnames == nullptr && nargs >= static_cast<Py_ssize_t>(required) &&
      nargs <= static_cast<Py_ssize_t>(positional)) {
    std::copy_n(args, nargs, given.begin());
  } else {
    Take_Arguments(function, names, positional, required, args, nargs, kwnames, given);
  }
  std::array<py::handle, N> handles;
  std::copy(given.begin(), given.end(), handles.begin());
  return handles;
}

}  // namespace select_students::python
