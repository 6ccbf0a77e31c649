#include "3_case/intake.hpp"

#include <algorithm>

namespace {

// The table has at least twice as many slots as the times it may hold, and
// holds at most half of the largest one's slots: past that many distinct
// times merging stops paying, the list simply grows, and the thinning after
// ordering does the rest.
constexpr unsigned kMostSlotBits = 16;

// The list grows with the input instead of trusting the count, so a count
// larger than the input holds costs little more memory than the input does;
// capping growth at the count keeps a full list at exactly its size. The
// first step is large enough (32 MiB, of which only what is filled is ever
// touched) that few lists need a second.
constexpr std::size_t kFirstReservation = std::size_t{1} << 22;

void Append(Student_List& students, Student student, std::int32_t count) {
  if (students.size() == students.capacity()) {
    const std::size_t wanted = std::max(kFirstReservation, students.capacity() * 2);
    students.reserve(std::min(wanted, static_cast<std::size_t>(count)));
  }
  students.push_back(student);
}

std::size_t Slot_Of(std::int32_t time, unsigned slot_bits) {
  // Fibonacci hashing: the top bits of a multiplication by 2^32 / phi.
  return (static_cast<std::uint32_t>(time) * 0x9E3779B1u) >> (32 - slot_bits);
}

}  // namespace

Intake Start_Intake(std::int32_t count, std::int32_t budget, std::int32_t gap,
                    std::int32_t merge_from) {
  Intake intake{count, budget, gap >= 0 && count >= merge_from, 0, {}, 0};
  if (intake.merging_times) {
    intake.slot_bits = 1;
    while (intake.slot_bits < kMostSlotBits &&
           (std::int64_t{1} << intake.slot_bits) < 2 * std::int64_t{count}) {
      ++intake.slot_bits;
    }
    intake.slots.assign(std::size_t{1} << intake.slot_bits, 0);
  }
  return intake;
}

void Take_In(Intake& intake, Student_List& students, Student student) {
  if (student.cost > intake.budget) return;  // no selection can afford it
  if (!intake.merging_times) return Append(students, student, intake.count);
  const std::size_t mask = intake.slots.size() - 1;
  std::size_t slot = Slot_Of(student.time, intake.slot_bits);
  for (; intake.slots[slot] != 0; slot = (slot + 1) & mask) {
    Student& kept = students[intake.slots[slot] - 1];
    if (kept.time != student.time) continue;
    // Any selection with the later student can use the kept one instead.
    if (student.cost < kept.cost) kept = student;
    return;
  }
  if (intake.distinct_times == intake.slots.size() / 2) {
    intake.merging_times = false;
    intake.slots = {};
  } else {
    intake.slots[slot] = static_cast<std::uint32_t>(students.size() + 1);
    ++intake.distinct_times;
  }
  Append(students, student, intake.count);
}
