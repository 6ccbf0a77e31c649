// select_students: the largest number of students whose costs fit a budget
// and who, in time order, each lie more than a gap after the one before.
// The same answers as the select-students program gives for the same case.
//
// C++20. Link with select_students::select_students (CMake) or
// `pkg-config --cflags --libs select_students`. For C, see select_students.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace select_students {

// One student: the time in minutes after 00:00 (any 32-bit value) and the
// cost, which must not be negative.
struct Student {
  std::int32_t time;
  std::int32_t cost;

  friend bool operator==(const Student&, const Student&) = default;
};

// Two chosen students must lie more than gap minutes apart (any value: with a
// negative gap, students at the same time may both be chosen, though no
// student twice). Their costs must add up to at most the budget, which must
// not be negative.
struct Limits {
  std::int32_t gap;
  std::int32_t budget;
};

// The largest number of students that can be chosen. The students may come
// in any order and are only read.
//
// Throws std::invalid_argument for a negative budget or cost, or for more
// than 2^31 - 1 students; std::bad_alloc when memory runs out. Never prints
// and never ends the process.
std::int64_t Largest_Selection(std::span<const Student> students, Limits limits);

// One best selection: indices from 0 into students, as many as
// Largest_Selection gives, in time order (equal times in input order).
//
// Throws what Largest_Selection throws, and std::logic_error should the
// selection found not be a valid one of the answer's length (which would be
// a fault of this library). The answer and the selection are found by
// separate searches that check each other, so this costs about twice what
// Largest_Selection costs.
std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits);

// How a call runs.
struct Options {
  // The threads it may take for the case's passes: 1 starts none, and 0
  // takes what the select-students program takes by default, the CPUs
  // this process may use less those that other work keeps busy as the
  // call starts. More than one thread is started only for a case long
  // enough to repay them, fewer under a limit on the address space, and
  // every one is joined before the call returns. The answer and the
  // selection are the same at every job count.
  unsigned jobs = 1;
};

// Largest_Selection and Best_Selection as the options say; the functions
// above run as Options{} says, on the calling thread alone.
std::int64_t Largest_Selection(std::span<const Student> students, Limits limits,
                               const Options& options);
std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits,
                                        const Options& options);

// A time of day written HHMM, in minutes: hours times 60 plus minutes, both
// parts truncated toward zero. The hour part is not checked (2400 is 1440
// minutes, -30 is -30). Cannot overflow: |hhmm / 100 * 60| < 2^31 - 99.
constexpr std::int32_t Minutes_Of(std::int32_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// Whether the minute part of an HHMM time exceeds 59. The program warns about
// such times and still uses them, converted by Minutes_Of.
constexpr bool Is_Illegal_Time(std::int32_t hhmm) { return hhmm % 100 > 59; }

}  // namespace select_students
