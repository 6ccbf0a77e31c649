#include <algorithm>
#include <array>
#include <stdexcept>

#include "order/order.hpp"
#include "processor/processor.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

constexpr std::size_t kRows = kCountTableLimit + 1;
// Any entry at or above this stands for "impossible". It sits so far below
// the top of the range that adding up to kRows costs below 2^31 to it cannot
// overflow, which lets the table be filled without a branch.
constexpr std::int64_t kImpossible = std::int64_t{1} << 62;
// Short lists use a table of a fixed width (more than the list's length):
// loops of one length for every case unroll and never mispredict their
// ends, which is worth more on tiny cases than the columns they compute in
// vain.
constexpr std::size_t kFixedWidths[] = {4, 8, 13};

using Next = std::array<std::uint32_t, kRows>;

// least[i][k]: least cost of exactly k spaced students among i..n-1, with
// row n the empty list. width must exceed the largest spaced count. Once the
// table is full, then(row, answer) may read it; row(i) points to row i.
template <std::size_t kWidth, class Record, class Then>
std::int64_t Fill_Table(const std::vector<Record>& students, std::int32_t budget, const Next& next,
                        std::size_t width, const Then& then) {
  const std::size_t n = students.size();
  if constexpr (kWidth != 0) width = kWidth;
  std::array<std::int64_t, kRows * kRows> least;
  const auto row = [&](std::size_t i) { return least.data() + i * width; };
  std::fill_n(row(n), width, kImpossible);
  row(n)[0] = 0;
  for (std::size_t i = n; i-- > 0;) {
    std::int64_t* const here = row(i);
    const std::int64_t* const skip = row(i + 1);
    const std::int64_t* const after = row(next[i]);
    const std::int64_t cost = students[i].cost;
    here[0] = 0;
    for (std::size_t k = 1; k < width; ++k) here[k] = std::min(skip[k], after[k - 1] + cost);
  }
  std::int64_t answer = 0;
  for (std::size_t k = 0; k < width; ++k) answer = row(0)[k] <= budget ? std::int64_t(k) : answer;
  then(row, answer);
  return answer;
}

template <class Record, class Then>
std::int64_t Answer_By_Table(const std::vector<Record>& students, std::int32_t budget,
                             std::int32_t gap, Next& next, const Then& then) {
  const std::size_t n = students.size();
  if (n == 0) return 0;
  Find_All_Next_Students(students, gap, std::span(next).first(n));
  if (n < kFixedWidths[0]) return Fill_Table<kFixedWidths[0]>(students, budget, next, 0, then);
  if (n < kFixedWidths[1]) return Fill_Table<kFixedWidths[1]>(students, budget, next, 0, then);
  if (n < kFixedWidths[2]) return Fill_Table<kFixedWidths[2]>(students, budget, next, 0, then);
  // Taking the earliest student that may follow is never worse, so this
  // chain is a largest spaced selection.
  std::size_t most = 0;
  for (std::size_t i = 0; i < n; i = next[i]) ++most;
  return Fill_Table<0>(students, budget, next, most + 1, then);
}

}  // namespace

std::int64_t Solve_By_Count_Table(const Student_List& students, std::int32_t budget,
                                  std::int32_t gap, [[maybe_unused]] Vector_Target target) {
#if defined(SELECT_STUDENTS_X86_KERNELS)
  // 200,000 small cases took 0.0333 s so on one CPU against 0.0378.
  const std::size_t n = students.size();
  if (target == Vector_Target::Avx2 && Runs_Avx2() && n < kShortCountTable) {
    return Count_Table_Avx2(students.data(), n, budget, gap);
  }
#endif
  Next next;
  return Answer_By_Table(students, budget, gap, next, [](const auto&, std::int64_t) {});
}

void Choose_By_Count_Table(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap) {
  Next next;
  // Follows the table from the least cost of the answer, which fits: a
  // student is skipped when skipping keeps that cost, and taken otherwise.
  // Entries on the way are all possible, so the walk ends before the list.
  // Chosen students move to the front, never past the one being read.
  const auto walk = [&](const auto& row, std::int64_t answer) {
    const auto wanted = static_cast<std::size_t>(answer);
    std::size_t kept = 0;
    for (std::size_t i = 0; kept < wanted;) {
      if (i == students.size()) {
        throw std::logic_error("a best selection came out shorter than its answer");
      }
      if (row(i)[wanted - kept] == row(i + 1)[wanted - kept]) {
        ++i;
      } else {
        students[kept++] = students[i];
        i = next[i];
      }
    }
    students.resize(kept);
  };
  Answer_By_Table(students, budget, gap, next, walk);
}

}  // namespace select_students::detail
