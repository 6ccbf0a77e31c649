// The library's searches over students however the caller holds them, for
// the C++ interface, the C one and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "parallel/parallel.hpp"
#include "select_students/select_students.hpp"

namespace select_students::detail {

// The intake counts a case's students in 32 signed bits, and the records
// that name them number them in 32 unsigned ones.
constexpr std::size_t kMostStudents = std::numeric_limits<std::int32_t>::max();

// The students as the caller holds them: records (C++) or an array of times
// beside one of costs (C), read one student at a time so that neither is
// copied.
class Students_View {
 public:
  explicit Students_View(std::span<const Student> records)
      : records_(records.data()), size_(records.size()), as_records_(true) {}
  Students_View(const std::int32_t* times, const std::int32_t* costs, std::size_t size)
      : times_(times), costs_(costs), size_(size), as_records_(false) {}

  std::size_t size() const { return size_; }
  Student operator[](std::size_t i) const {
    return as_records_ ? records_[i] : Student{times_[i], costs_[i]};
  }

 private:
  const Student* records_ = nullptr;
  const std::int32_t* times_ = nullptr;
  const std::int32_t* costs_ = nullptr;
  std::size_t size_ = 0;
  bool as_records_;
};

// Which argument of a case the library refuses.
enum class Refused { Count, Budget, Cost };

// The exception by which the library refuses an argument: what() is the
// message the C++ interface gives, and the rest says which argument it was,
// for the C interface to report.
class Refused_Argument : public std::invalid_argument {
 public:
  Refused_Argument(const std::string& message, Refused argument, std::int32_t value,
                   std::size_t index, std::size_t count)
      : std::invalid_argument(message),
        argument(argument),
        value(value),
        index(index),
        count(count) {}

  Refused argument;
  std::int32_t value;  // the budget or the cost
  std::size_t index;   // the cost's student
  std::size_t count;   // the students of the case
};

// The threads that one call runs a case's passes on, for a case of that
// many students, whose list and sort take about bytes_per_student each,
// at the job count asked (0 for the default, as the program's). Starts
// none at 1 job or for a case too short to repay them, and joins those it
// started as it goes.
class Case_Threads {
 public:
  Case_Threads(std::size_t students, std::size_t bytes_per_student, unsigned jobs);
  ~Case_Threads();
  Case_Threads(const Case_Threads&) = delete;
  Case_Threads& operator=(const Case_Threads&) = delete;

  // The calling thread and the workers started.
  unsigned Threads() const { return parallel_.Threads(); }
  const Parallel_For& Parallel() const { return parallel_; }

 private:
  std::unique_ptr<Worker_Pool> pool_;
  Parallel_For parallel_;
};

// The room that a limit on the address space leaves a call, if there is a
// limit. The program plans before it maps much, and makes its threads take
// little; a library's caller may have mapped a great deal already, and
// each thread a call starts keeps a heap of its own reserved for the rest
// of the process (64 MiB with glibc), so what is mapped now counts
// against it.
std::optional<std::uint64_t> Address_Space_Left();

// The inside of the stream call's input and output, for the stream call
// and the case reader.
struct Stream_Access {
  // The sources the program would read, in order.
  static std::vector<Source> Sources(const Stream_Input& input);
  // Their total size, where known.
  static std::optional<std::uint64_t> Known_Size(const Stream_Input& input);
  // The name of a source in error lines and reports: empty where it has
  // none.
  static std::string Name_Of(const Stream_Input& input, std::size_t source);
  // The caller's writer, whose exceptions become failed writes.
  static Write_Function Writer_Of(const Stream_Output& output);
};

// What a stream call returns when memory runs out before it can run: the
// program's exit status and line for it, the line left out if even that
// cannot be held.
Stream_Result No_Memory_Result() noexcept;

// A first case number out of range, as a stream call reports it; nothing
// for one in range.
std::optional<Stream_Result> Refused_First_Case(std::int64_t first_case);

// What ended a run early, in the stream call's terms.
void Report_Failure(const Stream_Input& input, const Run_Report& report, Stream_Result& result);

// What the public functions of the same names do, at that job count.
std::int64_t Largest_Selection(const Students_View& students, Limits limits, unsigned jobs);
std::vector<std::size_t> Best_Selection(const Students_View& students, Limits limits,
                                        unsigned jobs);

}  // namespace select_students::detail
