// Puts a case's students in time order, and finds who may follow whom in
// that order. Nothing here allocates except the radix sort's spare list
// and its counts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "parallel/parallel.hpp"
#include "student.hpp"
#include "tokens/tokens.hpp"  // Vector_Target

namespace select_students {

// Exchanges the contents of two records.
void Swap(Student& first, Student& second);

// Orders the list by ascending time; equal times keep their input order.
// Long lists take at most four linear radix passes, and one pass when they
// are already in order. For a list of Student or of Indexed_Student, as is
// everything here that takes a Record.
template <class Record>
void Sort_By_Time(std::vector<Record>& students);

// The same, with the passes over a long list shared out through parallel;
// the order is the same whatever it runs them on.
template <class Record>
void Sort_By_Time(std::vector<Record>& students, const Parallel_For& parallel);

namespace detail {

// Lists of up to this many records are ordered by counting each one's place.
constexpr std::size_t kShortList = 16;

// Sort_By_Time for such a list, with the instructions of the target where
// this build has them for it and the processor runs them, plainly
// otherwise; a parameter so that tests can run each way.
template <class Record>
void Sort_Short_List(std::vector<Record>& students, Vector_Target target);

}  // namespace detail

// The earliest time at which a student may follow the chosen one. 64 bits:
// a time near 2^31 plus a gap near 2^31 must not wrap around.
template <class Record>
std::int64_t Follow_Threshold(const Record& chosen, std::int32_t gap) {
  return std::int64_t{chosen.time} + gap + 1;
}

// Given that student i (i < n) has just been chosen, returns the smallest
// index j >= from whose time is at least time[i] + gap + 1, or n when there
// is none; from must lie in i + 1..n, and defaults to i + 1. The list must be
// ordered by time. The scan starts after i, so a student can never follow
// itself, whatever the sign of the gap. O(j - from).
template <class Record>
std::size_t Find_Next_Student(const std::vector<Record>& students, std::size_t i, std::int32_t gap,
                              std::size_t from = 0);

// Find_Next_Student for every index at once, in one linear pass. next must
// have one entry per student.
template <class Record>
void Find_All_Next_Students(const std::vector<Record>& students, std::int32_t gap,
                            std::span<std::uint32_t> next);

}  // namespace select_students

#if defined(SELECT_STUDENTS_X86_KERNELS)
#include "order/short_order_x86.hpp"
#endif
