// Cutting an ordered list into pieces whose passes can run at once, at
// seams where choices before the seam look only a little way past it.
//
// Say a piece ends before student b. A student i < b may be followed by
// any j whose time is at least time[i] + gap + 1, and in time order the
// first such j is at most the first follower of b - 1, so no choice before
// b reads further than b - 1's does. Where time[b] - time[b - 1] > gap
// that is b itself: a cut, past which no choice looks. Removing students
// keeps the reach as short: the piece's last student that remains has a
// threshold no higher than b - 1's, and every remaining student from b up
// to its first follower lay before b - 1's first follower.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "parallel/parallel.hpp"
#include "student.hpp"

namespace select_students::detail {

// first if take, else second, chosen through masks rather than a branch:
// where the choice is as random as the costs, a branch on it would be
// mispredicted often, and compilers turn a plain choice into one. A record
// of 64 bits is chosen as one word, as choosing its fields apart left them
// in vector registers, which each step then waited to take out.
template <class Value>
Value Pick(bool take, const Value& first, const Value& second) {
  if constexpr (std::is_integral_v<Value>) {
    // One mask of 64 bits, cut down to the width, serves every choice made
    // on the same take.
    const auto mask = static_cast<Value>(-static_cast<std::int64_t>(take));
    return static_cast<Value>(second ^ ((first ^ second) & mask));
  } else if constexpr (sizeof(Value) == sizeof(std::uint64_t)) {
    return std::bit_cast<Value>(
        Pick(take, std::bit_cast<std::uint64_t>(first), std::bit_cast<std::uint64_t>(second)));
  } else {
    Value picked = second;
    picked.time = Pick(take, first.time, second.time);
    picked.cost = Pick(take, first.cost, second.cost);
    picked.index = Pick(take, first.index, second.index);
    return picked;
  }
}

// The students of one piece lie at [begin, begin + size) of the list. While
// the list thins out, each piece keeps its begin and shrinks in place,
// which leaves stale records between the pieces until Close_Holes.
struct Piece {
  std::size_t begin;
  std::size_t size;
};

// How far past a seam the choices before it may look, in students.
constexpr std::size_t kLongestReach = 1024;

// Cuts the ordered list into pieces of about the same size, at least
// smallest_piece students each (except for a list that is shorter) and no
// more than kMostPieces of them, at seams b where the first student who may
// follow b - 1 is at most b + kLongestReach and, when equal times exclude
// each other, time[b] > time[b - 1]. The seams depend on the list, the gap
// and smallest_piece alone, never on what parallel runs the scans on.
template <class Record>
std::vector<Piece> Cut_Into_Pieces(const std::vector<Record>& students, std::int32_t gap,
                                   std::size_t smallest_piece, const Parallel_For& parallel);

// Drop_Needless_Students on each piece. No seam parts equal times when
// they exclude each other, so this drops exactly what the whole list's
// would.
template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::vector<Piece>& pieces,
                            std::int32_t gap, std::int32_t max_cost, const Parallel_For& parallel);

// Drop_Needless_Students once more, on a list that it has thinned before:
// no time repeats where equal times exclude each other, so only the costs
// are looked at.
template <class Record>
void Drop_Costing_More(std::vector<Record>& students, std::vector<Piece>& pieces,
                       std::int32_t max_cost, const Parallel_For& parallel);

// Moves the pieces together and shortens the list to their students.
template <class Record>
void Close_Holes(std::vector<Record>& students, std::vector<Piece>& pieces);

std::size_t Student_Count(const std::vector<Piece>& pieces);

// The reward guessed from an even sample of the costs of n students, the
// cost of the one at a position from cost_at(position): see First_Reward.
template <class Cost_At>
std::int64_t Reward_Guess(std::size_t n, std::int32_t budget, Cost_At&& cost_at) {
  // Larger samples cost more than their closer guesses save: 40 cases of
  // 2,000 students took 2.03 ms so with 256, 1.82 with 64 and 2.08 without
  // a guess; 32 made 10^7 distinct times 10% slower.
  constexpr std::size_t kSample = 64;
  const std::size_t taken = std::min(n, kSample);
  std::array<std::int32_t, kSample> costs;
  for (std::size_t j = 0; j < taken; ++j) costs[j] = cost_at(j * n / taken);
  std::sort(costs.begin(), costs.begin() + static_cast<std::ptrdiff_t>(taken));
  // Each sampled student stands for n / taken of the list.
  const std::int64_t sample_budget =
      std::int64_t{budget} * static_cast<std::int64_t>(taken) / static_cast<std::int64_t>(n);
  std::int64_t sum = 0;
  for (std::size_t j = 0; j < taken; ++j) {
    sum += costs[j];
    if (sum > sample_budget) {
      return std::min<std::int64_t>(2 * std::int64_t{costs[j]} + 1, budget + 1LL);
    }
  }
  return budget + 1LL;
}

// Whether the students that a pass at the reward takes over the ordered,
// thinned list in pieces cost more than the budget.
bool Passes_The_Budget_At(Student_List& students, std::vector<Piece>& pieces, std::int32_t budget,
                          std::int32_t gap, const Parallel_For& parallel, std::int64_t reward);

// The reward search over the pieces of a list, with each pass's pieces run
// through parallel. Either leaves the list without holes.
std::int64_t Solve_By_Reward_Search(Student_List& students, std::vector<Piece>& pieces,
                                    std::int32_t budget, std::int32_t gap,
                                    const Parallel_For& parallel);
void Choose_By_Reward_Search(Indexed_Student_List& students, std::vector<Piece>& pieces,
                             std::int32_t budget, std::int32_t gap, const Parallel_For& parallel);

}  // namespace select_students::detail
