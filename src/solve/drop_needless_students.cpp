#include "solve/solve.hpp"

namespace select_students::detail {

void Drop_Needless_Students(Student_List& students, std::int32_t gap, std::int32_t max_cost) {
  const bool merge = Equal_Times_Exclude(gap);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student student = students[i];
    if (student.cost > max_cost) continue;
    if (merge && kept > 0 && students[kept - 1].time == student.time) {
      Keep_Cheaper(students[kept - 1], student);
      continue;
    }
    students[kept++] = student;
  }
  students.resize(kept);
}

}  // namespace select_students::detail
