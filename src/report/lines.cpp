#include "report/report.hpp"

#include <array>
#include <bit>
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

constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Numbers below 10^4 and 10^8, as nearly all that lines hold are: times as
// read, case numbers, answers and positions. Their digits go by pairs from
// a table, and a short number's out in one store past its leading zeros,
// where to_chars found each number's length in a loop with a branch per
// digit: 400,000 warnings took 37.7 million instructions so against 42.4
// million, and their 2,000,000 students 10% less time on one core.
constexpr std::uint64_t kFourDigits = 10000;
constexpr std::uint64_t kEightDigits = kFourDigits * kFourDigits;

// Exactly four digits of value < 10^4, leading zeros included, as the
// bytes of a word in memory order. In a register, not an array: reading a
// number's first digits back from where the array was just stored waited
// for the store.
std::uint32_t Four_Digits(std::uint64_t value) {
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  std::memcpy(&high, kPairs.data() + 2 * (value / 100), 2);
  std::memcpy(&low, kPairs.data() + 2 * (value % 100), 2);
  if constexpr (std::endian::native == std::endian::little) {
    return high | std::uint32_t{low} << 16;
  } else {
    return std::uint32_t{high} << 16 | low;
  }
}

char* Store(char* at, std::uint32_t word) {
  std::memcpy(at, &word, 4);
  return at + 4;
}

char* Add_Up_To_Four_Digits(char* at, std::uint64_t value) {
  const unsigned length = 1 + unsigned{value > 9} + (value > 99) + (value > 999);
  // The leading zeros are the word's first bytes in memory.
  const unsigned zeros = 8 * (4 - length);
  const std::uint32_t digits = Four_Digits(value);
  Store(at, std::endian::native == std::endian::little ? digits >> zeros : digits << zeros);
  return at + length;
}

char* Add_Up_To_Eight_Digits(char* at, std::uint64_t value) {
  if (value < kFourDigits) return Add_Up_To_Four_Digits(at, value);
  at = Add_Up_To_Four_Digits(at, value / kFourDigits);
  return Store(at, Four_Digits(value % kFourDigits));
}

// 20 characters hold any 64-bit number.
char* Add(char* at, std::int64_t number) {
  if (number >= 0 && static_cast<std::uint64_t>(number) < kEightDigits) {
    return Add_Up_To_Eight_Digits(at, static_cast<std::uint64_t>(number));
  }
  return std::to_chars(at, at + 20, number).ptr;
}

// Positions have a writer of their own: sharing the one above made g++ stop
// inlining it into the answer line, which showed on inputs of many tiny
// cases.
char* Add_Position(char* at, std::uint32_t position) {
  if (position < kEightDigits) return Add_Up_To_Eight_Digits(at, position);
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
