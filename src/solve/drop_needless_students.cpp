#include "solve/solve.hpp"

namespace select_students::detail {

template <class Record>
void Drop_Needless_Students(std::vector<Record>& students, std::int32_t gap,
                            std::int32_t max_cost) {
  const bool merge = Equal_Times_Exclude(gap);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Record student = students[i];
    if (student.cost > max_cost) continue;
    if (merge && kept > 0 && students[kept - 1].time == student.time) {
      Keep_Cheaper(students[kept - 1], student);
      continue;
    }
    students[kept++] = student;
  }
  students.resize(kept);
}

template void Drop_Needless_Students(Student_List&, std::int32_t, std::int32_t);
template void Drop_Needless_Students(Indexed_Student_List&, std::int32_t, std::int32_t);

}  // namespace select_students::detail
