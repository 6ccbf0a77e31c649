#include <algorithm>
#include <array>
#include <cassert>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "memory/memory.hpp"
#include "order/order.hpp"
#include "processor/processor.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"

namespace select_students {

namespace {

template <class Record>
void Check_Arguments([[maybe_unused]] const std::vector<Record>& students,
                     [[maybe_unused]] std::int32_t budget, [[maybe_unused]] bool ordered = true) {
  assert(budget >= 0);
  assert(!ordered ||
         std::is_sorted(students.begin(), students.end(),
                        [](const Record& a, const Record& b) { return a.time < b.time; }));
  assert(std::all_of(students.begin(), students.end(),
                     [](const Record& student) { return student.cost >= 0; }));
}

constexpr std::size_t kOnePiece = std::numeric_limits<std::size_t>::max();

// Pieces cost a little more than the whole list in one (each correction
// walks back a way where no gap cuts), so run in turn they only lose; the
// answer and the selection are the same either way.
std::size_t Smallest_Piece_For(const Parallel_For& parallel) {
  return parallel.Threads() == 1 ? kOnePiece : detail::kSmallestPiece;
}

// Where part of parts of a list of n begins, in 64 bits, where n times a
// part could overflow a 32-bit size.
std::ptrdiff_t Part_Start(std::size_t n, std::size_t parts, std::size_t part) {
  return static_cast<std::ptrdiff_t>(std::uint64_t{n} * part / parts);
}

}  // namespace

namespace detail {

// Cheap students are worth picking out where they are at most a quarter
// of the list; each try of a reward four times the last takes about four
// times as many.
constexpr std::size_t kCheapShare = 4;
constexpr std::int64_t kCheapGrowth = 4;

// The answer for a long list in input order, found among its cheap
// students alone where that is sure to give it, or nothing. A reward
// guessed from the costs, as the search guesses its first, marks as cheap
// the students who cost less. A pass at a reward never takes a student who
// costs that much or more, so it finds the same count and cost over the
// cheap students, ordered, as over the whole list. Where that cost passes
// the budget, every least cost g(k) within it is of a count k whose slope
// lies below the reward, and so one of the best selections at that slope:
// a student costing the reward or more would add less than nothing to it.
// So the cheap students alone have the same least costs up to the budget,
// and the same answer.
std::optional<std::int64_t> Solve_Cheap_First(const Student_List& students, std::int32_t budget,
                                              std::int32_t gap, const Parallel_For& parallel,
                                              std::size_t smallest_piece) {
  assert(!students.empty() && budget >= 0);
  const std::size_t n = students.size();
  // Picked out in parts of the list at once, each into its own place; how
  // many parts there are only shares the work out.
  const std::size_t parts = parallel.Threads() == 1 ? 1 : std::min(kMostPieces, n / kSmallestPiece);
  const auto part_begin = [&](std::size_t part) {
    return students.begin() + Part_Start(n, parts, part);
  };
  // A larger reward takes more students, who cost more, so where one does
  // not pass the budget no smaller one does: each try is four times the
  // last, starting from twice the guess, as the search's second try is.
  const std::int64_t guess =
      Reward_Guess(n, budget, [&](std::size_t at) { return students[at].cost; });
  for (std::int64_t reward = 2 * guess; reward <= budget; reward *= kCheapGrowth) {
    // Those costing the reward itself could be kept as well: the pass
    // takes none of them either.
    const auto is_cheap = [reward](const Student& student) { return student.cost < reward; };
    std::array<std::size_t, kMostPieces + 1> places{};  // places[0] stays 0
    parallel(parts, [&](std::size_t part) {
      places[part + 1] =
          static_cast<std::size_t>(std::count_if(part_begin(part), part_begin(part + 1), is_cheap));
    });
    for (std::size_t part = 0; part < parts; ++part) places[part + 1] += places[part];
    if (places[parts] * kCheapShare > n) return std::nullopt;
    Student_List cheap(places[parts]);
    parallel(parts, [&](std::size_t part) {
      std::copy_if(part_begin(part), part_begin(part + 1),
                   cheap.begin() + static_cast<std::ptrdiff_t>(places[part]), is_cheap);
    });
    Sort_By_Time(cheap, parallel);
    std::vector<Piece> pieces = Cut_Into_Pieces(cheap, gap, smallest_piece, parallel);
    Drop_Needless_Students(cheap, pieces, gap, budget, parallel);
    if (Passes_The_Budget_At(cheap, pieces, budget, gap, parallel, reward)) {
      Close_Holes(cheap, pieces);
      return Solve(cheap, budget, gap, parallel, smallest_piece);
    }
  }
  return std::nullopt;
}

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                   const Parallel_For& parallel, std::size_t smallest_piece) {
  Check_Arguments(students, budget);
  // A short list is answered faster than it is thinned out.
  if (students.size() <= kCountTableLimit) return Solve_By_Count_Table(students, budget, gap);
  std::vector<Piece> pieces = Cut_Into_Pieces(students, gap, smallest_piece, parallel);
  // No selection within the budget holds a student who costs more.
  Drop_Needless_Students(students, pieces, gap, budget, parallel);
  if (Student_Count(pieces) <= kCountTableLimit) {
    Close_Holes(students, pieces);
    return Solve_By_Count_Table(students, budget, gap);
  }
  return Solve_By_Reward_Search(students, pieces, budget, gap, parallel);
}

void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
            const Parallel_For& parallel, std::size_t smallest_piece) {
  Check_Arguments(students, budget);
  if (students.size() <= kCountTableLimit) {
    Choose_By_Count_Table(students, budget, gap);
    return;
  }
  std::vector<Piece> pieces = Cut_Into_Pieces(students, gap, smallest_piece, parallel);
  Drop_Needless_Students(students, pieces, gap, budget, parallel);
  if (Student_Count(pieces) <= kCountTableLimit) {
    Close_Holes(students, pieces);
    Choose_By_Count_Table(students, budget, gap);
    return;
  }
  Choose_By_Reward_Search(students, pieces, budget, gap, parallel);
}

}  // namespace detail

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap) {
  return detail::Solve(students, budget, gap, Parallel_For(), kOnePiece);
}

void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap) {
  detail::Choose(students, budget, gap, Parallel_For(), kOnePiece);
}

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                   const Parallel_For& parallel) {
  return detail::Solve(students, budget, gap, parallel, Smallest_Piece_For(parallel));
}

void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
            const Parallel_For& parallel) {
  detail::Choose(students, budget, gap, parallel, Smallest_Piece_For(parallel));
}

std::int64_t Order_And_Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                             const Parallel_For& parallel) {
#if defined(SELECT_STUDENTS_X86_KERNELS)
  if (students.size() < detail::kShortCountTable && Runs_Avx2()) {
    Check_Arguments(students, budget, false);
    return detail::Order_And_Count_Table_Avx2(students.data(), students.size(), budget, gap);
  }
#endif
  // The sort's spare list becomes the search's values.
  const Reuse_Large_Blocks reuse;
  if (students.size() >= detail::kCheapFirstFrom) {
    if (const std::optional<std::int64_t> answer = detail::Solve_Cheap_First(
            students, budget, gap, parallel, Smallest_Piece_For(parallel))) {
      return *answer;
    }
  }
  Sort_By_Time(students, parallel);
  return Solve(students, budget, gap, parallel);
}

void Order_And_Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
                      const Parallel_For& parallel) {
  const Reuse_Large_Blocks reuse;
  Sort_By_Time(students, parallel);
  Choose(students, budget, gap, parallel);
}

}  // namespace select_students
