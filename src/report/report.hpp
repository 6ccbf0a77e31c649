// Decides which lines a case gets and how they look: answers and warnings
// on standard output, and the one line of an error on standard error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cases/case.hpp"  // Input_Error
#include "io/io.hpp"
#include "student.hpp"

namespace select_students {

// "Case N: A"
void Put_Answer(Output& out, std::int64_t case_number, std::int64_t answer);

// "Case N: A" and then "Chosen N: P1 P2 ...", with each chosen student's
// position in the case's input counted from 1, in the order given, A of
// them; "Chosen N:" when none is chosen.
void Put_Answer(Output& out, std::int64_t case_number, std::span<const Indexed_Student> chosen);

// "Illegal timeT", with T the time as read: a minus sign shows, leading
// zeros do not.
void Put_Warning_Line(Output& out, std::int32_t hhmm);

// Room for an error line about an input of that name: the line is built in
// room kept for it, since it may have to say that memory ran out.
constexpr std::size_t Error_Room_For(std::size_t longest_name) { return longest_name + 512; }

// The line for the error, "select-students: line L: MESSAGE" for standard
// input, "select-students: SOURCE:L: MESSAGE" for a named input, and
// without the place when no line is to blame; source is the name of the
// error's input. Cut short if room is too small.
std::string_view Error_Text(std::span<char> room, const Input_Error& error,
                            std::string_view source);

// Memory ran out before the run could keep room for a line of its own, so
// the line is a literal.
inline constexpr std::string_view kNoMemoryLine = "select-students: not enough memory\n";

// "select-students: write error: REASON" for the errno value of a failed
// write.
std::string_view Write_Error_Text(std::span<char> room, int error);

// Any other error line, such as one about the command line, placed as
// Error_Text places it.
std::string Error_Line(std::string_view source, std::int64_t line, std::string_view message);

// What a usage error says of a number given as text that is not from 1 to
// most.
std::string Number_Refusal(std::string_view what, std::string_view text, std::int64_t most);

}  // namespace select_students
