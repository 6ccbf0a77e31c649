#include <algorithm>
#include <limits>

#include "order/order.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

// The rule itself, on students[0, count); returns how many are kept, which
// now lie at the front.
template <class Record>
std::size_t Drop_Needless(Record* students, std::size_t count, std::int32_t gap,
                          std::int32_t max_cost) {
  const bool merge = Equal_Times_Exclude(gap);
  std::size_t kept = 0;
  // The time of the last student kept, or none: held apart, as reading it
  // back from where it was just written made each student wait for the
  // store before.
  std::int64_t last_time = std::numeric_limits<std::int64_t>::min();
  for (std::size_t i = 0; i < count; ++i) {
    const Record student = students[i];
    const bool fits = student.cost <= max_cost;
    if (merge && last_time == student.time) {
      if (fits) Keep_Cheaper(students[kept - 1], student);
      continue;
    }
    // Written whether it is kept or not, into room already read: which
    // students fit is as random as their costs, and a branch on it was
    // mispredicted so often that the thinning took as long as all the
    // search's passes.
    students[kept] = student;
    kept += fits;
    last_time = fits ? student.time : last_time;
  }
  return kept;
}

}  // namespace

template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::int32_t gap,
                            std::int32_t max_cost) {
  students.resize(Drop_Needless(students.data(), students.size(), gap, max_cost));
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
  parallel(pieces.size(), [&](std::size_t p) {
    Piece& piece = pieces[p];
    piece.size = Drop_Needless(students.data() + piece.begin, piece.size, gap, max_cost);
  });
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
template void Close_Holes(Student_List&, std::vector<Piece>&);
template void Close_Holes(Indexed_Student_List&, std::vector<Piece>&);

}  // namespace select_students::detail
