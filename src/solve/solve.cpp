#include <algorithm>
#include <cassert>

#include "solve/solve.hpp"

namespace select_students {

namespace {

template <class Record>
void Check_Arguments([[maybe_unused]] const std::vector<Record>& students,
                     [[maybe_unused]] std::int32_t budget) {
  assert(budget >= 0);
  assert(std::is_sorted(students.begin(), students.end(),
                        [](const Record& a, const Record& b) { return a.time < b.time; }));
  assert(std::all_of(students.begin(), students.end(),
                     [](const Record& student) { return student.cost >= 0; }));
}

}  // namespace

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap) {
  Check_Arguments(students, budget);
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

void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap) {
  Check_Arguments(students, budget);
  if (students.size() > detail::kCountTableLimit) detail::Drop_Needless_Students(students, gap);
  if (students.size() <= detail::kCountTableLimit) {
    detail::Choose_By_Count_Table(students, budget, gap);
  } else {
    detail::Choose_By_Reward_Search(students, budget, gap);
  }
}

std::int64_t Solve(Student_List& students, std::int32_t budget, std::int32_t gap,
                   const Parallel_For& /*parallel*/) {
  return Solve(students, budget, gap);
}

void Choose(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap,
            const Parallel_For& /*parallel*/) {
  Choose(students, budget, gap);
}

}  // namespace select_students
