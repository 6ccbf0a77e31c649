// Answers the cases of select-students' input format with the library, as
// the program does: `Case N: A`, and with --chosen `Chosen N: P1 ... PA`,
// positions from 1. Each answer is checked on the way: a selection that is
// not valid, or students changed, ends the run with status 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "select_students/select_students.hpp"

namespace {

using select_students::Limits;
using select_students::Student;

// Whether chosen names answer students, in time order, spaced and within
// the budget.
bool Valid(const std::vector<Student>& students, Limits limits, std::int64_t answer,
           const std::vector<std::size_t>& chosen) {
  if (static_cast<std::int64_t>(chosen.size()) != answer) return false;
  std::int64_t cost = 0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    if (chosen[k] >= students.size()) return false;
    const Student& student = students[chosen[k]];
    cost += student.cost;
    if (k == 0) continue;
    const std::int64_t apart = std::int64_t{student.time} - students[chosen[k - 1]].time;
    if (apart < 0 || (apart == 0 && chosen[k] <= chosen[k - 1]) || apart <= limits.gap) {
      return false;
    }
  }
  return cost <= limits.budget;
}

}  // namespace

int main(int argc, char** argv) {
  const bool name_chosen = argc > 1 && std::strcmp(argv[1], "--chosen") == 0;
  std::ios::sync_with_stdio(false);
  std::int64_t number = 0;
  std::int32_t count = 0;
  while (std::cin >> count && count > 0) {
    ++number;
    Limits limits{};
    std::cin >> limits.gap >> limits.budget;
    std::vector<Student> students(static_cast<std::size_t>(count));
    for (Student& student : students) {
      std::int32_t hhmm = 0;
      std::cin >> hhmm >> student.cost;
      if (select_students::Is_Illegal_Time(hhmm)) std::cout << "Illegal time" << hhmm << '\n';
      student.time = select_students::Minutes_Of(hhmm);
    }
    if (!std::cin) {
      std::cerr << "answer_cases: case " << number << " is cut short\n";
      return 1;
    }
    const std::vector<Student> as_read = students;
    try {
      const std::int64_t answer = select_students::Largest_Selection(students, limits);
      std::cout << "Case " << number << ": " << answer << '\n';
      if (name_chosen) {
        const std::vector<std::size_t> chosen = select_students::Best_Selection(students, limits);
        if (!Valid(students, limits, answer, chosen)) {
          std::cerr << "answer_cases: case " << number << ": not a best selection\n";
          return 1;
        }
        std::cout << "Chosen " << number << ':';
        for (const std::size_t index : chosen) std::cout << ' ' << index + 1;
        std::cout << '\n';
      }
    } catch (const std::exception& error) {
      std::cerr << "answer_cases: case " << number << ": " << error.what() << '\n';
      return 1;
    }
    if (students != as_read) {
      std::cerr << "answer_cases: case " << number << ": the students were changed\n";
      return 1;
    }
  }
  return 0;
}
