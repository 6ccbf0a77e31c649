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
// piece as if it were the whole list, ending in a value and count of 0,
// and then a short walk from the back puts right what the rest of the list
// changes. Let S be a piece's own entries and T the whole list's. Going
// down from the piece's end, T is found exactly as the whole list's pass
// would, reading the later pieces' T, until T - S (value and counts) is
// the same constant c on every entry from i + 1 up to the first student
// who may follow i. Then T = S + c from i down to the piece's start: the
// entries that the rule reads for i, and for every student before it (who
// reads no further than i does), differ by c on both take and skip, so
// the comparisons that choose, ties included, and the min and max of the
// count ranges come out the same and the entry written differs by c too.
// Where the piece ends at a cut, this holds at once; elsewhere the choices
// of the two lists soon run together, and at worst the walk covers the
// piece.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "memory/memory.hpp"
#include "order/order.hpp"
#include "parallel/parallel.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

struct Point {
  std::int64_t count;  // A(L)
  std::int64_t cost;   // g(A(L))
};

// One entry: a suffix's best value at the reward and the least and
// greatest count of the selections that reach it; a plain pass keeps only
// the least, and leaves greatest at 0.
struct Entry {
  std::int64_t value;
  std::uint32_t least;
  std::uint32_t greatest;
};

// Counts wrap around in the differences, which only need to compare.
Entry Difference(const Entry& a, const Entry& b) {
  return {a.value - b.value, a.least - b.least, a.greatest - b.greatest};
}
Entry Sum(const Entry& a, const Entry& b) {
  return {a.value + b.value, a.least + b.least, a.greatest + b.greatest};
}
bool Same(const Entry& a, const Entry& b) {
  return a.value == b.value && a.least == b.least && a.greatest == b.greatest;
}

// The arrays of entries; greatest is only there for the passes that find
// count ranges.
struct Entries {
  std::int64_t* value;
  std::uint32_t* least;
  std::uint32_t* greatest;
};

// The rule of the plain passes: the best value, and of its selections the
// fewest students.
struct Fewest_Rule {
  static Entry Load(const Entries& e, std::size_t at) { return {e.value[at], e.least[at], 0}; }
  static void Store(const Entries& e, std::size_t at, const Entry& entry) {
    e.value[at] = entry.value;
    e.least[at] = entry.least;
  }
  // after_take is the entry of the first student who may follow.
  static Entry Step(const Entry& after_take, std::int64_t gain, const Entry& skip) {
    const std::int64_t take = after_take.value + gain;
    const std::uint32_t take_count = after_take.least + 1;
    const bool taken = (take > skip.value) | ((take == skip.value) & (take_count < skip.least));
    return {Pick(taken, take, skip.value), Pick(taken, take_count, skip.least), 0};
  }
};

// The rule of the pass that names a selection: the best value and the
// least and greatest count of its selections.
struct Range_Rule {
  static Entry Load(const Entries& e, std::size_t at) {
    return {e.value[at], e.least[at], e.greatest[at]};
  }
  static void Store(const Entries& e, std::size_t at, const Entry& entry) {
    e.value[at] = entry.value;
    e.least[at] = entry.least;
    e.greatest[at] = entry.greatest;
  }
  static Entry Step(const Entry& after_take, std::int64_t gain, const Entry& skip) {
    const std::int64_t take = after_take.value + gain;
    if (take > skip.value) return {take, after_take.least + 1, after_take.greatest + 1};
    if (take < skip.value) return skip;
    return {take, std::min(after_take.least + 1, skip.least),
            std::max(after_take.greatest + 1, skip.greatest)};
  }
};

// For each piece after its pass: entries before exact_from are its own
// plus offset, and the rest are the whole list's.
struct Correction {
  std::size_t exact_from;
  Entry offset;
};

template <class Record>
struct Passes {
  std::vector<Record>& students;
  std::vector<Piece>& pieces;
  std::int32_t gap;
  const Parallel_For& parallel;
  // Piece p's entries are those of its students and one past them, from
  // entry begin + p: a begin never grows, so they fit in n + pieces entries.
  // Left unzeroed as they grow: a pass writes every entry it reads first,
  // each piece's from its end down, and a correction or the walk reads
  // only entries of the pass before it.
  template <class T>
  using Array = std::vector<T, Aligned_Allocator<T>>;
  Array<std::int64_t> value;
  Array<std::uint32_t> count;
  Array<std::uint32_t> greatest;        // for Range_Rule only
  std::vector<Correction> corrections;  // one per piece
  std::vector<std::size_t> first;       // of each piece in the list without holes; and n
  // Room for Correct_Piece.
  std::vector<Entry> tail_entry;
  std::vector<std::int32_t> tail_time;
};

