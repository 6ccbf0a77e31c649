// Answers one ordered case: the largest number of students whose costs add
// up to at most the budget and who, in time order, each lie more than the
// gap after the previous one. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "parallel/parallel.hpp"
#include "student.hpp"
#include "tokens/tokens.hpp"  // Vector_Target

namespace select_students {

// The list must be ordered by time; costs and the budget must be >= 0.
// Students over the budget may be in it; they are never chosen. The list
// doubles as the search's workspace: students that no best selection needs
// may be removed from it, and the rest keep their order. O(n) memory beyond
// the list and O(n) time per reward pass, of which there are a few dozen at
// most.
std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap);

// Takes what Solve takes and replaces the list by the students of one best
// selection, in time order, so that its length is the answer. Costs about
// as much as Solve, with one more pass and 4 more bytes per student.
// Throws std::logic_error, rather than shorten the selection, should the
// walk that finds it ever fall short of the answer.
void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap);

// The same, with the passes over a long list shared out through parallel;
// the answer and the selection are the same whatever it runs them on.
std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                   const Parallel_For& parallel);
void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
            const Parallel_For& parallel);

// Sort_By_Time and then Solve, on a list in any order. A list shorter than
// detail::kShortCountTable, where the processor has AVX2, is answered in
// the order that registers find without moving its records, which the
// count table is filled along; its list is left as it was.
std::int64_t Order_And_Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                             const Parallel_For& parallel);
// Sort_By_Time and then Choose, on a list in any order.
void Order_And_Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
                      const Parallel_For& parallel);

// The two exact searches behind Solve and Choose, exposed so that tests can
// drive each one on any list. Each takes what Solve takes and does what
// Solve or Choose does.
namespace detail {

// Lists up to this length go to the count table.
constexpr std::size_t kCountTableLimit = 63;

// The parallel overloads cut a list into pieces of at least kSmallestPiece
// students and at most kMostPieces pieces: enough to share out among many
// threads, few enough that each pass's pieces cost little to start.
constexpr std::size_t kSmallestPiece = std::size_t{1} << 15;
constexpr std::size_t kMostPieces = 64;

// Solve and Choose with pieces of at least smallest_piece students, so that
// tests can cut short lists into many; the plain overloads use one piece,
// and so do the parallel ones given one thread, which otherwise use
// kSmallestPiece. The answer and the selection are the same whatever the
// pieces and whatever parallel runs them on.
std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                   const Parallel_For& parallel, std::size_t smallest_piece);
void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
            const Parallel_For& parallel, std::size_t smallest_piece);

// Lists from this long go cheap students first, where they can: sorting
// a few of them in place of all repays the pass that picks them out.
constexpr std::size_t kCheapFirstFrom = std::size_t{1} << 16;

// Order_And_Solve's answer for a list in input order, not empty, found
// among its cheap students alone, ordered, where a pass shows that they
// hold it, or nothing; pieces as in Solve.
std::optional<std::int64_t> Solve_Cheap_First(const Student_List& students, std::int32_t budget,
                                              std::int32_t gap, const Parallel_For& parallel,
                                              std::size_t smallest_piece);

// Least total cost of exactly k students for every k: O(n * k_max) time and
// (n + 1) * (k_max + 1) entries of memory, so n must not exceed the limit.
// Lists shorter than kShortCountTable fill their table with the target's
// instructions, where this build has them and the processor runs them,
// plainly otherwise; a parameter so that tests can run each way.
constexpr std::size_t kShortCountTable = 16;
std::int64_t Solve_By_Count_Table(const Student_List& students, std::int32_t budget,
                                  std::int32_t gap, Vector_Target target = Vector_Target::Avx2);
#if defined(SELECT_STUDENTS_X86_KERNELS)
// For lists shorter than kShortCountTable.
std::int64_t Count_Table_Avx2(const Student* students, std::size_t n, std::int32_t budget,
                              std::int32_t gap);
// The same for a list in any order, along its order by time.
std::int64_t Order_And_Count_Table_Avx2(const Student* students, std::size_t n, std::int32_t budget,
                                        std::int32_t gap);
#endif
void Choose_By_Count_Table(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap);

// A search over a reward per chosen student: O(n) time per pass, a few dozen
// passes at most, 12 bytes of memory per student. Removes from the list the
// students that later passes show to be needless.
std::int64_t Solve_By_Reward_Search(Student_List& students, std::int32_t budget, std::int32_t gap);
// 16 bytes per student, and one more pass to find the selection.
void Choose_By_Reward_Search(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap);

// Removes, keeping the order, students that no best selection needs: those
// that cost more than max_cost and, when equal times exclude each other,
// all but the first cheapest of each time. The list must be ordered by time.
// When no best selection can use a student over max_cost, the answer stays
// the same; the list's length can only fall. Records move whole, so an
// Indexed_Student keeps its index.
template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::int32_t gap,
                            std::int32_t max_cost = std::numeric_limits<std::int32_t>::max());

}  // namespace detail

}  // namespace select_students
