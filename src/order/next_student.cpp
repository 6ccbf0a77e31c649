/*
 * Finds, in a list ordered by time, the first later student who may follow a chosen one, by
 * scanning forward to the follow threshold. The search for a whole list chains these scans, so it
 * stays linear.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "order/order.hpp"

namespace select_students {

template <class Record>
std::size_t Find_Next_Student(const std::vector<Record>& students, std::size_t i, std::int32_t gap,
                              std::size_t from) {
  assert(i < students.size());
  const std::int64_t threshold = Follow_Threshold(students[i], gap);
  // The max also lifts a carried j that has reached i itself. Times 1, 3, 6 with gap 2 give next
  // 2, 2, 3: at i = 2 the carried 2 becomes 3, which is n, so nobody follows.
  std::size_t j = std::max(from, i + 1);
  while (j < students.size() && students[j].time < threshold) ++j;
  return j;
}

template <class Record>
void Find_All_Next_Students(const std::vector<Record>& students, std::int32_t gap,
                            std::span<std::uint32_t> next) {
  assert(next.size() >= students.size());
  // In time order the threshold never falls, so neither does the answer:
  // each scan goes on from where the last one stopped.
  std::size_t j = 0;
  for (std::size_t i = 0; i < students.size(); ++i) {
    j = Find_Next_Student(students, i, gap, j);
    next[i] = static_cast<std::uint32_t>(j);
  }
}

template std::size_t Find_Next_Student(const Student_List&, std::size_t, std::int32_t, std::size_t);
template std::size_t Find_Next_Student(const Indexed_Student_List&, std::size_t, std::int32_t,
                                       std::size_t);
template void Find_All_Next_Students(const Student_List&, std::int32_t, std::span<std::uint32_t>);
template void Find_All_Next_Students(const Indexed_Student_List&, std::int32_t,
                                     std::span<std::uint32_t>);

}  // namespace select_students
