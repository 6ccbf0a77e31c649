// Taking a case's students in, one at a time as they are read: which of
// them its list keeps, and the table that merges equal times in long cases.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "select_students/select_students.hpp"  // Minutes_Of
#include "student.hpp"

namespace select_students::detail {

// Decides, as each student is read, whether the case's list needs it. The
// list stays in input order, and for every time it keeps a cheapest student
// of that time that fits the budget, so the case's answer is unchanged; but
// a long case of few distinct times never grows a long list, which spares
// the memory, the page faults and the ordering of millions of records.
struct Intake {
  std::int32_t count;  // students the case announces
  std::int32_t budget;
  // Open addressing over times: a time, the cost of the student kept for
  // it and 1 + that student's list index, or index 0 for a free slot, or
  // kSeeded for a time that only an earlier list holds, at that cost. The
  // cost is the list's, kept here so that weighing a student against the
  // one kept reads the slot alone. Empty unless students of one time are
  // being merged, which they are only when equal times exclude each other
  // and the case is long enough to repay the table.
  struct Slot {
    std::int32_t time;
    std::int32_t cost;
    std::uint32_t index;
  };
  std::vector<Slot> slots;
  std::size_t distinct_times = 0;
  bool scattered = false;  // whether times are hashed rather than placed at their low bits
};

// The index of a slot of a table seeded from an earlier list's: a student
// of that time must cost less than the slot's cost to be kept, and none is
// in this list yet.
constexpr std::uint32_t kSeeded = std::numeric_limits<std::uint32_t>::max();

// A merging list's table as it stood, for a later part of its case to start
// from: its times, each at the cost of the student kept for it, and seeded.
struct Intake_Seed {
  std::vector<Intake::Slot> slots;
  std::size_t distinct_times;
  bool scattered;
};
Intake_Seed Seed_Of(const Intake& intake);

// Shorter cases are thinned faster after ordering, by one pass over the
// ordered list; merging pays once the list would fill many pages.
constexpr std::int32_t kMergeFrom = 65536;

// The table of an intake that merges, sized for count students, or for
// expected_times distinct times if there are any, in the memory of room.
Intake Start_Merging_Intake(std::int32_t count, std::int32_t budget, std::size_t expected_times,
                            std::vector<Intake::Slot> room);

// merge_from is a parameter so that tests can merge short cases. A table
// that merges is sized for expected_times distinct times if there are any,
// so that it need not grow on the way, and starts in the memory of room,
// so that a table kept from use to use needs no allocation. Inline, as a
// batch of small cases starts one for each.
inline Intake Start_Intake(std::int32_t count, std::int32_t budget, std::int32_t gap,
                           std::int32_t merge_from = kMergeFrom, std::size_t expected_times = 0,
                           std::vector<Intake::Slot> room = {}) {
  assert(count >= 0 && budget >= 0);
  if (Equal_Times_Exclude(gap) && count >= merge_from) {
    return Start_Merging_Intake(count, budget, expected_times, std::move(room));
  }
  room.clear();
  return Intake{count, budget, std::move(room), 0, false};
}

// An intake that merges from the seed's table, copied into room. Such a list
// keeps only students cheaper than the seed's of their time: one of a time
// that the seed holds at a cost no higher would lose to the earlier list's
// student anyway, as it merges into it.
Intake Start_Seeded_Intake(std::int32_t count, std::int32_t budget, const Intake_Seed& seed,
                           std::vector<Intake::Slot> room);

// Moves the list to room for wanted students, advised to huge pages before
// they move in.
template <class Record>
void Make_Room(std::vector<Record>& students, std::size_t wanted);

// Where the table of the given size, a power of two, places a time first:
// at its own low bits, or hashed if the table is scattered.
inline std::size_t Slot_Of(std::int32_t time, std::size_t slots, bool scattered) {
  if (!scattered) return static_cast<std::uint32_t>(time) & (slots - 1);
  // Fibonacci hashing: the top bits of the 32-bit product with 2^32 / phi,
  // shifted in 64 bits so that a table of one slot shifts by less than the
  // width.
  const std::uint64_t hash =
      static_cast<std::uint32_t>(static_cast<std::uint32_t>(time) * 0x9E3779B1u);
  return static_cast<std::size_t>((hash << std::countr_zero(slots)) >> 32);
}

// The parts of Take_In for a time the table does not hold yet, found free at
// slot that many slots past its own, and for a student that the list must
// grow for. Out of line, so that where nearly every student merges into a
// time the table holds, or is simply stored, it costs a few instructions
// where it is read.
template <class Record>
void Take_In_New_Time(Intake& intake, std::vector<Record>& students, Record student,
                      std::size_t slot, std::size_t probes);
template <class Record>
void Append_Growing(Intake& intake, std::vector<Record>& students, Record student);
// A student cheaper than the seed's of its time, found at slot.
template <class Record>
void Take_In_Seeded_Time(Intake& intake, std::vector<Record>& students, Record student,
                         std::size_t slot);

// Take_In for a student that fits the budget, while the table merges.
template <class Record>
inline void Merge_In(Intake& intake, std::vector<Record>& students, Record student) {
  Intake::Slot* const slots = intake.slots.data();
  const std::size_t mask = intake.slots.size() - 1;
  std::size_t slot = Slot_Of(student.time, intake.slots.size(), intake.scattered);
  std::size_t probes = 0;
  for (; slots[slot].index != 0; slot = (slot + 1) & mask, ++probes) {
    if (slots[slot].time != student.time) continue;
    if (Replaces(student, slots[slot])) [[unlikely]] {
      if (slots[slot].index == kSeeded) return Take_In_Seeded_Time(intake, students, student, slot);
      // The slot holds the kept student's cost: the whole record moves, so
      // an index goes with its student.
      students[slots[slot].index - 1] = student;
      slots[slot].cost = student.cost;
    }
    return;
  }
  Take_In_New_Time(intake, students, student, slot, probes);
}

// Stores the student in the list, merges it into the student kept for its
// time, or leaves it out. This is the only place where students over the
// budget are left out: the searches are exact without that, only slower.
template <class Record>
inline void Take_In(Intake& intake, std::vector<Record>& students, Record student) {
  assert(student.cost >= 0);
  if (student.cost > intake.budget) return;  // no selection can afford it
  if (!intake.slots.empty()) return Merge_In(intake, students, student);
  if (students.size() < students.capacity()) [[likely]] {
    students.push_back(student);
    return;
  }
  Append_Growing(intake, students, student);
}

// Take_In for students that were taken in once already, as a part's, in
// order: equal times merge across them, and past merging they are copied
// in bulk.
template <class Record>
void Take_In_All(Intake& intake, std::vector<Record>& students, std::span<const Record> more);

// Take_In for a student as read: its HHMM time, its cost and its position
// in the case.
template <class Record>
void Take_In_As_Read(Intake& intake, std::vector<Record>& students, std::int32_t hhmm,
                     std::int32_t cost, std::uint32_t position) {
  Take_In(intake, students, Record_Of<Record>(Minutes_Of(hhmm), cost, position));
}

}  // namespace select_students::detail
