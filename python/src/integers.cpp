#include "integers.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace select_students::python {

namespace {

constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();

std::string Type_Name(PyObject* object) {
  return std::string("'") + Py_TYPE(object)->tp_name + "'";
}

std::string Text_Of(PyObject* object) {
  const py::object text = py::reinterpret_steal<py::object>(PyObject_Str(object));
  if (!text) throw py::error_already_set();
  return py::cast<std::string>(text);
}

// name is called only for an error, so that a long conversion builds no
// names.
template <class Name>
std::int32_t Checked_Int32(PyObject* item, const Name& name) {
  py::object index;
  if (!PyLong_Check(item)) {
    PyObject* const as_index = PyNumber_Index(item);
    if (as_index == nullptr) {
      if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
      PyErr_Clear();
      Raise(PyExc_TypeError, name() + " must be an integer, not " + Type_Name(item));
    }
    index = py::reinterpret_steal<py::object>(as_index);
    item = as_index;
  }
  // Cannot fail on an int: only its size can be too large.
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
  if (overflow != 0 || value < kLeast || value > kMost) {
    Raise(PyExc_OverflowError, name() + " = " + Text_Of(item) + " does not fit in 32 bits");
  }
  return static_cast<std::int32_t>(value);
}

// How a buffer's format string lays out an integer, if it is one: struct
// module codes, with an optional byte order first.
struct Integer_Layout {
  bool is_integer = false;
  bool is_signed = false;
  bool is_native = true;  // byte order
  bool is_little = std::endian::native == std::endian::little;
};

Integer_Layout Layout_Of(const char* format, Py_ssize_t item_size) {
  // The buffer protocol's default, for an exporter that names no format.
  std::string_view code = format == nullptr ? "B" : format;
  Integer_Layout layout;
  if (!code.empty() && std::string_view("@=<>!").find(code.front()) != std::string_view::npos) {
    if (code.front() == '<' || code.front() == '>' || code.front() == '!') {
      layout.is_little = code.front() == '<';
      layout.is_native = layout.is_little == (std::endian::native == std::endian::little);
    }
    code.remove_prefix(1);
  }
  const bool sized = item_size == 1 || item_size == 2 || item_size == 4 || item_size == 8;
  if (code.size() != 1 || !sized) return layout;
  layout.is_signed = std::string_view("bhilqn").find(code.front()) != std::string_view::npos;
  layout.is_integer =
      layout.is_signed || std::string_view("BHILQN?").find(code.front()) != std::string_view::npos;
  return layout;
}

// One item of a buffer as 64 bits, sign-extended where it is signed.
std::uint64_t Bits_At(const unsigned char* item, std::size_t size, const Integer_Layout& layout) {
  std::uint64_t bits = 0;
  for (std::size_t b = 0; b < size; ++b) {
    bits = bits << 8 | item[layout.is_little ? size - 1 - b : b];
  }
  const std::size_t width = 8 * size;
  if (layout.is_signed && width < 64 && (bits >> (width - 1) & 1) != 0) {
    bits |= ~std::uint64_t{0} << width;
  }
  return bits;
}

// The same for an item in this machine's byte order, read as its own type
// in one load rather than byte by byte.
template <class Item>
std::uint64_t Native_Bits(const unsigned char* item) {
  Item value{};
  std::memcpy(&value, item, sizeof value);
  if constexpr (std::is_signed_v<Item>) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  } else {
    return value;
  }
}

