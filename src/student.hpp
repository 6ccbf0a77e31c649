// The records that every stage after the reader passes on, and the two rules
// about students that more than one stage applies.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "select_students/select_students.hpp"

namespace select_students {

// Student, one student's time in minutes and cost, which always move
// together, is the public header's, so that the library's users and the
// stages share one record.

using Student_List = std::vector<Student>;

// A student that also carries its place in the case's input, for runs that
// name the chosen students. Plain runs use Student and never pay for the
// extra four bytes; every stage that moves records takes either kind.
struct Indexed_Student {
  std::int32_t time;
  std::int32_t cost;
  std::uint32_t index;  // from 0, in the case's input order

  friend bool operator==(const Indexed_Student&, const Indexed_Student&) = default;
};

using Indexed_Student_List = std::vector<Indexed_Student>;

// The record for the student read at index in its case; a Student drops the
// index.
template <class Record>
Record Record_Of(std::int32_t time, std::int32_t cost, std::uint32_t index) {
  if constexpr (std::is_same_v<Record, Student>) {
    return {time, cost};
  } else {
    return {time, cost, index};
  }
}

// With a gap of 0 or more two students of one time exclude each other, so
// any selection that uses one of them can use the cheapest instead: the
// times, and so the spacing, stay the same. Of equal costs the first is
// kept, which keeps the earliest input position.
inline bool Equal_Times_Exclude(std::int32_t gap) { return gap >= 0; }

// Whether a student of the kept one's time takes its place: only a cheaper
// one does. Kept may be anything with the kept student's cost, as a
// merging table's slot is.
template <class Record, class Kept>
bool Replaces(const Record& candidate, const Kept& kept) {
  return candidate.cost < kept.cost;
}

// The whole record moves, so an index goes with its student.
template <class Record>
void Keep_Cheaper(Record& kept, const Record& candidate) {
  if (Replaces(candidate, kept)) kept = candidate;
}

}  // namespace select_students