// The arrays are allocated and advised to huge pages before the first
// pass touches them.
template <class Record>
Passes<Record> Make_Passes(std::vector<Record>& students, std::vector<Piece>& pieces,
                           std::int32_t gap, const Parallel_For& parallel) {
  Passes<Record> passes{students, pieces, gap, parallel, {}, {}, {}, {}, {}, {}, {}};
  const std::size_t entries = students.size() + pieces.size();
  passes.value.reserve(entries);
  passes.count.reserve(entries);
  Advise_Huge_Pages(passes.value.data(), passes.value.capacity() * sizeof(std::int64_t));
  Advise_Huge_Pages(passes.count.data(), passes.count.capacity() * sizeof(std::uint32_t));
  passes.value.resize(entries);
  passes.count.resize(entries);
  passes.corrections.resize(pieces.size());
  passes.first.resize(pieces.size() + 1);
  // The last piece reads only the list's end; the room to reach past a seam
  // would cost a short list more to clear than its passes.
  const bool seams = pieces.size() > 1;
  passes.tail_entry.resize(seams ? kLongestReach + 1 : 1);
  passes.tail_time.resize(seams ? kLongestReach : 0);
  return passes;
}

template <class Record>
Entries Entries_Of(Passes<Record>& passes) {
  return {passes.value.data(), passes.count.data(), passes.greatest.data()};
}

// One piece's pass over its students, as if nothing came after it. Every
// sum fits in 64 bits: rewards and costs are below 2^31 + 1, and there are
// fewer than 2^31 students.
template <class Rule, class Record>
void Run_Piece(Passes<Record>& passes, std::size_t p, std::int64_t reward) {
  const Piece& piece = passes.pieces[p];
  const Record* const students = passes.students.data() + piece.begin;
  const std::size_t n = piece.size;
  const std::int32_t gap = passes.gap;
  Entries e = Entries_Of(passes);
  const std::size_t entry = piece.begin + p;
  e.value += entry;
  e.least += entry;
  if constexpr (std::is_same_v<Rule, Range_Rule>) e.greatest += entry;
  // Entry i + 1 is held apart as well as stored: reading it back from where
  // it was just written made each student wait for the store before.
  Entry after{0, 0, 0};
  Rule::Store(e, n, after);
  std::size_t next = n;  // the first student who may follow student i
  for (std::size_t i = n; i-- > 0;) {
    const std::int64_t threshold = Follow_Threshold(students[i], gap);
    while (next - 1 > i && students[next - 1].time >= threshold) --next;
    after = Rule::Step(Rule::Load(e, next), reward - students[i].cost, after);
    Rule::Store(e, i, after);
  }
}

// The whole list's entry at position at of the list without holes, or of
// its end; q as in Student_At, and the end's piece is the count of pieces.
template <class Rule, class Record>
Entry True_Entry(const Passes<Record>& passes, const Entries& e, std::size_t at, std::size_t& q) {
  const std::size_t pieces = passes.pieces.size();
  while (q > 0 && at < passes.first[q]) --q;
  while (q < pieces && at >= passes.first[q + 1]) ++q;
  if (q == pieces) return {0, 0, 0};
  const std::size_t k = at - passes.first[q];
  const Entry own = Rule::Load(e, passes.pieces[q].begin + q + k);
  const Correction& correction = passes.corrections[q];
  return k < correction.exact_from ? Sum(own, correction.offset) : own;
}

// The student at position at (< n) of the list without holes; q is where
// to start looking for its piece, and becomes that piece.
template <class Record>
const Record& Student_At(const Passes<Record>& passes, std::size_t at, std::size_t& q) {
  while (at >= passes.first[q + 1]) ++q;
  return passes.students[passes.pieces[q].begin + (at - passes.first[q])];
}

