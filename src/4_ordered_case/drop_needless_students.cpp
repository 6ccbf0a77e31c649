#include <algorithm>

#include "select_students.hpp"

void Drop_Needless_Students(Student_List& students, std::int32_t budget, std::int32_t gap) {
  // Any selection that uses a student of some time can use the cheapest one
  // of that time instead: the times, and so the spacing, stay the same.
  const bool merge_times = gap >= 0;
  // Without branches: which students stay is as random as their costs. The
  // student last kept lives in a register and reaches the list on every
  // step, merged or not; the first one is found before the loop.
  std::size_t i = 0;
  while (i < students.size() && students[i].cost > budget) ++i;
  if (i == students.size()) {
    students.clear();
    return;
  }
  Student last = students[i++];
  std::size_t kept = 1;
  for (; i < students.size(); ++i) {
    const Student student = students[i];
    const bool affordable = student.cost <= budget;
    const bool same_time = merge_times & affordable & (last.time == student.time);
    last.cost = same_time ? std::min(last.cost, student.cost) : last.cost;
    students[kept - 1] = last;
    const bool added = affordable & !same_time;
    kept += static_cast<std::size_t>(added);
    last = added ? student : last;
  }
  students[kept - 1] = last;
  students.resize(kept);
}
