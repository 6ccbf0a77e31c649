// select_students: the student record and the reading of HHMM times, shared
// by the program's stages and the code that uses them. C++20.
#pragma once

#include <cstdint>

namespace select_students {

// One student: the time in minutes after 00:00 (any 32-bit value) and the
// cost, which must not be negative.
struct Student {
  std::int32_t time;
  std::int32_t cost;

  friend bool operator==(const Student&, const Student&) = default;
};

// A time of day written HHMM, in minutes: hours times 60 plus minutes, both
// parts truncated toward zero. The hour part is not checked (2400 is 1440
// minutes, -30 is -30). Cannot overflow: |hhmm / 100 * 60| < 2^31 - 99.
constexpr std::int32_t Minutes_Of(std::int32_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// Whether the minute part of an HHMM time exceeds 59. The program warns about
// such times and still uses them, converted by Minutes_Of.
constexpr bool Is_Illegal_Time(std::int32_t hhmm) { return hhmm % 100 > 59; }

}  // namespace select_students
