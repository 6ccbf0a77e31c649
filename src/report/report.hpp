// Turns answers and warnings into the program's output lines, and errors
// into the line written to standard error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/io.hpp"
#include "student.hpp"

namespace select_students {

// "Case N: A"
void Put_Answer_Line(Output& out, std::int64_t case_number, std::int64_t answer);

// "Chosen N: P1 P2 ...", with each student's position in the case's input
// counted from 1, in the order given; "Chosen N:" when none is chosen.
void Put_Chosen_Line(Output& out, std::int64_t case_number,
                     std::span<const Indexed_Student> chosen);

// "Illegal timeT", with T the time as read: a minus sign shows, leading
// zeros do not.
void Put_Warning_Line(Output& out, std::int32_t hhmm);

// "select-students: line L: MESSAGE" for standard input,
// "select-students: SOURCE:L: MESSAGE" for a named input, and without the
// place when line is 0.
std::string Error_Line(std::string_view source, std::int64_t line, std::string_view message);

}  // namespace select_students
