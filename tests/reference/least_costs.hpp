// The least cost of every count of spaced students, found the plain way,
// and the answer that follows from it: for checking the program's answers
// and selections on lists with wide costs and budgets, which the memo table
// cannot take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "student.hpp"

namespace reference {

using select_students::Student_List;

// least[k]: least cost of k spaced students, or the largest int64 when no
// k students are spaced. The list must be ordered by time.

// By trying every subset: up to about 20 students.
std::vector<std::int64_t> Least_Costs_Of_Subsets(const Student_List& students, std::int32_t gap);

// By a table over the last student chosen and the count: O(n^2) entries.
std::vector<std::int64_t> Least_Costs_By_Table(const Student_List& students, std::int32_t gap);

// Calls visit with every list of up to most students whose times and
// costs are drawn from values and whose times are in order.
void For_Each_Small_Ordered_List(std::size_t most, const std::vector<std::int32_t>& values,
                                 const std::function<void(const Student_List&)>& visit);

// The largest count whose least cost fits the budget.
std::int64_t Best_Count(const std::vector<std::int64_t>& least, std::int64_t budget);

}  // namespace reference
