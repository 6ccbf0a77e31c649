// The plain search that the program's fast one must agree with: a top-down
// search over (student index, remaining budget) with a memo table, and a
// forward scan for the next student at every step. Slow and simple on
// purpose; only tests and the benchmark use it, and it shares nothing with
// the program but the student record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "student.hpp"

namespace reference {

using select_students::Student_List;

// rows x columns entries; -1 means not yet computed.
struct Memo_Table {
  std::size_t columns;
  std::vector<std::int32_t> entries;
};

// One column per remaining budget from 0 to largest_budget.
Memo_Table Make_Memo_Table(std::size_t rows, std::int32_t largest_budget = 1000);

// The best count among students i..n-1 with the remaining budget, which
// must lie within the table's columns. The list must be ordered by time.
std::int32_t Solve(const Student_List& students, Memo_Table& memo, std::size_t i,
                   std::int32_t budget, std::int32_t gap);

}  // namespace reference
