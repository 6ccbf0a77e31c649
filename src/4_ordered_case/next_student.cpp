/*
 * Finds, in a list ordered by time, the first later student whose time reaches the follow
 * threshold, or the list's size if there is none; one sweep can do it for the whole list.
 */
#include <algorithm>
#include <cstdint>

#include "select_students.hpp"

std::size_t Find_Next_Student(const Student_List& students, std::size_t i, std::int32_t gap) {
  const std::int64_t threshold = Follow_Threshold(students[i], gap);
  std::size_t j = i + 1;
  while (j < students.size() && students[j].time < threshold) ++j;
  return j;
}

void Find_All_Next_Students(const Student_List& students, std::int32_t gap,
                            std::span<std::uint32_t> next) {
  const std::size_t n = students.size();
  // In time order the threshold never falls, so neither does the answer.
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t threshold = Follow_Threshold(students[i], gap);
    // j may still equal i here, and a student must not follow itself.
    j = std::max(j, i + 1);
    while (j < n && students[j].time < threshold) ++j;
    next[i] = static_cast<std::uint32_t>(j);
  }
}
