// The record that every stage after the reader passes on, and the two rules
// about students that more than one stage applies.
#pragma once

#include <cstdint>
#include <vector>

namespace select_students {

// One student: the time in minutes after 00:00 and the cost. The two always
// move together.
struct Student {
  std::int32_t time;
  std::int32_t cost;

  friend bool operator==(const Student&, const Student&) = default;
};

using Student_List = std::vector<Student>;

// With a gap of 0 or more two students of one time exclude each other, so
// any selection that uses one of them can use the cheapest instead: the
// times, and so the spacing, stay the same. Of equal costs the first is
// kept, which keeps the earliest input position.
inline bool Equal_Times_Exclude(std::int32_t gap) { return gap >= 0; }

inline void Keep_Cheaper(Student& kept, const Student& candidate) {
  if (candidate.cost < kept.cost) kept = candidate;
}

}  // namespace select_students
