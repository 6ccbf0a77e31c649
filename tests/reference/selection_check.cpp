/*
 * Gets a search's choice as input positions and checks such positions against the rules. The
 * search works on a time-sorted copy whose entries carry their numbers; the check looks those
 * numbers up in the unchanged list, so it takes costs and times from the input itself.
 */
#include "reference/selection_check.hpp"

#include <algorithm>

namespace reference {

std::string Selection_Fault(const Student_List& as_read, std::int32_t gap, std::int64_t budget,
                            std::int64_t answer, std::span<const std::uint32_t> indexes) {
  if (static_cast<std::int64_t>(indexes.size()) != answer) {
    return std::to_string(indexes.size()) + " students named for an answer of " +
           std::to_string(answer);
  }
  std::int64_t cost = 0;
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const std::uint32_t index = indexes[k];
    // Comes before the lookups; indexes[k - 1] passed the same test one round earlier.
    if (index >= as_read.size()) return "index " + std::to_string(index) + " is out of range";
    cost += as_read[index].cost;
    if (k == 0) continue;
    const std::uint32_t before = indexes[k - 1];
    // Widened first, since two 32-bit times can lie up to 2^32 - 1 apart.
    const std::int64_t apart = std::int64_t{as_read[index].time} - as_read[before].time;
    // Equal times need rising indexes, so a student named twice in a row stops here even under a
    // negative gap.
    if (apart < 0 || (apart == 0 && index <= before)) {
      return "index " + std::to_string(index) + " is out of order after " + std::to_string(before);
    }
    if (apart <= gap) {
      return "index " + std::to_string(index) + " lies within the gap after " +
             std::to_string(before);
    }
  }
  if (cost > budget) return "the costs add up to " + std::to_string(cost) + ", over the budget";
  return "";
}

std::vector<std::uint32_t> Chosen_Indexes(Choice choose, const Student_List& as_read,
                                          std::int32_t budget, std::int32_t gap) {
  select_students::Indexed_Student_List students;
  for (std::size_t i = 0; i < as_read.size(); ++i) {
    students.push_back({as_read[i].time, as_read[i].cost, static_cast<std::uint32_t>(i)});
  }
  // Stable, so equal times keep rising numbers, as Selection_Fault demands.
  std::stable_sort(students.begin(), students.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  choose(students, budget, gap);
  std::vector<std::uint32_t> indexes;
  for (const auto& student : students) indexes.push_back(student.index);
  return indexes;
}

}  // namespace reference
