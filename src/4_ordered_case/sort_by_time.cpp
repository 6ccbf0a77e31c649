// Stable ordering by time: insertion sort for short lists, otherwise an LSD
// radix sort over three digits of the 32-bit time (11, 11 and 10 bits),
// skipping every digit that all times share.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "select_students.hpp"

namespace {

// Below this length a radix pass's histogram costs more than it saves.
constexpr std::size_t kInsertionSortLimit = 64;
constexpr unsigned kDigitBits = 11;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr int kDigits = 3;

// Flipping the sign bit makes unsigned order agree with signed order.
std::uint32_t Key(const Student& student) {
  return static_cast<std::uint32_t>(student.time) ^ 0x80000000u;
}

std::size_t Digit(std::uint32_t key, int digit) {
  return (key >> (kDigitBits * static_cast<unsigned>(digit))) & (kBuckets - 1);
}

void Insertion_Sort(Student_List& students) {
  for (std::size_t i = 1; i < students.size(); ++i) {
    const Student moving = students[i];
    std::size_t j = i;
    // Strictly greater: an equal time stays behind, which keeps the order stable.
    for (; j > 0 && students[j - 1].time > moving.time; --j) students[j] = students[j - 1];
    students[j] = moving;
  }
}

void Radix_Sort(Student_List& students) {
  const std::size_t n = students.size();
  std::array<std::array<std::size_t, kBuckets>, kDigits> counts{};
  for (const Student& student : students) {
    const std::uint32_t key = Key(student);
    for (int d = 0; d < kDigits; ++d) ++counts[d][Digit(key, d)];
  }
  Student_List spare;
  for (int d = 0; d < kDigits; ++d) {
    std::array<std::size_t, kBuckets>& count = counts[d];
    if (count[Digit(Key(students[0]), d)] == n) continue;  // one bucket: nothing moves
    if (spare.empty()) spare.resize(n);
    std::size_t offset = 0;
    for (std::size_t& bucket : count) offset += std::exchange(bucket, offset);
    for (const Student& student : students) spare[count[Digit(Key(student), d)]++] = student;
    students.swap(spare);
  }
}

}  // namespace

void Swap(Student& first, Student& second) {
  const Student kept = first;
  first = second;
  second = kept;
}

void Sort_By_Time(Student_List& students) {
  const auto out_of_order = [](const Student& a, const Student& b) { return a.time > b.time; };
  if (std::adjacent_find(students.begin(), students.end(), out_of_order) == students.end()) {
    return;
  }
  if (students.size() <= kInsertionSortLimit) {
    Insertion_Sort(students);
  } else {
    Radix_Sort(students);
  }
}
