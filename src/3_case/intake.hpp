// Decides, as each student is read, whether the case's list needs it. The
// list stays in input order, and for every time it keeps a cheapest student
// of that time that fits the budget, so the case's answer is unchanged; but
// a long case of few distinct times never grows a long list, which spares
// the memory, the page faults and the ordering of millions of records.
#pragma once

#include <cstdint>
#include <vector>

#include "select_students.hpp"

struct Intake {
  std::int32_t count;  // students the case announces
  std::int32_t budget;
  // Open addressing over times: 1 + the list index of the student kept for
  // a time, or 0 for a free slot. Empty unless students of one time are
  // being merged, which they are only when equal times exclude each other
  // (a gap of 0 or more) and the case is long enough to repay the table.
  std::vector<std::uint32_t> slots;
  std::size_t distinct_times = 0;
};

// Shorter cases are thinned faster after ordering, by one pass over the
// ordered list; merging pays once the list would fill many pages.
constexpr std::int32_t kMergeFrom = 65536;

// merge_from is a parameter so that tests can merge short cases.
Intake Start_Intake(std::int32_t count, std::int32_t budget, std::int32_t gap,
                    std::int32_t merge_from = kMergeFrom);

// Stores the student in the list, merges it into the student kept for its
// time, or leaves it out.
void Take_In(Intake& intake, Student_List& students, Student student);
