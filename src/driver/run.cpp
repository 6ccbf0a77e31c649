#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "cases/cases.hpp"
#include "driver/driver.hpp"
#include "order/order.hpp"
#include "report/report.hpp"
#include "solve/solve.hpp"

namespace select_students {

namespace detail {

bool Flush_Or_Report(Output& out, const Write_Function& errors) {
  if (Flush(out)) return true;
  errors(Error_Line("", 0, std::string("write error: ") + std::strerror(out.error)));
  return false;
}

Exit_Status Report(Output& out, const Write_Function& errors, const Input_Error& error) {
  // Lines already queued belong to earlier cases and must not be lost; if
  // they cannot be written, that is the failure to report, whatever else
  // went wrong.
  if (!Flush_Or_Report(out, errors)) return Exit_Status::System_Failure;
  errors(Error_Line(error.source, error.line, error.message));
  return error.fault == Input_Fault::Refused ? Exit_Status::Refused_Input
                                             : Exit_Status::System_Failure;
}

template <class Record>
void Answer_Read_Case(Output& out, std::int64_t case_number, Basic_Case<Record>& read) {
  Sort_By_Time(read.students);
  if constexpr (std::is_same_v<Record, Student>) {
    Put_Answer_Line(out, case_number, Solve(read.students, read.budget, read.gap));
  } else {
    Choose(read.students, read.budget, read.gap);
    Put_Answer_Line(out, case_number, static_cast<std::int64_t>(read.students.size()));
    Put_Chosen_Line(out, case_number, read.students);
  }
}

template void Answer_Read_Case(Output&, std::int64_t, Case&);
template void Answer_Read_Case(Output&, std::int64_t, Indexed_Case&);

}  // namespace detail

namespace {

// One thread: read, order and answer each case in turn. Indexed records
// name the chosen students; plain ones are smaller and faster.
template <class Record>
Exit_Status Run_In_Order(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                         const Run_Options& options) {
  Token_Stream stream = Make_Token_Stream(
      std::move(inputs), [&out]() { return Flush(out); }, options.read_block);
  const auto warn = [&out](std::int32_t hhmm) { Put_Warning_Line(out, hhmm); };
  Basic_Case<Record> current;
  // 64 bits: an endless stream of cases must not overflow the count.
  for (std::int64_t case_number = 1;; ++case_number) {
    const Token count = Next_Integer(stream);
    if (count.kind == Token_Kind::End) break;
    if (count.kind != Token_Kind::Integer) {
      return detail::Report(out, errors, Token_Error(stream, count, case_number));
    }
    if (count.value <= 0) break;
    try {
      if (std::optional<Input_Error> error =
              Read_Case(stream, count.value, case_number, current, warn)) {
        return detail::Report(out, errors, *error);
      }
      detail::Answer_Read_Case(out, case_number, current);
    } catch (const std::bad_alloc&) {
      current = {};
      return detail::Report(out, errors,
                            No_Memory_Error(Source_Name(stream), stream.reader.line, case_number));
    }
    if (out.error != 0) break;  // reported below
  }
  return detail::Flush_Or_Report(out, errors) ? Exit_Status::Success : Exit_Status::System_Failure;
}

// Below this many bytes of regular files, starting threads costs more than
// they give.
constexpr std::uint64_t kParallelFrom = std::uint64_t{1} << 20;

// Two threads lose to one: what the pipeline adds (every token stored and
// read again, fresh memory per chunk) outweighs a second thread. Pinned to
// two CPUs, 200,000 small cases took 0.058 s on two threads against 0.051 s
// on one, and 2,000,000 students 0.067 s against 0.051 s; on three CPUs
// three threads take 0.043 s and 0.037 s.
constexpr unsigned kFewestJobs = 3;

bool Threads_Pay(const Run_Options& options) {
  if (options.jobs < kFewestJobs) return false;
  if (options.known_size && *options.known_size < kParallelFrom) return false;
  return true;
}

}  // namespace

Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options) {
  Output out{std::move(output), {}, 0};
  if (Threads_Pay(options)) return detail::Run_In_Parallel(std::move(inputs), out, errors, options);
  return options.chosen ? Run_In_Order<Indexed_Student>(std::move(inputs), out, errors, options)
                        : Run_In_Order<Student>(std::move(inputs), out, errors, options);
}

Exit_Status Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                        std::size_t read_block) {
  std::vector<Source> inputs = {{"", [input = std::move(input)]() -> Opened_File {
                                   return {input, 0, nullptr};
                                 }}};
  Run_Options options;
  options.read_block = read_block;
  return Run_Program(std::move(inputs), std::move(output), errors, options);
}

}  // namespace select_students
