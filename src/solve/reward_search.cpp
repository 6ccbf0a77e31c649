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
//
// To name the chosen students, the search ends at a reward L at which
// selections of the answer's count k are among the best. At any reward the
// best selections of every suffix of the list have a contiguous range of
// counts (the same argument, on the suffix), so a pass that keeps each
// suffix's least and greatest best count, then a walk from the front that
// takes a student whenever taking is a best choice and leaves a range that
// holds the count still wanted, yields k students in linear time.
//
// The passes run over the pieces of the list (pieces.hpp) at once, each
// piece as if it were the whole list, ending in a value and count of 0.
// That is exact up to a constant: no choice in a piece looks past its end,
// so from the back, every value and count in piece p is its own plus the
// value and count at the start of piece p + 1 (true at the end; and where
// it holds for the students that i may read, both take and skip move by
// the same value and the same count, so the comparisons that choose, ties
// included, and the min and max of the count ranges come out the same and
// i moves by it too). The whole list's pass is the sum over the pieces,
// and the walk adds to each count range the sum of those of the pieces
// after its own.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "io/io.hpp"
#include "order/order.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

struct Point {
  std::int64_t count;  // A(L)
  std::int64_t cost;   // g(A(L))
};

// A piece's best value at the reward and the least and greatest count of
// the selections that reach it; a plain pass leaves greatest alone.
struct Piece_Best {
  std::int64_t value;
  std::uint32_t least;
  std::uint32_t greatest;
};

template <class Record>
struct Passes {
  std::vector<Record>& students;
  std::vector<Piece>& pieces;
  std::int32_t gap;
  const Parallel_For& parallel;
  // Piece p's entries are those of its students and one past them, from
  // entry begin + p: a begin never grows, so they fit in n + pieces entries.
  std::vector<std::int64_t> value;
  std::vector<std::uint32_t> count;
  std::vector<Piece_Best> best;  // one per piece
};

// The arrays are allocated, advised to huge pages, and only then filled.
template <class Record>
Passes<Record> Make_Passes(std::vector<Record>& students, std::vector<Piece>& pieces,
                           std::int32_t gap, const Parallel_For& parallel) {
  Passes<Record> passes{students, pieces, gap, parallel, {}, {}, {}};
  const std::size_t entries = students.size() + pieces.size();
  passes.value.reserve(entries);
  passes.count.reserve(entries);
  Advise_Huge_Pages(passes.value.data(), passes.value.capacity() * sizeof(std::int64_t));
  Advise_Huge_Pages(passes.count.data(), passes.count.capacity() * sizeof(std::uint32_t));
  passes.value.resize(entries);
  passes.count.resize(entries);
  passes.best.resize(pieces.size());
  return passes;
}

// One piece's pass over students[0, n), as if nothing came after it.
// Every sum fits in 64 bits: rewards and costs are below 2^31 + 1, and
// there are fewer than 2^31 students.
template <class Record>
Piece_Best Evaluate_Piece(const Record* students, std::size_t n, std::int32_t gap,
                          std::int64_t reward, std::int64_t* value, std::uint32_t* count) {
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
  return {value[0], count[0], 0};
}

template <class Record>
Point Evaluate(Passes<Record>& passes, std::int64_t reward) {
  passes.parallel(passes.pieces.size(), [&passes, reward](std::size_t p) {
    const Piece& piece = passes.pieces[p];
    passes.best[p] = Evaluate_Piece(passes.students.data() + piece.begin, piece.size, passes.gap,
                                    reward, passes.value.data() + piece.begin + p,
                                    passes.count.data() + piece.begin + p);
  });
  std::int64_t value = 0;
  std::int64_t count = 0;
  for (const Piece_Best& best : passes.best) {
    value += best.value;
    count += best.least;
  }
  return {count, reward * count - value};
}

