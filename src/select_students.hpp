// Shared types of the selection pipeline and the functions that order a
// case and answer it. Nothing declared here performs I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One student: the time in minutes after 00:00 and the cost. The two always
// move together.
struct Student {
  std::int32_t time;
  std::int32_t cost;

  friend bool operator==(const Student&, const Student&) = default;
};

using Student_List = std::vector<Student>;

// Exchanges the contents of two records.
void Swap(Student& first, Student& second);

// Orders the list by ascending time; equal times keep their input order.
// Long lists take at most four linear radix passes, and one pass when they
// are already in order.
void Sort_By_Time(Student_List& students);

// The earliest time at which a student may follow the chosen one. 64 bits:
// a time near 2^31 plus a gap near 2^31 must not wrap around.
inline std::int64_t Follow_Threshold(const Student& chosen, std::int32_t gap) {
  return std::int64_t{chosen.time} + gap + 1;
}

// Given that student i (i < n) has just been chosen, returns the smallest
// index j > i whose time is at least time[i] + gap + 1, or n when there is
// none. The list must be ordered by time. The scan starts after i, so a
// student can never follow itself, whatever the sign of the gap.
std::size_t Find_Next_Student(const Student_List& students, std::size_t i, std::int32_t gap);

// Find_Next_Student for every index at once, in one linear pass. next must
// have one entry per student.
void Find_All_Next_Students(const Student_List& students, std::int32_t gap,
                            std::span<std::uint32_t> next);

// Removes, keeping the order, students that no best selection needs: those
// whose cost exceeds the budget and, when the gap is 0 or more (so that
// equal times exclude each other), all but the first cheapest of each time.
// The answer of the ordered list stays the same; its length can only fall.
void Drop_Needless_Students(Student_List& students, std::int32_t budget, std::int32_t gap);

// The largest number of students whose costs add up to at most the budget
// and who, in time order, each lie more than the gap after the previous one.
// The list must be ordered by time; costs and the budget must be >= 0. The
// list doubles as the search's workspace: students that no best selection
// needs may be removed from it, and the rest keep their order.
std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap);