// Reads each item of view with read, in C order, into into; fail(k, bits)
// is called for the first item that does not fit in 32 bits, and must throw.
template <class Read, class Fail>
void Copy_Items(const Py_buffer& view, bool is_signed, std::int32_t* into, std::size_t count,
                const Read& read, const Fail& fail) {
  const auto* const base = static_cast<const unsigned char*>(view.buf);
  const auto take = [&](std::size_t k, Py_ssize_t offset) {
    const std::uint64_t bits = read(base + offset);
    const bool fits = is_signed ? static_cast<std::int64_t>(bits) >= kLeast &&
                                      static_cast<std::int64_t>(bits) <= kMost
                                : bits <= static_cast<std::uint64_t>(kMost);
    if (!fits) fail(k, bits);
    into[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(bits));
  };
  // Items a fixed step apart, as most are, in a plain loop.
  if (view.ndim <= 1 || PyBuffer_IsContiguous(&view, 'C') != 0) {
    const Py_ssize_t step = view.ndim == 1 ? view.strides[0] : view.itemsize;
    for (std::size_t k = 0; k < count; ++k) take(k, static_cast<Py_ssize_t>(k) * step);
    return;
  }
  const auto dims = static_cast<std::size_t>(view.ndim);
  std::vector<Py_ssize_t> index(dims, 0);
  Py_ssize_t offset = 0;
  for (std::size_t k = 0; k < count; ++k) {
    take(k, offset);
    // On to the next item: the last index moves fastest.
    for (std::size_t d = dims; d-- > 0;) {
      offset += view.strides[d];
      if (++index[d] < view.shape[d]) break;
      offset -= view.strides[d] * view.shape[d];
      index[d] = 0;
    }
  }
}

// Items of Signed's size, as Signed or as its unsigned counterpart.
template <class Signed, class Fail>
void Copy_Native(const Py_buffer& view, bool is_signed, std::int32_t* into, std::size_t count,
                 const Fail& fail) {
  using Unsigned = std::make_unsigned_t<Signed>;
  if (is_signed) {
    const auto read = [](const unsigned char* item) { return Native_Bits<Signed>(item); };
    Copy_Items(view, true, into, count, read, fail);
  } else {
    const auto read = [](const unsigned char* item) { return Native_Bits<Unsigned>(item); };
    Copy_Items(view, false, into, count, read, fail);
  }
}

}  // namespace

void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

std::int32_t Int32_Of(py::handle value, const std::string& name) {
  return Checked_Int32(value.ptr(), [&] { return name; });
}

unsigned Jobs_Of(py::handle jobs, unsigned if_absent) {
  if (!jobs) return if_absent;
  if (jobs.is_none()) return 0;
  const std::int32_t count = Int32_Of(jobs, "jobs");
  if (count < 1) {
    Raise(PyExc_ValueError,
          "jobs = " + std::to_string(count) + " is less than 1 (None takes the default)");
  }
  return static_cast<unsigned>(count);
}

void Refuse_Str(py::handle object, const std::string& name) {
  if (PyUnicode_Check(object.ptr())) {
    Raise(PyExc_TypeError, name + " must be integers in a sequence or a buffer, not 'str'");
  }
}

Int32_Array::Int32_Array(py::handle object, std::string name, bool any_shape)
    : name_(std::move(name)) {
  Refuse_Str(object, name_);
  if (PyObject_CheckBuffer(object.ptr())) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_RECORDS_RO) == 0) {
      holds_view_ = true;
      if (Take_Buffer(any_shape)) return;
      PyBuffer_Release(&view_);
      holds_view_ = false;
    } else if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
      throw py::error_already_set();
    } else {
      // A buffer that cannot be read as plain items (NumPy's datetimes, say)
      // may still iterate over integers.
      PyErr_Clear();
    }
  }
  Take_Iterable(object);
}

Int32_Array::~Int32_Array() {
  if (holds_view_) PyBuffer_Release(&view_);
}

