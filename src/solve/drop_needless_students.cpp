#include <algorithm>
#include <cstdint>
#include <limits>

#include "order/order.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

// How many of the first kOpening students of a list in time order repeat
// the time before them; one in kCommonRepeats or more is common.
constexpr std::size_t kOpening = 64;
constexpr std::size_t kCommonRepeats = 16;
template <class Record>
std::size_t Opening_Repeats(const Record* students, std::size_t count) {
  std::size_t repeats = 0;
  for (std::size_t i = 1; i < std::min(count, kOpening); ++i) {
    repeats += students[i].time == students[i - 1].time;
  }
  return repeats;
}

// The rule itself, on students[0, count); returns how many are kept, which
// now lie at the front. Merge says whether equal times may stand side by
// side and exclude each other; a list thinned once has none left.
//
// Each student is written whether it is kept or not, into room already
// read: which students fit is as random as their costs, and a branch on it
// was mispredicted so often that the thinning took as long as all the
// search's passes. Where the opening students seldom repeat a time, a
// repeat takes a branch of its own, which is then seldom taken (10^7
// distinct times thinned in 17 ms so against 40 without). Where they often
// do, the cheapest so far of the run of one time that the last student
// read belongs to is held apart and written at every step, where it stays
// once its run ends; whether a run ends depends on the times alone, so
// each step waits only on the comparison of costs before it. Its cost is
// held apart too, as taking it out of the record lengthened each step.
// 40 cases of 2,000 students over a day's minutes were answered 5% faster
// so than by choosing, at each step, between the last kept and the student
// (the thinning's share of the run fell from 18% to 10%).
template <bool Merge, class Record>
std::size_t Drop_Needless(Record* students, std::size_t count, std::int32_t max_cost) {
  std::size_t kept = 0;
  if constexpr (!Merge) {
    for (std::size_t i = 0; i < count; ++i) {
      const Record student = students[i];
      students[kept] = student;
      kept += student.cost <= max_cost;
    }
    return kept;
  }
  if (Opening_Repeats(students, count) * kCommonRepeats < std::min(count, kOpening)) {
    std::int64_t last_time = std::numeric_limits<std::int64_t>::min();  // none kept yet
    for (std::size_t i = 0; i < count; ++i) {
      const Record student = students[i];
      const bool fits = student.cost <= max_cost;
      if (last_time == student.time) {
        Keep_Cheaper(students[kept - 1], student);
        continue;
      }
      students[kept] = student;
      kept += fits;
      last_time = fits ? student.time : last_time;
    }
    return kept;
  }
  if (count == 0) return 0;
  Record cheapest = students[0];
  struct {
    std::int32_t cost;
  } least{cheapest.cost};
  std::int32_t run_time = cheapest.time;
  for (std::size_t i = 1; i < count; ++i) {
    const Record student = students[i];
    // kept lies no later than the start of i - 1's run: a slot already read.
    const bool starts = student.time != run_time;
    run_time = student.time;
    students[kept] = cheapest;
    kept += starts & (least.cost <= max_cost);
    const bool take = starts | Replaces(student, least);
    cheapest = Pick(take, student, cheapest);
    least.cost = Pick(take, student.cost, least.cost);
  }
  students[kept] = cheapest;
  return kept + (least.cost <= max_cost);
}

template <bool Merge, class Record>
void Thin_Pieces(std::vector<Record>& students, std::vector<Piece>& pieces, std::int32_t max_cost,
                 const Parallel_For& parallel) {
  parallel(pieces.size(), [&](std::size_t p) {
    Piece& piece = pieces[p];
    piece.size = Drop_Needless<Merge>(students.data() + piece.begin, piece.size, max_cost);
  });
}

}  // namespace

template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::int32_t gap,
                            std::int32_t max_cost) {
  std::vector<Piece> whole{{0, students.size()}};
  Drop_Needless_Students(students, whole, gap, max_cost, Parallel_For());
  students.resize(whole[0].size);
}