// Every reward still to try is below high_reward, so a student costing
// high_reward - 1 or more is needless from now on: to the rest of the
// search it is as good as over the budget. Naming a selection needs more:
// at the final reward, which may be high_reward - 1, a student of that cost
// adds nothing but may be needed to reach the count, so those are kept.
template <class Record>
void Drop_Needless_Below(Passes<Record>& passes, std::int64_t high_reward) {
  constexpr std::int64_t kKeptBelow = std::is_same_v<Record, Student> ? 2 : 1;
  Drop_Needless_Students(passes.students, passes.pieces, passes.gap,
                         static_cast<std::int32_t>(high_reward - kKeptBelow), passes.parallel);
}

// The answer, and a reward at which selections of that many students are
// among the best.
struct Outcome {
  std::int64_t count;
  std::int64_t reward;
};

// The list must not be empty.
template <class Record>
Outcome Search(Passes<Record>& passes, std::int32_t budget) {
  // Invariant: low.cost <= budget < high.cost, low = A(low_reward) and
  // high = A(high_reward). A(0) is 0 because every slope is >= 0.
  std::int64_t high_reward = std::int64_t{budget} + 1;
  Point high = Evaluate(passes, high_reward);
  // Every slope of A(budget + 1) is <= budget and every later one exceeds
  // it, so if this point fits, no larger count can.
  if (high.cost <= budget) return {high.count, high_reward};
  Drop_Needless_Below(passes, high_reward);
  std::int64_t low_reward = 0;
  Point low{0, 0};
  bool bisect = false;
  for (;;) {
    if (high.count - low.count <= 1) return {low.count, low_reward};
    // Ceiling of the chord's slope, which lies in [low_reward, high_reward - 1]
    // because d_(low.count + 1) >= low_reward and d_(high.count) < high_reward.
    const std::int64_t rise = high.cost - low.cost;
    const std::int64_t run = high.count - low.count;
    const std::int64_t chord = (rise + run - 1) / run;
    // Either test means every slope between the points equals low_reward,
    // so at that reward every count between them is a best one; low_reward
    // >= 1 then, as a chord of slope 0 could not rise, and the max only
    // keeps a division by zero out of reach of any mistake.
    if (high_reward - low_reward <= 1 || chord <= low_reward) {
      return {low.count + (budget - low.cost) / std::max<std::int64_t>(low_reward, 1), low_reward};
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

// For every suffix i..n-1 of one piece of n students, as if nothing came
// after it: value[i], its best value at the reward, and least[i] and
// greatest[i], the least and greatest count of the selections that reach it.
Piece_Best Find_Best_Count_Ranges(const Indexed_Student* students, std::size_t n, std::int32_t gap,
                                  std::int64_t reward, std::int64_t* value, std::uint32_t* least,
                                  std::uint32_t* greatest) {
  value[n] = 0;
  least[n] = 0;
  greatest[n] = 0;
  std::size_t next = n;
  for (std::size_t i = n; i-- > 0;) {
    const std::int64_t threshold = Follow_Threshold(students[i], gap);
    while (next - 1 > i && students[next - 1].time >= threshold) --next;
    const std::int64_t take = value[next] + (reward - students[i].cost);
    const std::int64_t skip = value[i + 1];
    value[i] = std::max(take, skip);
    if (take > skip) {
      least[i] = least[next] + 1;
      greatest[i] = greatest[next] + 1;
    } else if (take < skip) {
      least[i] = least[i + 1];
      greatest[i] = greatest[i + 1];
    } else {
      least[i] = std::min(least[next] + 1, least[i + 1]);
      greatest[i] = std::max(greatest[next] + 1, greatest[i + 1]);
    }
  }
  return {value[0], least[0], greatest[0]};
}

// Leaves in the list, in order, the students of a best selection of exactly
// wanted students at the reward, which the whole list's range must hold.
// Whenever taking a student is a best choice whose rest can still have one
// fewer, it is taken; otherwise skipping is a best choice that can, as the
// two ranges join into the suffix's range. Chosen students move to the
// front, never past the one being read. The pieces must lie together.
void Keep_Selection(Passes<Indexed_Student>& passes, const Outcome& outcome,
                    const std::vector<std::uint32_t>& greatest) {
  Indexed_Student_List& students = passes.students;
  const std::int64_t* const value = passes.value.data();
  const std::uint32_t* const least = passes.count.data();
  // The least and greatest counts of the pieces after the one being read.
  std::uint32_t later_least = 0;
  std::uint32_t later_greatest = 0;
  for (const Piece_Best& best : passes.best) {
    later_least += best.least;
    later_greatest += best.greatest;
  }
  auto wanted = static_cast<std::uint32_t>(outcome.count);
  assert(later_least <= wanted && wanted <= later_greatest);
  std::size_t kept = 0;
  std::size_t next = 0;
  for (std::size_t p = 0; wanted > 0 && p < passes.pieces.size(); ++p) {
    later_least -= passes.best[p].least;
    later_greatest -= passes.best[p].greatest;
    const std::size_t end = passes.pieces[p].begin + passes.pieces[p].size;
    // Student i's entries are at i + p, and next is at most end, whose
    // entry is the piece's own end.
    for (std::size_t i = passes.pieces[p].begin; wanted > 0 && i < end;) {
      next = Find_Next_Student(students, i, passes.gap, next);
      if (value[next + p] + (outcome.reward - students[i].cost) == value[i + p] &&
          least[next + p] + later_least < wanted &&
          wanted - 1 <= greatest[next + p] + later_greatest) {
        students[kept++] = students[i];
        --wanted;
        i = next;
      } else {
        ++i;
      }
    }
  }
  if (wanted != 0) throw std::logic_error("a best selection came out shorter than its answer");
  students.resize(kept);
}

}  // namespace

std::int64_t Solve_By_Reward_Search(Student_List& students, std::vector<Piece>& pieces,
                                    std::int32_t budget, std::int32_t gap,
                                    const Parallel_For& parallel) {
  if (Student_Count(pieces) == 0) {
    Close_Holes(students, pieces);
    return 0;
  }
  Passes<Student> passes = Make_Passes(students, pieces, gap, parallel);
  const std::int64_t answer = Search(passes, budget).count;
  Close_Holes(students, pieces);
  return answer;
}

void Choose_By_Reward_Search(Indexed_Student_List& students, std::vector<Piece>& pieces,
                             std::int32_t budget, std::int32_t gap, const Parallel_For& parallel) {
  if (Student_Count(pieces) == 0) {
    Close_Holes(students, pieces);
    return;
  }
  Passes<Indexed_Student> passes = Make_Passes(students, pieces, gap, parallel);
  const Outcome outcome = Search(passes, budget);
  Close_Holes(students, pieces);
  // Sized after the search, which may have shortened the list.
  std::vector<std::uint32_t> greatest(students.size() + pieces.size());
  parallel(pieces.size(), [&](std::size_t p) {
    const Piece& piece = pieces[p];
    const std::size_t entry = piece.begin + p;
    passes.best[p] = Find_Best_Count_Ranges(students.data() + piece.begin, piece.size, gap,
                                            outcome.reward, passes.value.data() + entry,
                                            passes.count.data() + entry, greatest.data() + entry);
  });
  Keep_Selection(passes, outcome, greatest);
}

std::int64_t Solve_By_Reward_Search(Student_List& students, std::int32_t budget, std::int32_t gap) {
  std::vector<Piece> whole{{0, students.size()}};
  return Solve_By_Reward_Search(students, whole, budget, gap, Run_In_Turn);
}

void Choose_By_Reward_Search(Indexed_Student_List& students, std::int32_t budget,
                             std::int32_t gap) {
  std::vector<Piece> whole{{0, students.size()}};
  Choose_By_Reward_Search(students, whole, budget, gap, Run_In_Turn);
}

}  // namespace select_students::detail
