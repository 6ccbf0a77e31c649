// Turns integers into a case: the gap, the budget and, in input order, the
// students that its answer may need, with each HHMM time converted to
// minutes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "2_integers/integer_reader.hpp"
#include "select_students.hpp"

struct Case {
  std::int32_t gap = 0;
  std::int32_t budget = 0;
  Student_List students;
};

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kBadInput = 1;       // the input is refused
constexpr int kSystemFailure = 2;  // reading, writing or memory failed

// Why reading stopped early, with the exit status it calls for.
struct Input_Error {
  int status;
  std::int64_t line;  // 0 when no input line is to blame
  std::string message;
};

// Hours times 60 plus minutes, both parts truncated toward zero; the hour
// part is not checked. Cannot overflow: |hhmm / 100 * 60| < 2^31 - 99.
constexpr std::int32_t Minutes_Of(std::int32_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

constexpr bool Is_Illegal_Time(std::int32_t hhmm) { return hhmm % 100 > 59; }

// The error for a token that should have been an integer and was not; also
// used for the student count, which is read outside a case.
Input_Error Token_Error(const Integer_Reader& reader, const Token& token, std::int64_t case_number);

// Reads the rest of case case_number, whose student count has been read,
// into into. on_illegal_time runs for each time whose minute part exceeds
// 59, in input order, as soon as the time is read.
std::optional<Input_Error> Read_Case(Integer_Reader& reader, std::int32_t count,
                                     std::int64_t case_number, Case& into,
                                     const std::function<void(std::int32_t hhmm)>& on_illegal_time);
