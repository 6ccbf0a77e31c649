/*
 * Finds the least cost of each count of spaced students in two independent ways, by enumerating
 * subsets and by extending shorter selections, so the results can be compared. Both return a
 * vector indexed by count, which Best_Count reduces to one answer for a budget.
 * For_Each_Small_Ordered_List generates exhaustive small inputs, already in the time order both
 * methods rely on.
 */
#include "reference/least_costs.hpp"

#include <algorithm>
#include <limits>

namespace reference {

namespace {
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
}

std::vector<std::int64_t> Least_Costs_Of_Subsets(const Student_List& students, std::int32_t gap) {
  const std::size_t n = students.size();
  std::vector<std::int64_t> least(n + 1, kNone);
  // Bit i stands for student i, so n must stay below 32; subset 0 sets least[0] to 0.
  for (std::uint32_t subset = 0; subset < (1u << n); ++subset) {
    std::int64_t cost = 0;
    std::int64_t last_time = 0;
    std::size_t count = 0;
    bool spaced = true;
    for (std::size_t i = 0; i < n; ++i) {
      if ((subset >> i & 1) == 0) continue;
      // Times are ordered, so checking the previous chosen student suffices. With gap 5, times 0
      // and 5 clash, 0 and 6 do not.
      spaced = spaced && (count == 0 || students[i].time - last_time > gap);
      last_time = students[i].time;
      cost += students[i].cost;
      ++count;
    }
    if (spaced) least[count] = std::min(least[count], cost);
  }
  return least;
}

std::vector<std::int64_t> Least_Costs_By_Table(const Student_List& students, std::int32_t gap) {
  const std::size_t n = students.size();
  // ending[i][k]: least cost of k spaced students whose last one is i.
  std::vector<std::vector<std::int64_t>> ending(n, std::vector<std::int64_t>(n + 1, kNone));
  std::vector<std::int64_t> least(n + 1, kNone);
  least[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ending[i][1] = students[i].cost;
    for (std::size_t j = 0; j < i; ++j) {
      if (std::int64_t{students[i].time} - students[j].time <= gap) continue;
      // At most i students can end at j < i, so k + 1 stays within n.
      for (std::size_t k = 1; k < i + 1; ++k) {
        // Adding a cost to kNone would overflow.
        if (ending[j][k] != kNone) {
          ending[i][k + 1] = std::min(ending[i][k + 1], ending[j][k] + students[i].cost);
        }
      }
    }
    for (std::size_t k = 1; k <= n; ++k) least[k] = std::min(least[k], ending[i][k]);
  }
  return least;
}

std::int64_t Best_Count(const std::vector<std::int64_t>& least, std::int64_t budget) {
  std::int64_t best = 0;
  // Scans every count, as a larger one may fit where a smaller does not; if none fits, the answer
  // is 0.
  for (std::size_t k = 0; k < least.size(); ++k) {
    if (least[k] <= budget) best = static_cast<std::int64_t>(k);
  }
  return best;
}

void For_Each_Small_Ordered_List(std::size_t most, const std::vector<std::int32_t>& values,
                                 const std::function<void(const Student_List&)>& visit) {
  for (std::size_t n = 0; n <= most; ++n) {
    std::vector<std::size_t> pick(2 * n, 0);  // a time and a cost index per student
    for (bool more = true; more;) {
      Student_List students(n);
      bool ordered = true;
      for (std::size_t i = 0; i < n; ++i) {
        students[i] = {values[pick[2 * i]], values[pick[2 * i + 1]]};
        ordered = ordered && (i == 0 || students[i - 1].time <= students[i].time);
      }
      if (ordered) visit(students);
      // The next combination, like an odometer.
      more = false;
      for (std::size_t digit = 0; digit < pick.size() && !more; ++digit) {
        // With two values, {1, 0} wraps its first digit and becomes {0, 1}; when every digit
        // wraps, more stays false and the loop ends.
        more = ++pick[digit] < values.size();
        if (!more) pick[digit] = 0;
      }
    }
  }
}

}  // namespace reference
