#include "7_driver/run.hpp"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "3_case/read_case.hpp"
#include "6_line/lines.hpp"
#include "select_students.hpp"

namespace {

int Report(Output& out, const Write_Function& errors, const Input_Error& error) {
  // Lines already queued belong to earlier cases and must not be lost; if
  // they cannot be written, that is the failure to report.
  const bool written = Flush(out);
  if (!written) {
    errors(Error_Line(0, std::string("write error: ") + std::strerror(out.error)));
    return kSystemFailure;
  }
  errors(Error_Line(error.line, error.message));
  return error.status;
}

// Reads, orders and answers one case. Returns an error, or nothing once the
// answer line is queued.
std::optional<Input_Error> Answer_Case(Integer_Reader& reader, Output& out, std::int32_t count,
                                       std::int64_t case_number, Case& current) {
  const auto warn = [&out](std::int32_t hhmm) { Put_Warning_Line(out, hhmm); };
  if (std::optional<Input_Error> error = Read_Case(reader, count, case_number, current, warn)) {
    return error;
  }
  Sort_By_Time(current.students);
  Put_Answer_Line(out, case_number, Solve(current.students, current.budget, current.gap));
  return std::nullopt;
}

}  // namespace

int Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                std::size_t read_block) {
  Output out{std::move(output), {}, 0};
  Integer_Reader reader = Make_Integer_Reader(
      std::move(input), [&out]() { return Flush(out); }, read_block);
  const Input_Error write_failed{kSystemFailure, 0, ""};
  Case current;
  // 64 bits: an endless stream of cases must not overflow the count.
  for (std::int64_t case_number = 1;; ++case_number) {
    const Token count = Next_Integer(reader);
    if (count.kind == Token_Kind::End) break;
    if (count.kind != Token_Kind::Integer) {
      return Report(out, errors, Token_Error(reader, count, case_number));
    }
    if (count.value <= 0) break;
    std::optional<Input_Error> error;
    try {
      error = Answer_Case(reader, out, count.value, case_number, current);
    } catch (const std::bad_alloc&) {
      current = Case{};
      error = Input_Error{kSystemFailure, reader.line,
                          "not enough memory for case " + std::to_string(case_number)};
    }
    if (error) return Report(out, errors, *error);
    if (out.error != 0) return Report(out, errors, write_failed);
  }
  if (!Flush(out)) return Report(out, errors, write_failed);
  return kSuccess;
}
