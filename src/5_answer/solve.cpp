#include "5_answer/search_paths.hpp"

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap) {
  // A short list is answered faster than it is thinned out.
  if (students.size() <= kCountTableLimit) {
    return Solve_By_Count_Table(students, budget, gap);
  }
  Drop_Needless_Students(students, budget, gap);
  if (students.size() <= kCountTableLimit) {
    return Solve_By_Count_Table(students, budget, gap);
  }
  return Solve_By_Reward_Search(students, budget, gap);
}
