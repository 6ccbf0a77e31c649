// Let g(k) be the least cost of k spaced students. The spacing rule allows
// at most one chosen student in each window [t, t + gap], and in time order
// every window is a run of consecutive students: an interval matrix, which
// is totally unimodular also with "exactly k chosen" added. So g is convex;
// with costs >= 0 it is also non-decreasing, and its slopes d_1 <= d_2 <= ...
// are integers.
//
// Paying a reward L per chosen student, one pass gives
// V(L) = max over k of (L k - g(k)) and, breaking ties toward fewer
// students, the count A(L) = #{j : d_j < L}, with g(A(L)) = L A(L) - V(L).
// The answer is the largest k with g(k) <= budget; the search narrows L
// until g is known to be linear between the two points that bracket it.
//
// A pass with reward L never takes a student whose cost is L or more: that
// student adds nothing and only blocks others. Once the rewards still to
// try are below some bound, such students go for good, and each pass runs
// over fewer students than the one before.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "order/order.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

struct Point {
  std::int64_t count;  // A(L)
  std::int64_t cost;   // g(A(L))
};

struct Passes {
  Student_List& students;
  std::int32_t gap;
  std::vector<std::int64_t> value;
  std::vector<std::uint32_t> count;
};

// Every sum fits in 64 bits: rewards and costs are below 2^31 + 1, and
// there are fewer than 2^31 students.
Point Evaluate(Passes& passes, std::int64_t reward) {
  const Student* const students = passes.students.data();
  const std::size_t n = passes.students.size();
  const std::int32_t gap = passes.gap;
  std::int64_t* const value = passes.value.data();
  std::uint32_t* const count = passes.count.data();
  value[n] = 0;
  count[n] = 0;
  std::size_t next = n;  // the first student who may follow student i
  for (std::size_t i = n; i-- > 0;) {
    const std::int64_t threshold = Follow_Threshold(students[i], gap);
    while (next - 1 > i && students[next - 1].time >= threshold) --next;
    const std::int64_t take = value[next] + (reward - students[i].cost);
    const std::uint32_t take_count = count[next] + 1;
    const std::int64_t skip = value[i + 1];
    const std::uint32_t skip_count = count[i + 1];
    // Chosen through a mask, not a branch: the choice is as random as the
    // costs, and a branch on it would be mispredicted often.
    const bool taken = (take > skip) | ((take == skip) & (take_count < skip_count));
    const std::int64_t mask = -static_cast<std::int64_t>(taken);
    value[i] = skip ^ ((take ^ skip) & mask);
    count[i] = skip_count ^ ((take_count ^ skip_count) & static_cast<std::uint32_t>(mask));
  }
  return {count[0], reward * count[0] - value[0]};
}

// Every reward still to try is below high_reward, so a student costing
// high_reward - 1 or more is needless from now on: to the rest of the
// search it is as good as over the budget.
void Drop_Needless_Below(Passes& passes, std::int64_t high_reward) {
  Drop_Needless_Students(passes.students, passes.gap, static_cast<std::int32_t>(high_reward - 2));
}

}  // namespace

std::int64_t Solve_By_Reward_Search(Student_List& students, std::int32_t budget, std::int32_t gap) {
  if (students.empty()) return 0;
  Passes passes{students, gap, std::vector<std::int64_t>(students.size() + 1),
                std::vector<std::uint32_t>(students.size() + 1)};
  // Invariant: low.cost <= budget < high.cost, low = A(low_reward) and
  // high = A(high_reward). A(0) is 0 because every slope is >= 0.
  std::int64_t high_reward = std::int64_t{budget} + 1;
  Point high = Evaluate(passes, high_reward);
  // Every slope of A(budget + 1) is <= budget and every later one exceeds
  // it, so if this point fits, no larger count can.
  if (high.cost <= budget) return high.count;
  Drop_Needless_Below(passes, high_reward);
  std::int64_t low_reward = 0;
  Point low{0, 0};
  bool bisect = false;
  for (;;) {
    if (high.count - low.count <= 1) return low.count;
    // Ceiling of the chord's slope, which lies in [low_reward, high_reward - 1]
    // because d_(low.count + 1) >= low_reward and d_(high.count) < high_reward.
    const std::int64_t rise = high.cost - low.cost;
    const std::int64_t run = high.count - low.count;
    const std::int64_t chord = (rise + run - 1) / run;
    // Either test means every slope between the points equals low_reward;
    // low_reward >= 1 then, as a chord of slope 0 could not rise, and the
    // max only keeps a division by zero out of reach of any mistake.
    if (high_reward - low_reward <= 1 || chord <= low_reward) {
      return low.count + (budget - low.cost) / std::max<std::int64_t>(low_reward, 1);
    }
    // A chord that is not a slope of g leads strictly between the points.
    // Chords can close in slowly from one side, so after a step that fails
    // to halve the range of rewards the next one bisects.
    const std::int64_t width = high_reward - low_reward;
    const std::int64_t reward = bisect ? low_reward + width / 2 : chord;
    const Point point = Evaluate(passes, reward);
    if (point.cost <= budget) {
      low = point;
      low_reward = reward;
    } else {
      high = point;
      high_reward = reward;
      Drop_Needless_Below(passes, high_reward);
    }
    bisect = !bisect && (high_reward - low_reward) * 2 > width;
  }
}

}  // namespace select_students::detail
