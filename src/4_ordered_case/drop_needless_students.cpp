#include "select_students.hpp"

void Drop_Needless_Students(Student_List& students, std::int32_t budget, std::int32_t gap) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student student = students[i];
    if (student.cost > budget) continue;  // no selection can afford it
    // Any selection that uses a student of this time can use the cheapest
    // one instead: the times, and so the spacing, stay the same.
    if (gap >= 0 && kept > 0 && students[kept - 1].time == student.time) {
      if (student.cost < students[kept - 1].cost) students[kept - 1] = student;
      continue;
    }
    students[kept++] = student;
  }
  students.resize(kept);
}
