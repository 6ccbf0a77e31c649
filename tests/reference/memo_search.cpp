#include "reference/memo_search.hpp"

#include <algorithm>

namespace reference {

Memo_Table Make_Memo_Table(std::size_t rows, std::int32_t largest_budget) {
  const auto columns = static_cast<std::size_t>(largest_budget) + 1;
  return {columns, std::vector<std::int32_t>(rows * columns, -1)};
}

std::int32_t Solve(const Student_List& students, Memo_Table& memo, std::size_t i,
                   std::int32_t budget, std::int32_t gap) {
  const std::size_t n = students.size();
  if (i >= n) return 0;
  const auto entry = [&](std::size_t row, std::int32_t column) -> std::int32_t& {
    return memo.entries[row * memo.columns + static_cast<std::size_t>(column)];
  };
  if (entry(i, budget) != -1) return entry(i, budget);
  // Every entry depends only on later rows, so filling rows from the end
  // computes each one after everything it needs.
  for (std::size_t row = n; row-- > i;) {
    const std::size_t next = Find_Next_Student(students, row, gap);
    const std::int32_t cost = students[row].cost;
    for (std::int32_t left = 0; left <= budget; ++left) {
      if (entry(row, left) != -1) continue;
      const std::int32_t skip = row + 1 < n ? entry(row + 1, left) : 0;
      const std::int32_t take =
          cost > left ? 0 : 1 + (next < n ? entry(next, left - cost) : 0);
      entry(row, left) = std::max(skip, take);
    }
  }
  return entry(i, budget);
}

}  // namespace reference
