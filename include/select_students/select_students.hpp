// select_students: the largest number of students whose costs fit a budget
// and who, in time order, each lie more than a gap after the one before.
// The same answers as the select-students program gives for the same case.
//
// C++20. Link with select_students::select_students (CMake) or
// `pkg-config --cflags --libs select_students`. For C, see select_students.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace select_students {

// One student: the time in minutes after 00:00 (any 32-bit value) and the
// cost, which must not be negative.
struct Student {
  std::int32_t time;
  std::int32_t cost;

  friend bool operator==(const Student&, const Student&) = default;
};

// Two chosen students must lie more than gap minutes apart (any value: with a
// negative gap, students at the same time may both be chosen, though no
// student twice). Their costs must add up to at most the budget, which must
// not be negative.
struct Limits {
  std::int32_t gap;
  std::int32_t budget;
};

// The largest number of students that can be chosen. The students may come
// in any order and are only read.
//
// Throws std::invalid_argument for a negative budget or cost, or for more
// than 2^31 - 1 students; std::bad_alloc when memory runs out. Never prints
// and never ends the process.
std::int64_t Largest_Selection(std::span<const Student> students, Limits limits);

// One best selection: indices from 0 into students, as many as
// Largest_Selection gives, in time order (equal times in input order).
//
// Throws what Largest_Selection throws, and std::logic_error should the
// selection found not be a valid one of the answer's length (which would be
// a fault of this library). The answer and the selection are found by
// separate searches that check each other, so this costs about twice what
// Largest_Selection costs.
std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits);

// How a call runs.
struct Options {
  // The threads it may take for the case's passes, at most 1024 (a larger
  // count takes 1024): 1 starts none, and 0
  // takes what the select-students program takes by default, the CPUs
  // this process may use less those that other work keeps busy as the
  // call starts. More than one thread is started only for a case long
  // enough to repay them, fewer under a limit on the address space, and
  // every one is joined before the call returns. The answer and the
  // selection are the same at every job count.
  unsigned jobs = 1;
};

// Largest_Selection and Best_Selection as the options say; the functions
// above run as Options{} says, on the calling thread alone.
std::int64_t Largest_Selection(std::span<const Student> students, Limits limits,
                               const Options& options);
std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits,
                                        const Options& options);

// Streams of cases, as the select-students program reads them: the
// program's whole job as one call, and its reader alone.

namespace detail {
struct Stream_Access;
}  // namespace detail

// What a stream is read from.
class Stream_Input {
 public:
  // Files read in turn as the program reads its FILE operands: as one
  // stream of cases, except that the end of a file also ends a number.
  // "-" is standard input.
  static Stream_Input Files(std::vector<std::string> paths);
  // An open descriptor, read from where it stands and left open. Where it
  // is a regular file, it is left just past a final count that ends the
  // stream, as the program leaves its standard input.
  static Stream_Input Descriptor(int fd);
  // Bytes in memory, which must outlive the call.
  static Stream_Input Bytes(std::string_view bytes);
  // Bytes that read places into its buffer: it returns how many (at least
  // one unless the input has ended), 0 at the end, or minus the errno value
  // of a failed read. Called on one thread at a time, not always the
  // calling one.
  using Reader = std::function<std::ptrdiff_t(std::span<char> buffer)>;
  static Stream_Input Read_By(Reader read);

 private:
  friend struct detail::Stream_Access;
  enum class Kind { Files, Descriptor, Bytes, Reader };
  explicit Stream_Input(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::vector<std::string> paths_;
  int fd_ = -1;
  std::string_view bytes_;
  Reader read_;
};

// Where a stream call writes its lines.
class Stream_Output {
 public:
  // An open descriptor, left open.
  static Stream_Output Descriptor(int fd);
  // write writes all of the bytes and returns 0, or returns the errno value
  // of a failed write. Called on one thread at a time, not always the
  // calling one.
  using Writer = std::function<int(std::string_view bytes)>;
  static Stream_Output Write_By(Writer write);
  // Appends to the string, which must outlive the call.
  static Stream_Output Append_To(std::string& text);

