// Streams of cases from Python over the library's Run_Stream and
// Case_Reader: the source and the output as the library takes them, Python's
// file objects called back with the GIL held, and the library's failures as
// Python's exceptions.
#include "stream.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exceptions.hpp"
#include "integers.hpp"
#include "select_students/select_students.hpp"

namespace select_students::python {

namespace {

using Failure = Stream_Result::Failure;

std::string Type_Name(py::handle object) {
  return std::string("'") + Py_TYPE(object.ptr())->tp_name + "'";
}

// The GIL, taken on any thread (one that Python did not start too) for the
// life of this.
class Gil_Held {
 public:
  Gil_Held() : state_(PyGILState_Ensure()) {}
  ~Gil_Held() { PyGILState_Release(state_); }
  Gil_Held(const Gil_Held&) = delete;
  Gil_Held& operator=(const Gil_Held&) = delete;

 private:
  PyGILState_STATE state_;
};

// The first Python exception raised where the library called back into
// Python, kept until the call is back in Python to raise it. Used with the
// GIL held.
class Kept_Error {
 public:
  // The exception that is set now, cleared from Python's error indicator.
  void Keep_Current() noexcept {
    try {
      py::error_already_set error;
      if (!error_) error_.emplace(std::move(error));
    } catch (...) {
      // Memory ran out even for that: what is raised says so.
      PyErr_Clear();
      lost_ = true;
    }
  }
  bool Held() const { return error_ || lost_; }
  void Raise_If_Held() {
    if (error_) {
      py::error_already_set error = std::move(*error_);
      error_.reset();
      throw error;
    }
    if (lost_) {
      PyErr_NoMemory();
      throw py::error_already_set();
    }
  }

 private:
  std::optional<py::error_already_set> error_;
  bool lost_ = false;
};

// body() with the GIL held, on whichever thread the library calls from:
// what it raises is kept, and so is a C++ exception as Python's, and then
// failed is returned, as it is without calling body once an exception is
// kept, so that the call ends at the first one.
template <class Result, class Body>
Result Calling_Python(Kept_Error& kept, Result failed, const Body& body) noexcept {
  const Gil_Held gil;
  if (kept.Held()) return failed;
  try {
    return body();
  } catch (...) {
    Set_Python_Error();
  }
  kept.Keep_Current();
  return failed;
}

// A text file gives str, which holds no bytes to read or write.
bool Is_Text_File(py::handle file) {
  return py::isinstance(file, py::module_::import("io").attr("TextIOBase"));
}

// A path as the file system takes it: os.fsencode's bytes. TypeError for
// anything but str, bytes and os.PathLike; ValueError for a null byte,
// which would end the name early.
std::string Path_Of(py::handle path, const std::string& name) {
  const py::object given = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
  if (!given) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    Raise(PyExc_TypeError, name + " must be a path (str or os.PathLike), not " + Type_Name(path));
  }
  const py::bytes encoded =
      PyUnicode_Check(given.ptr())
          ? py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(given.ptr()))
          : py::reinterpret_borrow<py::bytes>(given);
  if (!encoded) throw py::error_already_set();
  std::string bytes = encoded;
  if (bytes.find('\0') != std::string::npos) Raise(PyExc_ValueError, name + " holds a null byte");
  return bytes;
}

// None from a file object's read or readinto is a non-blocking file's "no
// data now".
[[noreturn]] void Raise_Not_Now(const char* method) {
  Raise(PyExc_BlockingIOError,
        std::string(method) + "() returned None: a non-blocking file had no data");
}

