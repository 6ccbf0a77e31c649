// The intake's table and the list's growth: the out-of-line parts of
// taking students in.
#include "cases/intake.hpp"
#include "memory/memory.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <utility>

#include "io/io.hpp"  // Advise_Huge_Pages

namespace select_students::detail {

namespace {

// The table has at least twice as many slots as the times it holds, and
// holds at most half of the largest one's slots: past that many distinct
// times merging stops paying, the list simply grows, and the thinning after
// ordering does the rest. It starts small and doubles as times come, so
// that a case of few distinct times probes a table in the first-level
// cache: a table of the largest size from the start spread 1,440 times
// over 256 KiB and took a third of a long case's time.
constexpr std::size_t kMostSlots = std::size_t{1} << 16;
constexpr std::size_t kFirstSlots = std::size_t{1} << 10;

// The list grows with the input instead of trusting the count, so a count
// larger than the input holds costs little more memory than the input does;
// capping growth at the count keeps a full list at exactly its size. The
// first step is large enough (32 MiB, of which only what is filled is ever
// touched) that few lists need a second.
constexpr std::size_t kFirstReservation = std::size_t{1} << 22;

template <class Record>
[[gnu::noinline]] void Grow_List(std::vector<Record>& students, std::int32_t count) {
  Make_Room(students, std::min(std::max(kFirstReservation, students.capacity() * 2),
                               static_cast<std::size_t>(count)));
}

template <class Record>
void Append(std::vector<Record>& students, Record student, std::int32_t count) {
  if (students.size() == students.capacity()) Grow_List(students, count);
  students.push_back(student);
}

// A table first places a time at its own low bits: the times of a day, or
// any that lie close together, then take a slot each, without a collision,
// and times that are close take slots that are close. Times that crowd the
// same slots, as multiples of a power of two do, would make times probe
// far: the first that would probe further than this scatters the table
// until it grows.
constexpr std::size_t kLongestProbe = 16;

// The free slot for a time that the table does not hold, and how many
// slots past its own that is.
struct Probe {
  std::size_t slot;
  std::size_t probes;
};

Probe Free_Slot(const std::vector<Intake::Slot>& slots, std::int32_t time, bool scattered) {
  const std::size_t mask = slots.size() - 1;
  Probe probe{Slot_Of(time, slots.size(), scattered), 0};
  for (; slots[probe.slot].index != 0; ++probe.probes) probe.slot = (probe.slot + 1) & mask;
  return probe;
}

// The same times in a table of the given size, scattered if placing them
// would probe too far.
void Rebuild(Intake& intake, std::size_t size) {
  for (;;) {
    std::vector<Intake::Slot> rebuilt(size, Intake::Slot{0, 0, 0});
    bool crowded = false;
    for (const Intake::Slot& slot : intake.slots) {
      if (slot.index == 0) continue;
      const Probe probe = Free_Slot(rebuilt, slot.time, intake.scattered);
      crowded = crowded || probe.probes > kLongestProbe;
      rebuilt[probe.slot] = slot;
    }
    if (!crowded || intake.scattered) {
      intake.slots = std::move(rebuilt);
      return;
    }
    intake.scattered = true;
  }
}

// Doubles the table, or stops merging once it is as large as it gets.
void Grow(Intake& intake) {
  if (intake.slots.size() == kMostSlots) {
    intake.slots = {};
    return;
  }
  intake.scattered = false;
  Rebuild(intake, intake.slots.size() * 2);
}

}  // namespace

template <class Record>
void Take_In_New_Time(Intake& intake, std::vector<Record>& students, Record student,
                      std::size_t slot, std::size_t probes) {
  Probe probe{slot, probes};
  if (intake.distinct_times == intake.slots.size() / 2) {
    Grow(intake);
    if (!intake.slots.empty()) probe = Free_Slot(intake.slots, student.time, intake.scattered);
  }
  if (!intake.slots.empty()) {
    if (probe.probes > kLongestProbe && !intake.scattered) {
      intake.scattered = true;
      Rebuild(intake, intake.slots.size());
      probe = Free_Slot(intake.slots, student.time, intake.scattered);
    }
    intake.slots[probe.slot] = {student.time, student.cost,
                                static_cast<std::uint32_t>(students.size() + 1)};
    ++intake.distinct_times;
  }
  Append(students, student, intake.count);
}

template <class Record>
void Take_In_Seeded_Time(Intake& intake, std::vector<Record>& students, Record student,
                         std::size_t slot) {
  intake.slots[slot] = {student.time, student.cost,
                        static_cast<std::uint32_t>(students.size() + 1)};
  Append(students, student, intake.count);
}

Intake_Seed Seed_Of(const Intake& intake) {
  Intake_Seed seed{intake.slots, intake.distinct_times, intake.scattered};
  for (Intake::Slot& slot : seed.slots) {
    if (slot.index != 0) slot.index = kSeeded;
  }
  return seed;
}

Intake Start_Seeded_Intake(std::int32_t count, std::int32_t budget, const Intake_Seed& seed,
                           std::vector<Intake::Slot> room) {
  room.assign(seed.slots.begin(), seed.slots.end());
  return {count, budget, std::move(room), seed.distinct_times, seed.scattered};
}

template <class Record>
void Make_Room(std::vector<Record>& students, std::size_t wanted) {
  std::vector<Record> grown;
  grown.reserve(wanted);
  Advise_Huge_Pages(grown.data(), wanted * sizeof(Record));
  grown.assign(students.begin(), students.end());
  students.swap(grown);
}

Intake Start_Merging_Intake(std::int32_t count, std::int32_t budget, std::size_t expected_times,
                            std::vector<Intake::Slot> room) {
  Intake intake{count, budget, std::move(room), 0, false};
  std::size_t size = std::min(std::bit_ceil(2 * static_cast<std::size_t>(count)), kFirstSlots);
  if (expected_times > 0) {
    size = std::max(size, std::min(std::bit_ceil(2 * expected_times + 2), kMostSlots));
  }
  intake.slots.assign(size, Intake::Slot{0, 0, 0});
  return intake;
}

template <class Record>
void Append_Growing(Intake& intake, std::vector<Record>& students, Record student) {
  assert(student.cost >= 0 && student.cost <= intake.budget && intake.slots.empty());
  Append(students, student, intake.count);
}

template <class Record>
void Take_In_All(Intake& intake, std::vector<Record>& students, std::span<const Record> more) {
  std::size_t i = 0;
  for (; i < more.size() && !intake.slots.empty(); ++i) Take_In(intake, students, more[i]);
  // Past merging, Take_In would only append them, one by one.
  while (i < more.size()) {
    assert(more[i].cost <= intake.budget);
    if (students.size() == students.capacity()) Grow_List(students, intake.count);
    const std::size_t count = std::min(more.size() - i, students.capacity() - students.size());
    students.insert(students.end(), more.begin() + static_cast<std::ptrdiff_t>(i),
                    more.begin() + static_cast<std::ptrdiff_t>(i + count));
    i += count;
  }
}

template void Take_In_All(Intake&, Student_List&, std::span<const Student>);
template void Take_In_All(Intake&, Indexed_Student_List&, std::span<const Indexed_Student>);
template void Make_Room(Student_List&, std::size_t);
template void Make_Room(Indexed_Student_List&, std::size_t);
template void Take_In_New_Time(Intake&, Student_List&, Student, std::size_t, std::size_t);
template void Take_In_New_Time(Intake&, Indexed_Student_List&, Indexed_Student, std::size_t,
                               std::size_t);
template void Take_In_Seeded_Time(Intake&, Student_List&, Student, std::size_t);
template void Take_In_Seeded_Time(Intake&, Indexed_Student_List&, Indexed_Student, std::size_t);
template void Append_Growing(Intake&, Student_List&, Student);
template void Append_Growing(Intake&, Indexed_Student_List&, Indexed_Student);

}  // namespace select_students::detail
