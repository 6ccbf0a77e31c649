// A case as the stages after framing see it (its gap, its budget and the
// students its answer may need) and the errors that end a run, with where
// each lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "student.hpp"
#include "tokens/tokens.hpp"  // Chunk, Kept_Token, Newlines_Before

namespace select_students {

// Record is Student, or Indexed_Student when the chosen students are to be
// named.
template <class Record>
struct Basic_Case {
  std::int32_t gap = 0;
  std::int32_t budget = 0;
  std::vector<Record> students;
};

using Case = Basic_Case<Student>;
using Indexed_Case = Basic_Case<Indexed_Student>;

enum class Input_Fault {
  Not_Integer,       // a token is not an integer
  Out_Of_Range,      // a token is a sign and digits beyond 32 bits
  Ends_Inside_Case,  // the input ends before the case does
  Negative_Budget,
  Negative_Cost,
  Unreadable,  // opening or reading an input failed
  No_Memory,   // memory ran out for the case
  Internal,    // the case's selection does not match its answer
  No_Number,   // a case begins after the last case number
};

// Whether the bytes themselves are to blame, rather than the system or the
// program.
constexpr bool Is_Refused(Input_Fault fault) {
  return fault == Input_Fault::Not_Integer || fault == Input_Fault::Out_Of_Range ||
         fault == Input_Fault::Ends_Inside_Case || fault == Input_Fault::Negative_Budget ||
         fault == Input_Fault::Negative_Cost || fault == Input_Fault::No_Number;
}

// No input is to blame.
constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// Why the run stops early. It holds in place all that its message needs, so
// that running out of memory can still be reported.
struct Input_Error {
  Input_Fault fault;
  std::size_t source = kNoSource;  // index of the input to blame
  std::int64_t line = 0;           // 0 when no line is to blame
  std::int64_t case_number = 0;
  std::int64_t value = 0;  // the negative budget or cost; the errno value of a failed read
  Kept_Token token;        // the token that is not a 32-bit integer
};

// The case number of an error that lies between cases: memory ran out where
// the next student count is read, which may end the run rather than begin a
// case. Cases are numbered from 1 or more.
constexpr std::int64_t kNoCase = 0;

// No case is numbered past this; a run that would need a number past it
// stops there with an error rather than wrap around.
constexpr std::int64_t kLastCase = std::numeric_limits<std::int64_t>::max();

// Where a case starts: its number and the source and line of its student
// count, where running out of memory for it is reported.
struct Case_Place {
  std::int64_t case_number = 0;
  std::size_t source = kNoSource;
  std::int64_t line = 0;
};

// The error of the case at place as a whole: memory ran out for it, or its
// selection did not match its answer.
inline Input_Error Case_Error(Input_Fault fault, const Case_Place& place) {
  return {fault, place.source, place.line, place.case_number, 0, {}};
}

// A budget or a cost that the grammar refuses (fault Negative_Budget or
// Negative_Cost), read on that line of the source, in the case numbered
// case_number.
inline Input_Error Refused_Value_Error(Input_Fault fault, std::size_t source, std::int64_t line,
                                       std::int64_t case_number, std::int32_t value) {
  return {fault, source, line, case_number, value, {}};
}

// The line of the chunk's value at index at, where the chunk's bytes start on
// first_line of their source: the line that a fault at that value names.
inline std::int64_t Line_In_Chunk(const Chunk& chunk, std::int64_t first_line, std::size_t at) {
  return first_line + Newlines_Before(chunk, at);
}

}  // namespace select_students