// What a file object's readinto() or write() says it moved, from 0 to most.
Py_ssize_t Count_Of(const py::object& moved, Py_ssize_t most, const char* method) {
  if (moved.is_none()) Raise_Not_Now(method);
  const Py_ssize_t count = PyNumber_AsSsize_t(moved.ptr(), PyExc_OverflowError);
  if (count == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (count < 0 || count > most) {
    Raise(PyExc_ValueError, std::string(method) + "() returned " + std::to_string(count) +
                                ", outside 0.." + std::to_string(most));
  }
  return count;
}

// run's and read_cases' source as the library's input. Made and destroyed
// with the GIL held; it holds bytes-like data's buffer, unchanged in size,
// until it goes.
class Source {
 public:
  Source(py::handle source, Kept_Error& kept) : kept_(kept) {
    if (PyObject_CheckBuffer(source.ptr()) != 0) {
      if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) {
        throw py::error_already_set();
      }
      holds_view_ = true;
      return;
    }
    if (PyUnicode_Check(source.ptr()) || py::hasattr(source, "__fspath__")) {
      paths_.push_back(Path_Of(source, "source"));
      return;
    }
    if (PyList_Check(source.ptr()) || PyTuple_Check(source.ptr())) {
      const py::sequence paths = py::reinterpret_borrow<py::sequence>(source);
      paths_.reserve(paths.size());
      for (std::size_t k = 0; k < paths.size(); ++k) {
        paths_.push_back(Path_Of(paths[k], "source[" + std::to_string(k) + "]"));
      }
      return;
    }
    if (Is_Text_File(source)) {
      Raise(PyExc_TypeError,
            "source must be a binary file object, not a text one (" + Type_Name(source) + ")");
    }
    if (py::hasattr(source, "readinto")) {
      readinto_ = source.attr("readinto");
    } else if (py::hasattr(source, "read")) {
      read_ = source.attr("read");
    } else {
      Raise(PyExc_TypeError,
            "source must be bytes-like data, a path, a list of paths or a binary file object, "
            "not " +
                Type_Name(source));
    }
  }
  ~Source() {
    if (holds_view_) PyBuffer_Release(&view_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Called with the GIL held; the input calls this source back while it
  // lasts.
  Stream_Input Input() {
    if (holds_view_) {
      return Stream_Input::Bytes(
          {static_cast<const char*>(view_.buf), static_cast<std::size_t>(view_.len)});
    }
    if (readinto_ || read_) {
      return Stream_Input::Read_By([this](std::span<char> buffer) { return Read(buffer); });
    }
    // No file at all is a stream of nothing, not standard input.
    if (paths_.empty()) return Stream_Input::Bytes({});
    return Stream_Input::Files(paths_);
  }

 private:
  std::ptrdiff_t Read(std::span<char> buffer) {
    return Calling_Python(kept_, std::ptrdiff_t{-EIO}, [&]() -> std::ptrdiff_t {
      // Ctrl-C during a read on the main thread (read_cases) is seen here.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      const auto room = static_cast<Py_ssize_t>(buffer.size());
      if (readinto_) {
        const py::object into = py::reinterpret_steal<py::object>(
            PyMemoryView_FromMemory(buffer.data(), room, PyBUF_WRITE));
        if (!into) throw py::error_already_set();
        const py::object read = readinto_(into);
        // The buffer is the library's: a view kept by the file no longer
        // reaches it.
        into.attr("release")();
        return Count_Of(read, room, "source.readinto");
      }
      const py::object read = read_(room);
      if (PyUnicode_Check(read.ptr())) {
        Raise(PyExc_TypeError, "source.read() returned str: open the file in binary mode");
      }
      if (read.is_none()) Raise_Not_Now("source.read");
      Py_buffer bytes{};
      if (PyObject_GetBuffer(read.ptr(), &bytes, PyBUF_SIMPLE) != 0) throw py::error_already_set();
      const Py_ssize_t count = bytes.len;
      if (count <= room) std::memcpy(buffer.data(), bytes.buf, static_cast<std::size_t>(count));
      PyBuffer_Release(&bytes);
      if (count > room) {
        Raise(PyExc_ValueError, "source.read(" + std::to_string(room) + ") returned " +
                                    std::to_string(count) + " bytes");
      }
      return count;
    });
  }

  Kept_Error& kept_;
  Py_buffer view_{};
  bool holds_view_ = false;
  std::vector<std::string> paths_;
  py::object readinto_;
  py::object read_;
};

// run's output as the library's: bytes to return, or a binary file
// object's write(). Made and destroyed with the GIL held.
class Sink {
 public:
  Sink(py::handle output, Kept_Error& kept) : kept_(kept) {
    if (!output || output.is_none()) return;
    if (Is_Text_File(output)) {
      Raise(PyExc_TypeError,
            "output must be a binary file object, not a text one (" + Type_Name(output) + ")");
    }
    if (!py::hasattr(output, "write")) {
      Raise(PyExc_TypeError,
            "output must be None or a binary file object, not " + Type_Name(output));
    }
    write_ = output.attr("write");
  }

  Stream_Output Output() {
    if (write_) {
      return Stream_Output::Write_By([this](std::string_view bytes) { return Write(bytes); });
    }
    return Stream_Output::Write_By([this](std::string_view bytes) { return Collect(bytes); });
  }

  // What run returns: the bytes written, or None where they went to a file.
  py::object Written() {
    if (write_) return py::none();
    if (!collected_) return py::bytes();
    Resize(length_);
    return collected_;
  }

 private:
  int Write(std::string_view bytes) {
    return Calling_Python(kept_, EIO, [&] {
      // A short write is followed by one of the rest. None is taken as all
      // written, as from a plain object whose write returns nothing.
      while (!bytes.empty()) {
        const auto size = static_cast<Py_ssize_t>(bytes.size());
        const py::object wrote = write_(py::bytes(bytes.data(), bytes.size()));
        if (wrote.is_none()) break;
        const Py_ssize_t count = Count_Of(wrote, size, "output.write");
        if (count == 0) {
          Raise(PyExc_OSError, "output.write() wrote none of " + std::to_string(size) + " bytes");
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
      }
      return 0;
    });
  }

  // The bytes go straight into the bytes object that run returns, which
  // grows by doubling: the allocator moves a large block's pages rather
  // than copy them, so the output is written once and held once. A string
  // copied into bytes at the end held it twice, and took 10.2 ms where a
  // file took 3.8 ms, on 6.6 MB of warnings at the default job count.
  int Collect(std::string_view bytes) {
    return Calling_Python(kept_, ENOMEM, [&] {
      constexpr Py_ssize_t kFirstRoom = Py_ssize_t{1} << 16;
      const auto size = static_cast<Py_ssize_t>(bytes.size());
      const Py_ssize_t room = collected_ ? PyBytes_GET_SIZE(collected_.ptr()) : 0;
      if (size > room - length_) {
        const Py_ssize_t wanted = std::max({length_ + size, 2 * room, kFirstRoom});
        if (!collected_) {
          collected_ =
              py::reinterpret_steal<py::object>(PyBytes_FromStringAndSize(nullptr, wanted));
          if (!collected_) throw py::error_already_set();
        } else {
          Resize(wanted);
        }
      }
      std::memcpy(PyBytes_AS_STRING(collected_.ptr()) + length_, bytes.data(), bytes.size());
      length_ += size;
      return 0;
    });
  }

  // The bytes object is this sink's alone until Written gives it away.
  void Resize(Py_ssize_t size) {
    PyObject* bytes = collected_.release().ptr();
    if (_PyBytes_Resize(&bytes, size) != 0) throw py::error_already_set();
    collected_ = py::reinterpret_steal<py::object>(bytes);
  }

  Kept_Error& kept_;
  py::object write_;
  py::object collected_;
  Py_ssize_t length_ = 0;
};

std::int64_t First_Case_Of(py::handle value) {
  if (!value) return 1;
  const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    Raise(PyExc_TypeError, "first_case must be an integer, not " + Type_Name(value));
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || number < 1) {
    Raise(PyExc_ValueError, "first_case = " + py::str(index).cast<std::string>() +
                                " is not from 1 to 9223372036854775807");
  }
  return number;
}

// Signals are seen by Python on its main thread alone.
bool Is_Main_Thread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

py::object Package_Attribute(const char* name) {
  return py::module_::import("select_students").attr(name);
}

[[noreturn]] void Raise_Object(const py::object& error) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

// How a stream ended early, as Python's exception: the program's error line
// as the message, less its "select-students: " and its newline.
[[noreturn]] void Raise_Failure(const Stream_Result& result, const py::object& written) {
  std::string_view message = result.error_line;
  constexpr std::string_view kProgram = "select-students: ";
  if (message.starts_with(kProgram)) message.remove_prefix(kProgram.size());
  if (message.ends_with('\n')) message.remove_suffix(1);
  const std::string text(message);
  switch (result.failure) {
    case Failure::Refused_Input:
      Raise_Object(Package_Attribute("InputError")(text, written));
    case Failure::Unreadable:
    case Failure::Unwritable: {
      if (result.error_number == 0) Raise(PyExc_OSError, text);
      // OSError picks the subclass of the errno value (FileNotFoundError).
      py::object path = py::none();
      if (!result.path.empty()) {
        path = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
            result.path.data(), static_cast<Py_ssize_t>(result.path.size())));
        if (!path) throw py::error_already_set();
      }
      const py::object strerror = py::module_::import("os").attr("strerror")(result.error_number);
      Raise_Object(
          py::reinterpret_borrow<py::object>(PyExc_OSError)(result.error_number, strerror, path));
    }
    case Failure::No_Memory:
      Raise(PyExc_MemoryError, text);
    case Failure::Bad_Option:
      Raise(PyExc_ValueError, text);
    case Failure::Interrupted:
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      throw py::error_already_set();
    default:
      Raise(PyExc_RuntimeError, text.empty() ? "select_students: the stream failed" : text);
  }
}