// False for a one-dimensional buffer of other items than integers, which
// may still iterate over Python integers (NumPy's arrays of objects).
bool Int32_Array::Take_Buffer(bool any_shape) {
  const Integer_Layout layout = Layout_Of(view_.format, view_.itemsize);
  if (!layout.is_integer) {
    if (view_.ndim == 1) return false;
    Raise(PyExc_TypeError, name_ + " must hold integers, not items of format '" +
                               (view_.format == nullptr ? "B" : view_.format) + "'");
  }
  if (!any_shape && view_.ndim != 1) {
    Raise(PyExc_ValueError,
          name_ + " must be one-dimensional, not " + std::to_string(view_.ndim) + "-dimensional");
  }
  shape_.assign(view_.shape, view_.shape + view_.ndim);
  size_ = static_cast<std::size_t>(view_.len / view_.itemsize);
  const bool aligned = reinterpret_cast<std::uintptr_t>(view_.buf) % alignof(std::int32_t) == 0;
  if (layout.is_signed && layout.is_native && view_.itemsize == 4 && aligned &&
      PyBuffer_IsContiguous(&view_, 'C') != 0) {
    data_ = static_cast<const std::int32_t*>(view_.buf);
    return true;
  }

  copy_.resize(size_);
  const auto fail = [&](std::size_t k, std::uint64_t bits) {
    const std::string value =
        layout.is_signed ? std::to_string(static_cast<std::int64_t>(bits)) : std::to_string(bits);
    Raise(PyExc_OverflowError, Element_Name(k) + " = " + value + " does not fit in 32 bits");
  };
  std::int32_t* const into = copy_.data();
  const bool is_signed = layout.is_signed;
  switch (layout.is_native ? view_.itemsize : 0) {
    case 1:
      Copy_Native<std::int8_t>(view_, is_signed, into, size_, fail);
      break;
    case 2:
      Copy_Native<std::int16_t>(view_, is_signed, into, size_, fail);
      break;
    case 4:
      Copy_Native<std::int32_t>(view_, is_signed, into, size_, fail);
      break;
    case 8:
      Copy_Native<std::int64_t>(view_, is_signed, into, size_, fail);
      break;
    default: {
      const auto item_size = static_cast<std::size_t>(view_.itemsize);
      const auto read = [&](const unsigned char* item) { return Bits_At(item, item_size, layout); };
      Copy_Items(view_, is_signed, into, size_, read, fail);
    }
  }
  data_ = copy_.data();
  // The copy is all that is read from here on.
  PyBuffer_Release(&view_);
  holds_view_ = false;
  return true;
}

void Int32_Array::Take_Iterable(py::handle object) {
  PyObject* const iterator = PyObject_GetIter(object.ptr());
  if (iterator == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    Raise(PyExc_TypeError,
          name_ + " must be integers in a sequence or a buffer, not " + Type_Name(object.ptr()));
  }
  const py::object held_iterator = py::reinterpret_steal<py::object>(iterator);
  const Py_ssize_t hint = PyObject_LengthHint(object.ptr(), 0);
  if (hint < 0) throw py::error_already_set();
  copy_.reserve(static_cast<std::size_t>(hint));
  while (PyObject* const item = PyIter_Next(iterator)) {
    const py::object held_item = py::reinterpret_steal<py::object>(item);
    copy_.push_back(
        Checked_Int32(item, [&] { return name_ + "[" + std::to_string(copy_.size()) + "]"; }));
  }
  if (PyErr_Occurred() != nullptr) throw py::error_already_set();
  shape_ = {static_cast<py::ssize_t>(copy_.size())};
  data_ = copy_.data();
  size_ = copy_.size();
}

// An element exists only where no extent is 0.
std::string Int32_Array::Element_Name(std::size_t k) const {
  if (shape_.empty()) return name_ + "[()]";
  std::vector<std::size_t> index(shape_.size());
  for (std::size_t d = shape_.size(); d-- > 0;) {
    const auto extent = static_cast<std::size_t>(shape_[d]);
    index[d] = k % extent;
    k /= extent;
  }
  std::string text = name_ + "[";
  for (std::size_t d = 0; d < index.size(); ++d) {
    if (d > 0) text += ", ";
    text += std::to_string(index[d]);
  }
  return text + "]";
}

}  // namespace select_students::python