// Puts piece p right, given that every later piece is (see the top).
template <class Rule, class Record>
void Correct_Piece(Passes<Record>& passes, std::size_t p, std::int64_t reward) {
  const Entries e = Entries_Of(passes);
  const std::size_t n = passes.first.back();
  const std::size_t size = passes.pieces[p].size;
  const std::size_t end = passes.first[p + 1];
  const Record* const students = passes.students.data() + passes.pieces[p].begin;
  const std::size_t entry = passes.pieces[p].begin + p;
  Correction& correction = passes.corrections[p];
  correction = {0, {0, 0, 0}};
  if (size == 0) return;
  // The whole list's entries from the piece's end up to the first student
  // who may follow its last one, and the times before that one, which a
  // seam keeps few.
  const std::int64_t last_threshold = Follow_Threshold(students[size - 1], passes.gap);
  std::size_t reach = 0;
  for (std::size_t q = p, r = p;; ++reach) {
    passes.tail_entry[reach] = True_Entry<Rule>(passes, e, end + reach, q);
    if (end + reach == n) break;
    const std::int32_t time = Student_At(passes, end + reach, r).time;
    if (time >= last_threshold) break;
    if (reach == kLongestReach) throw std::logic_error("a seam reaches further than it may");
    passes.tail_time[reach] = time;
  }
  // From here on, positions count from the piece's start, and those from i
  // + 1 up are the whole list's.
  const auto exact_at = [&](std::size_t k) {
    return k >= size ? passes.tail_entry[k - size] : Rule::Load(e, entry + k);
  };
  const auto time_at = [&](std::size_t k) {
    return k >= size ? passes.tail_time[k - size] : students[k].time;
  };
  // The piece's own entry past its students is 0.
  Entry run_offset = passes.tail_entry[0];
  std::size_t run_top = size;  // T - S is run_offset from here down to i + 1
  correction = {size, run_offset};
  std::size_t next = size + reach;
  for (std::size_t i = size; i-- > 0;) {
    const std::int64_t threshold = Follow_Threshold(students[i], passes.gap);
    while (next - 1 > i && time_at(next - 1) >= threshold) --next;
    if (next <= run_top) {  // correction holds from i down
      // An offset of 0 leaves nothing to add, as at the list's end.
      if (Same(run_offset, {0, 0, 0})) correction.exact_from = 0;
      return;
    }
    const Entry exact = Rule::Step(exact_at(next), reward - students[i].cost, exact_at(i + 1));
    const Entry offset = Difference(exact, Rule::Load(e, entry + i));
    Rule::Store(e, entry + i, exact);
    if (!Same(offset, run_offset)) {
      run_offset = offset;
      run_top = i;
    }
    correction = {i, run_offset};
  }
}

// A pass over the whole list: every piece at once, then the corrections
// from the back.
template <class Record>
void Find_Firsts(Passes<Record>& passes) {
  passes.first[0] = 0;
  for (std::size_t p = 0; p < passes.pieces.size(); ++p) {
    passes.first[p + 1] = passes.first[p] + passes.pieces[p].size;
  }
}

template <class Rule, class Record>
Entry Run_Pass(Passes<Record>& passes, std::int64_t reward) {
  const std::size_t pieces = passes.pieces.size();
  Find_Firsts(passes);
  passes.parallel(pieces, [&passes, reward](std::size_t p) { Run_Piece<Rule>(passes, p, reward); });
  for (std::size_t p = pieces; p-- > 0;) Correct_Piece<Rule>(passes, p, reward);
  std::size_t q = 0;
  return True_Entry<Rule>(passes, Entries_Of(passes), 0, q);
}

template <class Record>
Point Evaluate(Passes<Record>& passes, std::int64_t reward) {
  const Entry best = Run_Pass<Fewest_Rule>(passes, reward);
  return {best.least, reward * best.least - best.value};
}

// Every reward still to try is below high_reward, so a student costing
// high_reward - 1 or more is needless from now on: to the rest of the
// search it is as good as over the budget. Naming a selection needs more:
// at the final reward, which may be high_reward - 1, a student of that cost
// adds nothing but may be needed to reach the count, so those are kept.
template <class Record>
void Drop_Needless_Below(Passes<Record>& passes, std::int64_t high_reward) {
  constexpr std::int64_t kKeptBelow = std::is_same_v<Record, Student> ? 2 : 1;
  Drop_Costing_More(passes.students, passes.pieces,
                    static_cast<std::int32_t>(high_reward - kKeptBelow), passes.parallel);
}

// The answer, and a reward at which selections of that many students are
// among the best.
struct Outcome {
  std::int64_t count;
  std::int64_t reward;
};

// A reward to try first, from the costs alone. Were no two students too
// close, the answer would be the most of the cheapest that fit together,
// and a reward twice the cost of the first that does not fit would take
// more students than that, usually costing more than the budget; starting
// there rather than at budget + 1 thins the list after one pass down to
// the students that such a reward can take. Estimated from an even sample
// of the costs; budget + 1 where the whole sample fits. Any reward keeps
// the search exact: the guess only saves passes.
template <class Record>
std::int64_t First_Reward(Passes<Record>& passes, std::int32_t budget) {
  Find_Firsts(passes);
  const std::size_t n = passes.first.back();
  std::size_t q = 0;
  return Reward_Guess(n, budget, [&](std::size_t at) { return Student_At(passes, at, q).cost; });
}

// Where students too close make the first reward fit, one twice as large
// is tried before budget + 1: 40 cases of 2,000 students took 2.03 ms so
// against 2.12 with one try.
constexpr int kFirstTries = 2;