// The cases of a source, one a call, for read_cases.
class Cases {
 public:
  Cases(py::handle source, std::int64_t first_case)
      : case_type_(Package_Attribute("Case")),
        source_(std::make_unique<Source>(source, kept_)),
        reader_(std::make_unique<Case_Reader>(source_->Input(), first_case)) {}

  py::object Next() {
    if (!reader_) throw py::stop_iteration();
    // The GIL is let go while reading, so another thread could call this
    // meanwhile; the reader is not for two at once.
    if (busy_) Raise(PyExc_ValueError, "read_cases: the iterator is already running");
    busy_ = true;
    std::optional<Stream_Case> next;
    {
      const py::gil_scoped_release unlocked;
      next = reader_->Next();
    }
    busy_ = false;
    if (next) return Case_Of(*next);
    const Stream_Result result = reader_->Result();
    Close();
    kept_.Raise_If_Held();
    if (result.failure != Failure::None) Raise_Failure(result, py::none());
    throw py::stop_iteration();
  }

  // Closes the files and lets go of the source, as a generator's close()
  // does; the iteration then ends.
  void Close() {
    if (busy_) Raise(PyExc_ValueError, "read_cases: the iterator is already running");
    reader_.reset();
    source_.reset();
  }

 private:
  py::object Case_Of(const Stream_Case& of) const {
    const auto count = static_cast<py::ssize_t>(of.students.size());
    py::array_t<std::int32_t> times(count);
    py::array_t<std::int32_t> costs(count);
    std::int32_t* const time = times.mutable_data();
    std::int32_t* const cost = costs.mutable_data();
    for (std::size_t k = 0; k < of.students.size(); ++k) {
      time[k] = of.students[k].time;
      cost[k] = of.students[k].cost;
    }
    return case_type_(of.number, times, costs, of.limits.gap, of.limits.budget);
  }

