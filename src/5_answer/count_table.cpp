/*
 * Answers a list of at most kCountTableLimit students by dynamic programming: it links each
 * student to the next that may follow, walks that chain for the largest count, fills in least
 * costs from the last student back, and picks the largest count within the budget.
 */
#include <algorithm>
#include <array>
#include <limits>

#include "5_answer/search_paths.hpp"

namespace {
constexpr std::size_t kRows = kCountTableLimit + 1;
constexpr std::int64_t kImpossible = std::numeric_limits<std::int64_t>::max();
}  // namespace

std::int64_t Solve_By_Count_Table(const Student_List& students, std::int32_t budget,
                                  std::int32_t gap) {
  const std::size_t n = students.size();
  if (n == 0) return 0;
  std::array<std::uint32_t, kRows> next;
  Find_All_Next_Students(students, gap, std::span(next).first(n));
  // Taking the earliest student that may follow is never worse, so this
  // chain is a largest spaced selection.
  std::size_t most = 0;
  for (std::size_t i = 0; i < n; i = next[i]) ++most;

  // least[i][k]: least cost of exactly k spaced students among i..n-1.
  const std::size_t width = most + 1;
  std::array<std::int64_t, kRows * kRows> least;
  const auto row = [&](std::size_t i) { return std::span(least).subspan(i * width, width); };
  // Past the last student only a count of 0 can be met, at no cost; next[i] may be n, so this row
  // is read too.
  std::fill_n(row(n).begin(), width, kImpossible);
  row(n)[0] = 0;
  for (std::size_t i = n; i-- > 0;) {
    const std::span<std::int64_t> here = row(i);
    const std::span<std::int64_t> skip = row(i + 1);
    const std::span<std::int64_t> after = row(next[i]);
    here[0] = 0;
    for (std::size_t k = 1; k < width; ++k) {
      // kImpossible is the largest 64-bit value, so adding a cost to it would overflow.
      const std::int64_t take =
          after[k - 1] == kImpossible ? kImpossible : after[k - 1] + students[i].cost;
      here[k] = std::min(skip[k], take);
    }
  }
  std::int64_t answer = 0;
  for (std::size_t k = 0; k < width; ++k) {
    if (row(0)[k] <= budget) answer = static_cast<std::int64_t>(k);
  }
  return answer;
}
