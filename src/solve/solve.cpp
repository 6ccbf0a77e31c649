#include <algorithm>
#include <cassert>

#include "solve/solve.hpp"

namespace select_students {

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap) {
  assert(budget >= 0);
  assert(std::is_sorted(students.begin(), students.end(),
                        [](const Student& a, const Student& b) { return a.time < b.time; }));
  assert(std::all_of(students.begin(), students.end(),
                     [](const Student& student) { return student.cost >= 0; }));
  // A short list is answered faster than it is thinned out.
  if (students.size() <= detail::kCountTableLimit) {
    return detail::Solve_By_Count_Table(students, budget, gap);
  }
  detail::Drop_Needless_Students(students, gap);
  if (students.size() <= detail::kCountTableLimit) {
    return detail::Solve_By_Count_Table(students, budget, gap);
  }
  return detail::Solve_By_Reward_Search(students, budget, gap);
}

}  // namespace select_students