 private:
  friend struct detail::Stream_Access;
  explicit Stream_Output(Writer write) : write_(std::move(write)) {}

  Writer write_;
};

struct Stream_Options {
  // The threads to answer with, as the program's -j: 1 starts none, and 0
  // takes what the program takes by default, the CPUs this process may use
  // less those that other work keeps busy as the call starts. At most 1024
  // are taken, and fewer under a limit on the address space.
  unsigned jobs = 0;
  // As the program's --chosen: after each answer line, one naming the
  // students of a best selection.
  bool chosen = false;
  // As the program's --first-case: the number of the first case, from 1
  // to 2^63 - 1.
  std::int64_t first_case = 1;
  // Where set, asked on the calling thread every few milliseconds while
  // the call runs (the stream is then read and answered on another): once
  // it returns true, the call writes no further case and returns
  // Failure::Interrupted. A read that waits for input is waited for.
  std::function<bool()> interrupted;
};

// How a stream call ended.
struct Stream_Result {
  // The program's exit status for the same stream: 0 when it ended at a
  // count of 0 or less or at its end, 1 for input it refuses, 2 when a read
  // or a write failed or memory ran out, 3 for an option out of range; and
  // 130 where it was interrupted.
  int exit_status = 0;
  // The line that the program would write to standard error, from
  // "select-students: " to its newline; empty when there is none.
  std::string error_line;
  // What ended the stream early, for callers that raise errors of their
  // own.
  enum class Failure {
    None,
    Refused_Input,  // the bytes are not a valid stream of cases
    Unreadable,     // opening or reading an input failed: error_number, path
    Unwritable,     // writing failed: error_number
    No_Memory,
    Internal,     // a fault of the library itself
    Bad_Option,   // an option out of range
    Interrupted,  // by Stream_Options::interrupted
  };
  Failure failure = Failure::None;
  // The errno value of a failed open, read or write, else 0.
  int error_number = 0;
  // The file that could not be opened or read; empty where the input has
  // no name (standard input, a descriptor, bytes or a reader).
  std::string path;
};

// Reads cases from input until a count of 0 or less or its end and writes
// their lines to output, byte for byte as the select-students program
// writes them to standard output. What was written before a failure stays
// written. Never throws.
Stream_Result Run_Stream(const Stream_Input& input, const Stream_Output& output,
                         const Stream_Options& options = {});

// One case of a stream as read: its number, its gap and budget, and every
// student as given, in input order, times in minutes (Minutes_Of).
struct Stream_Case {
  std::int64_t number = 0;
  Limits limits{};
  std::vector<Student> students;
};

// The cases of a stream one at a time, read and checked by the program's
// own reader on the calling thread: the same cases, and the same error,
// as the program finds. Warnings are not written: each time is kept.
class Case_Reader {
 public:
  // Cases are numbered from first_case, from 1 to 2^63 - 1.
  explicit Case_Reader(Stream_Input input, std::int64_t first_case = 1);
  ~Case_Reader();
  Case_Reader(const Case_Reader&) = delete;
  Case_Reader& operator=(const Case_Reader&) = delete;

  // The next case, or nothing once the stream has ended, well or not:
  // Result() then says which. Never throws; memory running out ends the
  // stream with Failure::No_Memory.
  std::optional<Stream_Case> Next();

  // How the stream ended, as Run_Stream reports it; before then, a result
  // of status 0.
  const Stream_Result& Result() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A time of day written HHMM, in minutes: hours times 60 plus minutes, both
// parts truncated toward zero. The hour part is not checked (2400 is 1440
// minutes, -30 is -30). Cannot overflow: |hhmm / 100 * 60| < 2^31 - 99.
constexpr std::int32_t Minutes_Of(std::int32_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// Whether the minute part of an HHMM time exceeds 59. The program warns about
// such times and still uses them, converted by Minutes_Of.
constexpr bool Is_Illegal_Time(std::int32_t hhmm) { return hhmm % 100 > 59; }

}  // namespace select_students
