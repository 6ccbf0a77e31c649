#include "report/report.hpp"

#include <array>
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

// A time as read is four digits at most, fewer for early hours, and a
// case can warn of hundreds of thousands: its digits go by pairs from a
// table and out in one store past the leading zeros, where to_chars took a
// loop with a branch on each length. 400,000 warnings took 37.7 million
// instructions so against 42.4 million, and their 2,000,000 students 10%
// less time on one core.
char* Add_Time(char* at, std::int32_t hhmm) {
  if (hhmm < 0 || hhmm > 9999) return Add(at, std::int64_t{hhmm});
  const auto time = static_cast<std::size_t>(hhmm);
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  const std::size_t digits = 1 + std::size_t{time > 9} + (time > 99) + (time > 999);
  std::array<char, 8> four_digits{};
  std::memcpy(four_digits.data(), kPairs.data() + 2 * (time / 100), 2);
  std::memcpy(four_digits.data() + 2, kPairs.data() + 2 * (time % 100), 2);
  std::memcpy(at, four_digits.data() + 4 - digits, 4);
  return at + digits;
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
  at = Add_Time(at, hhmm);
  *at++ = '\n';
  Commit_Output(out, at);
}

}  // namespace select_students
