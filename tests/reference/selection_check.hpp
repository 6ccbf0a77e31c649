// Checks a selection as a user of the program would: given the students as
// read and the positions named, are they a best selection? It trusts
// nothing of the program's but the student record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "student.hpp"

namespace reference {

using select_students::Student_List;

// What is wrong with naming the students at these indexes (from 0, into the
// students as read) as a selection of answer students, or "" when nothing
// is: they must be answer many, in time order with equal times in input
// order, each more than the gap after the one before, and their costs must
// add up to at most the budget.
std::string Selection_Fault(const Student_List& as_read, std::int32_t gap, std::int64_t budget,
                            std::int64_t answer, std::span<const std::uint32_t> indexes);

// A search that replaces an ordered list with one best selection.
using Choice = void (*)(select_students::Indexed_Student_List&, std::int32_t, std::int32_t);

// Numbers the students as read, orders them by time (equal times in input
// order) and lets the search choose; returns the indexes chosen.
std::vector<std::uint32_t> Chosen_Indexes(Choice choose, const Student_List& as_read,
                                          std::int32_t budget, std::int32_t gap);

}  // namespace reference
