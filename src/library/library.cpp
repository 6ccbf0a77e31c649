// The library answers a case as the program does: the same intake (students
// over the budget left out, equal times merged in long cases), the same
// ordering and the same searches, so the answers and the selections are the
// program's.
#include "library/library.hpp"

#include <stdexcept>
#include <string>

#include "cases/intake.hpp"
#include "cases/rules.hpp"
#include "memory/memory.hpp"
#include "order/order.hpp"
#include "solve/solve.hpp"
#include "student.hpp"

namespace select_students {

namespace detail {

namespace {

// Before anything is read or allocated, so that a case the program could
// not hold costs nothing.
void Check_Case(const Students_View& students, Limits limits) {
  if (students.size() > kMostStudents) {
    throw Refused_Argument("select_students: " + std::to_string(students.size()) +
                               " students, more than " + std::to_string(kMostStudents),
                           Refused::Count, 0, 0, students.size());
  }
  if (Is_Refused_Budget(limits.budget)) {
    throw Refused_Argument(
        "select_students: budget " + std::to_string(limits.budget) + " is negative",
        Refused::Budget, limits.budget, 0, students.size());
  }
}

// The students the program keeps for the case, in time order. Costs are
// checked as they are taken in, as the program checks them as it reads.
template <class Record>
std::vector<Record> Ordered_Case(const Students_View& students, Limits limits,
                                 const Parallel_For& parallel) {
  Intake intake =
      Start_Intake(static_cast<std::int32_t>(students.size()), limits.budget, limits.gap);
  std::vector<Record> list;
  // The count is the case's own: room for all at once spares copying the
  // list as it grows.
  if (Is_Long_Case(static_cast<std::int32_t>(students.size()))) Make_Room(list, students.size());
  for (std::size_t i = 0; i < students.size(); ++i) {
    const Student student = students[i];
    if (Is_Refused_Cost(student.cost)) {
      throw Refused_Argument("select_students: cost " + std::to_string(student.cost) +
                                 " of students[" + std::to_string(i) + "] is negative",
                             Refused::Cost, student.cost, i, students.size());
    }
    Take_In(intake, list,
            Record_Of<Record>(student.time, student.cost, static_cast<std::uint32_t>(i)));
  }
  Sort_By_Time(list, parallel);
  return list;
}

[[noreturn]] void Fail_Selection(const std::string& fault) {
  throw std::logic_error("select_students: the selection found " + fault);
}

// The selection must be what Best_Selection promises; the check is linear in
// its length, so far cheaper than the searches.
void Check_Selection(const Students_View& students, Limits limits, std::int64_t answer,
                     const std::vector<std::size_t>& chosen) {
  if (static_cast<std::int64_t>(chosen.size()) != answer) {
    Fail_Selection("has " + std::to_string(chosen.size()) + " students for an answer of " +
                   std::to_string(answer));
  }
  std::int64_t cost = 0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::size_t index = chosen[k];
    if (index >= students.size()) Fail_Selection("names students[" + std::to_string(index) + "]");
    cost += students[index].cost;
    if (k == 0) continue;
    const std::size_t before = chosen[k - 1];
    const std::int64_t apart = std::int64_t{students[index].time} - students[before].time;
    if (apart < 0 || (apart == 0 && index <= before)) Fail_Selection("is out of order");
    if (apart <= limits.gap) Fail_Selection("is not spaced by the gap");
  }
  if (cost > limits.budget) Fail_Selection("costs more than the budget");
}

// The address space that a case takes per student: the list, the sort's
// spare list and the search's tables, about three records' worth (3,000,000
// students took 62 MiB in Largest_Selection and 105 MiB in Best_Selection).
template <class Record>
constexpr std::size_t kBytesPerStudent = 3 * sizeof(Record);

std::int64_t Largest_Of(const Students_View& students, Limits limits,
                        const Parallel_For& parallel) {
  // The sort's spare list becomes the search's values.
  const Reuse_Large_Blocks reuse;
  Student_List list = Ordered_Case<Student>(students, limits, parallel);
  return Solve(list, limits.budget, limits.gap, parallel);
}

}  // namespace

std::int64_t Largest_Selection(const Students_View& students, Limits limits, unsigned jobs) {
  Check_Case(students, limits);
  const Case_Threads threads(students.size(), kBytesPerStudent<Student>, jobs);
  return Largest_Of(students, limits, threads.Parallel());
}

std::vector<std::size_t> Best_Selection(const Students_View& students, Limits limits,
                                        unsigned jobs) {
  Check_Case(students, limits);
  // Both searches share the threads. The plain list goes before the
  // indexed one is made, so that the two never take memory at once.
  const Case_Threads threads(students.size(), kBytesPerStudent<Indexed_Student>, jobs);
  const std::int64_t answer = Largest_Of(students, limits, threads.Parallel());
  const Reuse_Large_Blocks reuse;
  Indexed_Student_List list = Ordered_Case<Indexed_Student>(students, limits, threads.Parallel());
  Choose(list, limits.budget, limits.gap, threads.Parallel());
  std::vector<std::size_t> chosen;
  chosen.reserve(list.size());
  for (const Indexed_Student& student : list) chosen.push_back(student.index);
  Check_Selection(students, limits, answer, chosen);
  return chosen;
}

}  // namespace detail

std::int64_t Largest_Selection(std::span<const Student> students, Limits limits) {
  return Largest_Selection(students, limits, Options{});
}

std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits) {
  return Best_Selection(students, limits, Options{});
}

std::int64_t Largest_Selection(std::span<const Student> students, Limits limits,
                               const Options& options) {
  return detail::Largest_Selection(detail::Students_View(students), limits, options.jobs);
}

std::vector<std::size_t> Best_Selection(std::span<const Student> students, Limits limits,
                                        const Options& options) {
  return detail::Best_Selection(detail::Students_View(students), limits, options.jobs);
}

}  // namespace select_students