  // Declared in the order they are needed: the reader calls the source
  // back, which keeps its errors here.
  Kept_Error kept_;
  py::object case_type_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<Case_Reader> reader_;
  bool busy_ = false;
};

}  // namespace

py::object Run(py::handle source, py::handle output, py::handle jobs, py::handle chosen,
               py::handle first_case) {
  Stream_Options options;
  options.jobs = Jobs_Of(jobs, 0);
  if (chosen) {
    const int truth = PyObject_IsTrue(chosen.ptr());
    if (truth < 0) throw py::error_already_set();
    options.chosen = truth != 0;
  }
  options.first_case = First_Case_Of(first_case);
  Kept_Error kept;
  Source from(source, kept);
  Sink to(output, kept);
  if (Is_Main_Thread()) {
    options.interrupted = [&kept] {
      return Calling_Python(kept, true, [] {
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        return false;
      });
    };
  }
  Stream_Result result;
  {
    const Stream_Input input = from.Input();
    const Stream_Output into = to.Output();
    const py::gil_scoped_release unlocked;
    result = Run_Stream(input, into, options);
  }
  kept.Raise_If_Held();
  if (result.failure != Failure::None) Raise_Failure(result, to.Written());
  return to.Written();
}

py::object Read_Cases(py::handle source, py::handle first_case) {
  return py::cast(std::make_unique<Cases>(source, First_Case_Of(first_case)));
}

void Add_Stream_Types(py::module_& module) {
  py::class_<Cases>(module, "Cases",
                    "The cases of a stream, as select_students.read_cases reads them.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Cases::Next)
      .def("close", &Cases::Close, "Ends the iteration and closes the files read.");
}

}  // namespace select_students::python
