// Bytes turned into a small valid case, answered by every search: the
// program's searches must agree with the plain memo-table one, and every
// selection they name must be valid and of that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "order/order.hpp"
#include "reference/memo_search.hpp"
#include "reference/selection_check.hpp"
#include "solve/solve.hpp"
#include "student.hpp"

using namespace select_students;
using namespace select_students::detail;

namespace {

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
};

std::int32_t Take(Bytes& bytes, std::int32_t low, std::int32_t high) {
  std::uint32_t value = 0;
  for (int i = 0; i < 2 && bytes.size > 0; ++i, ++bytes.data, --bytes.size) {
    value = value << 8 | *bytes.data;
  }
  return low + static_cast<std::int32_t>(value % static_cast<std::uint32_t>(high - low + 1));
}

void Check_Choice(reference::Choice choose, const Student_List& as_read, std::int32_t budget,
                  std::int32_t gap, std::int64_t answer) {
  const std::vector<std::uint32_t> indexes =
      reference::Chosen_Indexes(choose, as_read, budget, gap);
  if (!reference::Selection_Fault(as_read, gap, budget, answer, indexes).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int32_t kLargestBudget = 300;
  Bytes bytes{data, size};
  const std::int32_t gap = Take(bytes, -3, 40);
  const std::int32_t budget = Take(bytes, 0, kLargestBudget);
  // Few distinct times make equal times common; some cases are long enough
  // for the reward search.
  const std::int32_t time_range = Take(bytes, 0, 200);
  Student_List students;
  while (bytes.size > 0 && students.size() < 200) {
    const std::int32_t time = Take(bytes, 0, time_range);
    students.push_back({time, Take(bytes, 0, 120)});
  }
  const Student_List as_read = students;
  Sort_By_Time(students);
  reference::Memo_Table memo = reference::Make_Memo_Table(students.size(), kLargestBudget);
  const std::int64_t expected = reference::Solve(students, memo, 0, budget, gap);
  Student_List copy = students;
  if (Solve(copy, budget, gap) != expected) std::abort();
  copy = students;
  if (Solve_By_Reward_Search(copy, budget, gap) != expected) std::abort();
  if (students.size() <= kCountTableLimit &&
      Solve_By_Count_Table(students, budget, gap) != expected) {
    std::abort();
  }
  Check_Choice(Choose, as_read, budget, gap, expected);
  Check_Choice(Choose_By_Reward_Search, as_read, budget, gap, expected);
  if (as_read.size() <= kCountTableLimit) {
    Check_Choice(Choose_By_Count_Table, as_read, budget, gap, expected);
  }
  return 0;
}