// The list must not be empty.
template <class Record>
Outcome Search(Passes<Record>& passes, std::int32_t budget) {
  // Invariant: low.cost <= budget < high.cost, low = A(low_reward) and
  // high = A(high_reward). A(0) is 0 because every slope is >= 0.
  std::int64_t low_reward = 0;
  Point low{0, 0};
  std::int64_t high_reward = std::int64_t{budget} + 1;
  Point high{0, 0};
  bool high_found = false;
  for (std::int64_t reward = First_Reward(passes, budget), tries = 0;
       tries < kFirstTries && reward < high_reward; reward *= 2, ++tries) {
    const Point point = Evaluate(passes, reward);
    high_found = point.cost > budget;
    (high_found ? high : low) = point;
    (high_found ? high_reward : low_reward) = reward;
    if (high_found) {
      Drop_Needless_Below(passes, high_reward);
      break;
    }
  }
  if (!high_found) {
    high = Evaluate(passes, high_reward);
    // Every slope of A(budget + 1) is <= budget and every later one exceeds
    // it, so if this point fits, no larger count can.
    if (high.cost <= budget) return {high.count, high_reward};
    // No thinning at this reward: the students over the budget went before
    // the search, and of the rest it would drop only those costing the
    // budget itself, which seldom repays a pass over the list.
  }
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

// Leaves in the list, in order, the students of a best selection of exactly
// wanted students at the reward, which the whole list's range must hold.
// Whenever taking a student is a best choice whose rest can still have one
// fewer, it is taken; otherwise skipping is a best choice that can, as the
// two ranges join into the suffix's range. Chosen students move to the
// front, never past the one being read. The pieces must lie together and
// their entries be the whole list's; student i's entry is at i + p for
// the piece p that holds it, and the list's end's is the last piece's own.
void Keep_Selection(Passes<Indexed_Student>& passes, const Outcome& outcome) {
  Indexed_Student_List& students = passes.students;
  const std::vector<Piece>& pieces = passes.pieces;
  const std::size_t n = students.size();
  const std::int64_t* const value = passes.value.data();
  const std::uint32_t* const least = passes.count.data();
  const std::uint32_t* const greatest = passes.greatest.data();
  const auto piece_end = [&pieces](std::size_t p) { return pieces[p].begin + pieces[p].size; };
  auto wanted = static_cast<std::uint32_t>(outcome.count);
  std::size_t p = 0;  // the piece of student i
  while (p + 1 < pieces.size() && piece_end(p) == 0) ++p;
  assert(least[p] <= wanted && wanted <= greatest[p]);
  std::size_t q = 0;  // that of next
  std::size_t kept = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; wanted > 0 && i < n;) {
    while (i >= piece_end(p)) ++p;
    next = Find_Next_Student(students, i, passes.gap, next);
    while (q + 1 < pieces.size() && next >= piece_end(q)) ++q;
    if (value[next + q] + (outcome.reward - students[i].cost) == value[i + p] &&
        least[next + q] < wanted && wanted - 1 <= greatest[next + q]) {
      students[kept++] = students[i];
      --wanted;
      i = next;
    } else {
      ++i;
    }
  }
  if (wanted != 0) throw std::logic_error("a best selection came out shorter than its answer");
  students.resize(kept);
}

}  // namespace

bool Passes_The_Budget_At(Student_List& students, std::vector<Piece>& pieces, std::int32_t budget,
                          std::int32_t gap, const Parallel_For& parallel, std::int64_t reward) {
  if (Student_Count(pieces) == 0) return false;
  Passes<Student> passes = Make_Passes(students, pieces, gap, parallel);
  return Evaluate(passes, reward).cost > budget;
}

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
  passes.greatest.resize(students.size() + pieces.size());
  Run_Pass<Range_Rule>(passes, outcome.reward);
  const Entries e = Entries_Of(passes);
  parallel(pieces.size(), [&passes, &e](std::size_t p) {
    const Correction& correction = passes.corrections[p];
    const std::size_t entry = passes.pieces[p].begin + p;
    for (std::size_t k = 0; k < correction.exact_from; ++k) {
      Range_Rule::Store(e, entry + k, Sum(Range_Rule::Load(e, entry + k), correction.offset));
    }
  });
  Keep_Selection(passes, outcome);
}

std::int64_t Solve_By_Reward_Search(Student_List& students, std::int32_t budget, std::int32_t gap) {
  std::vector<Piece> whole{{0, students.size()}};
  return Solve_By_Reward_Search(students, whole, budget, gap, Parallel_For());
}

void Choose_By_Reward_Search(Indexed_Student_List& students, std::int32_t budget,
                             std::int32_t gap) {
  std::vector<Piece> whole{{0, students.size()}};
  Choose_By_Reward_Search(students, whole, budget, gap, Parallel_For());
}

}  // namespace select_students::detail
