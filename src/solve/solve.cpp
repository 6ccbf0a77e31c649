#include <algorithm>
#include <cassert>
#include <functional>
#include <limits>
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

}  // namespace

namespace detail {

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
