// The two exact searches behind Solve, exposed so that tests can drive each
// one on any list. Both take a list ordered by time, costs >= 0 and a
// budget >= 0, and return the same answers.
#pragma once

#include <cstdint>

#include "select_students.hpp"

// Lists up to this length go to the count table.
constexpr std::size_t kCountTableLimit = 63;

// Least total cost of exactly k students for every k: O(n * k_max) time and
// (n + 1) * (k_max + 1) entries of memory, so n must not exceed the limit.
std::int64_t Solve_By_Count_Table(const Student_List& students, std::int32_t budget,
                                  std::int32_t gap);

// A search over a reward per chosen student: O(n) time per pass, a few dozen
// passes at most, 12 bytes of memory per student. Removes from the list the
// students that later passes show to be needless.
std::int64_t Solve_By_Reward_Search(Student_List& students, std::int32_t budget, std::int32_t gap);
