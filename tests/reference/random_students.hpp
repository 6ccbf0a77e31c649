// Seeded random students for the tests: each time and cost drawn uniformly,
// the time first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "student.hpp"

namespace reference {

inline std::vector<select_students::Student> Random_Students(std::mt19937& random, std::size_t n,
                                                             std::int32_t lowest_time,
                                                             std::int32_t highest_time,
                                                             std::int32_t highest_cost) {
  std::uniform_int_distribution<std::int32_t> time(lowest_time, highest_time);
  std::uniform_int_distribution<std::int32_t> cost(0, highest_cost);
  std::vector<select_students::Student> students(n);
  for (select_students::Student& student : students) student = {time(random), cost(random)};
  return students;
}

}  // namespace reference
