// Python's integers as the library's 32-bit ones. An argument whose memory
// already holds them that way is read in place; anything else is converted
// once. Every error names the argument, and the element as Python writes it
// (costs[3], hhmm[1, 2]).
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace select_students::python {

namespace py = pybind11;

// Sets a Python exception of that type and throws it to pybind11.
[[noreturn]] void Raise(PyObject* type, const std::string& message);

// A Python integer (anything with __index__) as 32 bits: TypeError for
// anything else, OverflowError outside 32 bits.
std::int32_t Int32_Of(py::handle value, const std::string& name);

// The job count that a keyword jobs asks for: if_absent where it is left
// out (null), and 0, the library's default, for None. ValueError below 1,
// and what Int32_Of raises.
unsigned Jobs_Of(py::handle jobs, unsigned if_absent);

// TypeError for a str, which iterates over characters and which NumPy
// would make an array of.
void Refuse_Str(py::handle object, const std::string& name);

// The integers of a buffer (a NumPy array of any integer type, an
// array.array, a memoryview) or of any other iterable, in C order. A
// C-contiguous buffer of native 32-bit signed integers is read in place and
// held until this goes; it must not change meanwhile. Needs the GIL to be
// made and to go, not to be read.
class Int32_Array {
 public:
  // One dimension, unless any_shape. TypeError for a str or for an element
  // that is not an integer, OverflowError for one outside 32 bits,
  // ValueError for a buffer of other dimensions, MemoryError.
  Int32_Array(py::handle object, std::string name, bool any_shape);
  ~Int32_Array();
  Int32_Array(const Int32_Array&) = delete;
  Int32_Array& operator=(const Int32_Array&) = delete;

  const std::int32_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::vector<py::ssize_t>& shape() const { return shape_; }

  // Element k in C order as Python writes it: times[3], hhmm[1, 2], hhmm[()].
  std::string Element_Name(std::size_t k) const;

 private:
  bool Take_Buffer(bool any_shape);
  void Take_Iterable(py::handle object);

  std::string name_;
  Py_buffer view_{};
  bool holds_view_ = false;
  std::vector<std::int32_t> copy_;
  std::vector<py::ssize_t> shape_;
  const std::int32_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace select_students::python
