// How a case lies in a run of values as read (its count, gap and budget,
// then an HHMM time and a cost for each student) and the walks over its
// pairs, which warn of each illegal time once, in input order, and refuse
// a negative cost.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "cases/rules.hpp"
#include "select_students/select_students.hpp"  // Is_Illegal_Time

namespace select_students {

// The values before a case's pairs: its count, gap and budget.
constexpr std::size_t kCaseHead = 3;

struct Case_Head {
  std::int32_t count;
  std::int32_t gap;
  std::int32_t budget;
};

// The head of the case whose count is values[0].
inline Case_Head Head_At(const std::int32_t* values) { return {values[0], values[1], values[2]}; }

// The values that a case of count students takes, its head and its pairs.
constexpr std::size_t Case_Length(std::int32_t count) {
  return kCaseHead + 2 * static_cast<std::size_t>(count);
}

// How many of the pairs come before the first negative cost. Eight at a
// time, without a branch on each: the framer runs in order, and the time it
// spends on each pair is time no other thread can take over. The blocks
// only make it faster: where they stop early, or are never tried, the loop
// after them goes on pair by pair to the same count.
inline std::size_t Pairs_Before_Negative_Cost(const std::int32_t* pairs, std::size_t count) {
  constexpr std::size_t kBlock = 8;
  std::size_t taken = 0;
  for (; taken + kBlock <= count; taken += kBlock) {
    std::int32_t lowest = 0;
    for (std::size_t k = taken; k < taken + kBlock; ++k)
      lowest = std::min(lowest, pairs[2 * k + 1]);
    if (Is_Refused_Cost(lowest)) break;
  }
  while (taken < count && !Is_Refused_Cost(pairs[2 * taken + 1])) ++taken;
  return taken;
}

// Hands warn each illegal time among those of the pairs [from, to), in
// order, with its pair's index. The last of them may have no cost yet: only
// times are read.
template <class Warn>
void Warn_Times(const std::int32_t* pairs, std::size_t from, std::size_t to, Warn&& warn) {
  for (std::size_t k = from; k < to; ++k) {
    if (Is_Illegal_Time(pairs[2 * k])) warn(k, pairs[2 * k]);
  }
}

// Whether a walk's costs are still to be refused, or were before it, by
// Pairs_Before_Negative_Cost.
enum class Costs { To_Check, Checked };

// Walks count pairs in input order: the time of each pair from the
// warned-th on, if illegal, goes to warn before the pair's cost is read (the
// pairs before it were warned about by the walk that read them first); a
// negative cost ends the walk; each pair before it goes to take, with its
// index among the pairs. Returns how many pairs were taken, which is count
// unless a cost was refused.
template <Costs kCosts, class Warn, class Take>
std::size_t Walk_Pairs(const std::int32_t* pairs, std::size_t count, std::size_t warned,
                       Warn&& warn, Take&& take) {
  const std::int32_t* at = pairs;
  for (std::size_t k = 0; k < count; ++k, at += 2) {
    if (k >= warned && Is_Illegal_Time(at[0])) warn(at[0]);
    if constexpr (kCosts == Costs::To_Check) {
      if (Is_Refused_Cost(at[1])) [[unlikely]]
        return k;
    }
    take(k, at[0], at[1]);
  }
  return count;
}

// Walk_Pairs over many pairs whose costs were checked, warning of every
// time if warns, faster where illegal times are common. Where they are
// rare, a branch on each time costs next to nothing; where they are
// common, it is mispredicted as often as they are random. So where the
// opening pairs hold many, the rest's are gathered without a branch and
// warned about in batches: 2,000,000 students with 20% illegal times took
// 0.029 s on one core so against 0.033 s, where gathering them all made
// 5,000,000 students with none 7% slower. Both ways warn of the same times
// in the same order: the count of the opening ones only chooses the
// faster.
template <class Warn, class Take>
void Walk_Checked_Pairs(const std::int32_t* pairs, std::size_t count, bool warns, Warn&& warn,
                        Take&& take) {
  // The opening pairs tell whether illegal times are common: one in this
  // many or more.
  constexpr std::size_t kOpening = 64;
  constexpr std::size_t kCommonIllegal = 16;
  const std::size_t opening = std::min(count, kOpening);
  std::size_t seen = 0;
  const auto count_warned = [&](std::int32_t hhmm) {
    warn(hhmm);
    ++seen;
  };
  Walk_Pairs<Costs::Checked>(pairs, opening, warns ? 0 : opening, count_warned, take);
  if (seen * kCommonIllegal < kOpening) {
    const auto take_after = [&](std::size_t k, std::int32_t hhmm, std::int32_t cost) {
      take(opening + k, hhmm, cost);
    };
    Walk_Pairs<Costs::Checked>(pairs + 2 * opening, count - opening, warns ? 0 : count - opening,
                               warn, take_after);
    return;
  }
  std::array<std::int32_t, 256> illegal;
  std::size_t gathered = 0;
  const auto warn_gathered = [&] {
    for (std::size_t k = 0; k < gathered; ++k) warn(illegal[k]);
    gathered = 0;
  };
  for (std::size_t k = opening; k < count; ++k) {
    illegal[gathered] = pairs[2 * k];
    gathered += Is_Illegal_Time(pairs[2 * k]);
    if (gathered == illegal.size()) warn_gathered();
    take(k, pairs[2 * k], pairs[2 * k + 1]);
  }
  warn_gathered();
}

}  // namespace select_students
