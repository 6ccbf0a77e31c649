#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "cases/cases.hpp"
#include "driver/driver.hpp"
#include "order/order.hpp"
#include "report/report.hpp"
#include "solve/solve.hpp"

namespace select_students {

namespace {

Exit_Status Status_Of(Input_Fault fault) {
  return fault == Input_Fault::Refused ? Exit_Status::Refused_Input : Exit_Status::System_Failure;
}

// Lines already queued belong to earlier cases and must not be lost; if
// they cannot be written, that is the failure to report, whatever else
// went wrong.
bool Flush_Or_Report(Output& out, const Write_Function& errors) {
  if (Flush(out)) return true;
  errors(Error_Line("", 0, std::string("write error: ") + std::strerror(out.error)));
  return false;
}

Exit_Status Report(Output& out, const Write_Function& errors, Exit_Status status,
                   std::string_view source, std::int64_t line, std::string_view message) {
  if (!Flush_Or_Report(out, errors)) return Exit_Status::System_Failure;
  errors(Error_Line(source, line, message));
  return status;
}

// Reads, orders and answers one case. Returns an error, or nothing once the
// answer line is queued.
std::optional<Input_Error> Answer_Case(Token_Stream& stream, Output& out, std::int32_t count,
                                       std::int64_t case_number, Case& current) {
  const auto warn = [&out](std::int32_t hhmm) { Put_Warning_Line(out, hhmm); };
  if (std::optional<Input_Error> error = Read_Case(stream, count, case_number, current, warn)) {
    return error;
  }
  Sort_By_Time(current.students);
  Put_Answer_Line(out, case_number, Solve(current.students, current.budget, current.gap));
  return std::nullopt;
}

}  // namespace

Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options) {
  Output out{std::move(output), {}, 0};
  Token_Stream stream = Make_Token_Stream(
      std::move(inputs), [&out]() { return Flush(out); }, options.read_block);
  const auto report = [&](const Input_Error& error) {
    return Report(out, errors, Status_Of(error.fault), error.source, error.line, error.message);
  };
  Case current;
  // 64 bits: an endless stream of cases must not overflow the count.
  for (std::int64_t case_number = 1;; ++case_number) {
    const Token count = Next_Integer(stream);
    if (count.kind == Token_Kind::End) break;
    if (count.kind != Token_Kind::Integer) return report(Token_Error(stream, count, case_number));
    if (count.value <= 0) break;
    try {
      if (std::optional<Input_Error> error =
              Answer_Case(stream, out, count.value, case_number, current)) {
        return report(*error);
      }
    } catch (const std::bad_alloc&) {
      current = Case{};
      return Report(out, errors, Exit_Status::System_Failure, Source_Name(stream),
                    stream.reader.line,
                    "not enough memory for case " + std::to_string(case_number));
    }
    if (out.error != 0) break;  // reported below
  }
  return Flush_Or_Report(out, errors) ? Exit_Status::Success : Exit_Status::System_Failure;
}

Exit_Status Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                        std::size_t read_block) {
  std::vector<Source> inputs = {{"", [input = std::move(input)]() -> Opened_File {
                                   return {input, 0, nullptr};
                                 }}};
  return Run_Program(std::move(inputs), std::move(output), errors, {read_block});
}

}  // namespace select_students