template <class Record>
std::vector<Piece> Cut_Into_Pieces(const std::vector<Record>& students, std::int32_t gap,
                                   std::size_t smallest_piece, const Parallel_For& parallel) {
  const std::size_t n = students.size();
  const std::size_t length = std::max({smallest_piece, n / kMostPieces + 1, std::size_t{1}});
  // One seam is looked for in each stretch [k * length, (k + 1) * length),
  // the first there, so the scans are independent, and where every stretch
  // holds one no piece reaches 2 * length.
  const std::size_t stretches = n / length + (n % length != 0);
  if (stretches <= 1) return {{0, n}};
  const bool merge = Equal_Times_Exclude(gap);
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> seams(stretches - 1, kNone);
  parallel(seams.size(), [&](std::size_t k) {
    const std::size_t end = std::min(n, (k + 2) * length);
    for (std::size_t b = (k + 1) * length; b < end; ++b) {
      if (merge && students[b].time == students[b - 1].time) continue;
      // In order, so student b - 1's first follower is at most
      // b + kLongestReach when that one may follow.
      const std::size_t far = b + kLongestReach;
      if (far >= n || students[far].time >= Follow_Threshold(students[b - 1], gap)) {
        seams[k] = b;
        return;
      }
    }
  });
  std::vector<Piece> pieces;
  std::size_t begin = 0;
  for (const std::size_t seam : seams) {
    if (seam == kNone) continue;
    pieces.push_back({begin, seam - begin});
    begin = seam;
  }
  pieces.push_back({begin, n - begin});
  return pieces;
}

template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::vector<Piece>& pieces,
                            std::int32_t gap, std::int32_t max_cost, const Parallel_For& parallel) {
  if (Equal_Times_Exclude(gap)) {
    Thin_Pieces<true>(students, pieces, max_cost, parallel);
  } else {
    Thin_Pieces<false>(students, pieces, max_cost, parallel);
  }
}

template <class Record>
void Drop_Costing_More(std::vector<Record>& students, std::vector<Piece>& pieces,
                       std::int32_t max_cost, const Parallel_For& parallel) {
  Thin_Pieces<false>(students, pieces, max_cost, parallel);
}

template <class Record>
void Close_Holes(std::vector<Record>& students, std::vector<Piece>& pieces) {
  std::size_t kept = 0;
  for (Piece& piece : pieces) {
    // Every piece moves toward the front, into room that the pieces before
    // it have left, so no record is overwritten before it moves.
    if (piece.begin != kept) {
      const auto from = students.begin() + static_cast<std::ptrdiff_t>(piece.begin);
      std::copy(from, from + static_cast<std::ptrdiff_t>(piece.size),
                students.begin() + static_cast<std::ptrdiff_t>(kept));
    }
    piece.begin = kept;
    kept += piece.size;
  }
  students.resize(kept);
}

std::size_t Student_Count(const std::vector<Piece>& pieces) {
  std::size_t count = 0;
  for (const Piece& piece : pieces) count += piece.size;
  return count;
}

template void Drop_Needless_Students(Student_List&, std::int32_t, std::int32_t);
template void Drop_Needless_Students(Indexed_Student_List&, std::int32_t, std::int32_t);
template std::vector<Piece> Cut_Into_Pieces(const Student_List&, std::int32_t, std::size_t,
                                            const Parallel_For&);
template std::vector<Piece> Cut_Into_Pieces(const Indexed_Student_List&, std::int32_t, std::size_t,
                                            const Parallel_For&);
template void Drop_Needless_Students(Student_List&, std::vector<Piece>&, std::int32_t, std::int32_t,
                                     const Parallel_For&);
template void Drop_Needless_Students(Indexed_Student_List&, std::vector<Piece>&, std::int32_t,
                                     std::int32_t, const Parallel_For&);
template void Drop_Costing_More(Student_List&, std::vector<Piece>&, std::int32_t,
                                const Parallel_For&);
template void Drop_Costing_More(Indexed_Student_List&, std::vector<Piece>&, std::int32_t,
                                const Parallel_For&);
template void Close_Holes(Student_List&, std::vector<Piece>&);
template void Close_Holes(Indexed_Student_List&, std::vector<Piece>&);

}  // namespace select_students::detail
