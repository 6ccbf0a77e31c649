// Cutting an ordered list where no spacing rule crosses, so that the
// search's passes can run over the pieces at once.
//
// Say time[b] - time[b - 1] > gap. A student i < b may be followed by any j
// whose time is at least time[i] + gap + 1, and time[b] >= time[b - 1] +
// gap + 1 >= time[i] + gap + 1, so the first student who may follow i is at
// most b: no choice before b looks past b, and the students from b on are
// free of any choice made before it. Removing students only widens the
// distance between neighbours, so a cut stays a cut as the list thins out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/io.hpp"
#include "student.hpp"

namespace select_students::detail {

// The students of one piece lie at [begin, begin + size) of the list. While
// the list thins out, each piece keeps its begin and shrinks in place,
// which leaves stale records between the pieces until Close_Holes.
struct Piece {
  std::size_t begin;
  std::size_t size;
};

// Cuts the ordered list into pieces of about the same size, at least
// smallest_piece students each (except for a list that is shorter) and no
// more than kMostPieces of them, wherever time[b] - time[b - 1] > gap.
// The cuts depend on the list, the gap and smallest_piece alone, never on
// what parallel runs the scans on. A list that no gap cuts is one piece.
template <class Record>
std::vector<Piece> Cut_Into_Pieces(const std::vector<Record>& students, std::int32_t gap,
                                   std::size_t smallest_piece, const Parallel_For& parallel);

// Drop_Needless_Students on each piece. A piece never holds two equal
// times apart when equal times exclude each other, as a cut needs a
// distance over the gap, so this drops exactly what the whole list's
// would.
template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::vector<Piece>& pieces,
                            std::int32_t gap, std::int32_t max_cost, const Parallel_For& parallel);

// Moves the pieces together and shortens the list to their students.
template <class Record>
void Close_Holes(std::vector<Record>& students, std::vector<Piece>& pieces);

std::size_t Student_Count(const std::vector<Piece>& pieces);

// The reward search over the pieces of a list, with each pass's pieces run
// through parallel. Either leaves the list without holes.
std::int64_t Solve_By_Reward_Search(Student_List& students, std::vector<Piece>& pieces,
                                    std::int32_t budget, std::int32_t gap,
                                    const Parallel_For& parallel);
void Choose_By_Reward_Search(Indexed_Student_List& students, std::vector<Piece>& pieces,
                             std::int32_t budget, std::int32_t gap, const Parallel_For& parallel);

}  // namespace select_students::detail
