// C++ exceptions as Python's: the error that a function of the module, or
// a callback into Python, sets when the C++ code beneath it throws.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <new>

namespace select_students::python {

// Sets Python's error for the exception being handled, from within a
// catch block: a Python error as it was raised, MemoryError for memory that
// ran out, RuntimeError for anything else. The outer catch takes what the
// handlers themselves might throw.
inline void Set_Python_Error() noexcept {
  try {
    try {
      throw;
    } catch (pybind11::error_already_set& error) {
      error.restore();
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& error) {
      PyErr_SetString(PyExc_RuntimeError, error.what());
    }
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "select_students: unknown C++ exception");
  }
}

}  // namespace select_students::python
