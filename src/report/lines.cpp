#include "report/report.hpp"

#include <charconv>
#include <cstring>

namespace select_students {

namespace {

// Each line is formatted straight into the output's queue: when cases are
// tiny and many, a copy or a call per line is a good part of their cost.
// A copy of a known length compiles to a store or two, not a call.
template <std::size_t kSize>
char* Add(char* at, const char (&text)[kSize]) {
  std::memcpy(at, text, kSize - 1);
  return at + kSize - 1;
}

// 20 characters hold any 64-bit number.
char* Add(char* at, std::int64_t number) { return std::to_chars(at, at + 20, number).ptr; }

// Positions have a writer of their own: sharing the one above made g++ stop
// inlining it into the answer line, which showed on inputs of many tiny
// cases.
char* Add_Position(char* at, std::uint32_t position) {
  return std::to_chars(at, at + 10, position).ptr;
}

}  // namespace

void Put_Answer(Output& out, std::int64_t case_number, std::int64_t answer) {
  char* at = Add(Output_Room(out), "Case ");
  at = Add(at, case_number);
  at = Add(at, ": ");
  at = Add(at, answer);
  *at++ = '\n';
  Commit_Output(out, at);
}

void Put_Answer(Output& out, std::int64_t case_number, std::span<const Indexed_Student> chosen) {
  Put_Answer(out, case_number, static_cast<std::int64_t>(chosen.size()));
  // Room for a space, a position (at most ten digits) and the newline.
  constexpr std::ptrdiff_t kWidest = 12;
  char* at = Output_Room(out);
  char* room_end = at + kLongestLine;
  at = Add(at, "Chosen ");
  at = Add(at, case_number);
  at = Add(at, ":");
  for (const Indexed_Student& student : chosen) {
    // A line can hold millions of positions; it goes out in pieces.
    if (room_end - at < kWidest) {
      Commit_Output(out, at);
      at = Output_Room(out);
      room_end = at + kLongestLine;
    }
    *at++ = ' ';
    at = Add_Position(at, student.index + 1);
  }
  *at++ = '\n';
  Commit_Output(out, at);
}

void Put_Warning_Line(Output& out, std::int32_t hhmm) {
  char* at = Add(Output_Room(out), "Illegal time");
  at = Add(at, hhmm);
  *at++ = '\n';
  Commit_Output(out, at);
}

}  // namespace select_students
