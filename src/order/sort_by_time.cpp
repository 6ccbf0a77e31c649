// Stable ordering by time: for the shortest lists each record's place is
// counted directly, for short ones insertion sort, and otherwise an LSD radix
// sort over the four bytes of the 32-bit time, skipping every byte that all
// times share. Bytes rather than wider digits, as a pass that writes to
// thousands of places at once spends its time on cache and TLB misses;
// but when the times differ in all four bytes, three passes of 11 bits
// beat four of 8 on huge pages, which the spare list has.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "io/io.hpp"
#include "order/order.hpp"

namespace select_students {

namespace {

// Counting places takes n^2 comparisons but no unpredictable branch, which
// wins over insertion sort on the tiny lists of a batch of small cases.
constexpr std::size_t kRankSortLimit = 16;
// Below this length a radix pass's histogram costs more than it saves.
constexpr std::size_t kInsertionSortLimit = 64;
constexpr int kDigits = 4;
constexpr unsigned kWideBits = 11;
constexpr std::size_t kMostBuckets = std::size_t{1} << kWideBits;

// Flipping the sign bit makes unsigned order agree with signed order.
template <class Record>
std::uint32_t Key(const Record& student) {
  return static_cast<std::uint32_t>(student.time) ^ 0x80000000u;
}

// The bits of the key that one pass orders by.
struct Digit {
  unsigned shift;
  std::uint32_t mask;
  std::size_t Of(std::uint32_t key) const { return (key >> shift) & mask; }
};

template <class Record>
void Rank_Sort(std::vector<Record>& students) {
  const std::size_t n = students.size();
  std::array<Record, kRankSortLimit> sorted;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t time = students[i].time;
    // Earlier records of an equal time go first, later ones after.
    std::size_t place = 0;
    for (std::size_t j = 0; j < i; ++j) place += students[j].time <= time;
    for (std::size_t j = i + 1; j < n; ++j) place += students[j].time < time;
    sorted[place] = students[i];
  }
  std::copy_n(sorted.begin(), n, students.begin());
}

template <class Record>
void Insertion_Sort(std::vector<Record>& students) {
  for (std::size_t i = 1; i < students.size(); ++i) {
    const Record moving = students[i];
    std::size_t j = i;
    // Strictly greater: an equal time stays behind, which keeps the order stable.
    for (; j > 0 && students[j - 1].time > moving.time; --j) students[j] = students[j - 1];
    students[j] = moving;
  }
}

// A first pass finds the bytes in which the times differ, and whether they
// are in order already; only those bytes are counted, because counting a
// byte that never changes hammers one counter and serialises the pass.
template <class Record>
void Radix_Sort(std::vector<Record>& students) {
  const std::size_t n = students.size();
  const std::uint32_t first = Key(students[0]);
  std::uint32_t differing = 0;
  bool in_order = true;
  for (std::size_t i = 1; i < n; ++i) {
    differing |= Key(students[i]) ^ first;
    in_order = in_order && students[i - 1].time <= students[i].time;
  }
  if (in_order) return;
  std::array<Digit, kDigits> digits{};
  std::size_t passes = 0;
  for (unsigned byte = 0; byte < 4; ++byte) {
    const Digit digit{8 * byte, 0xFF};
    if (digit.Of(differing) != 0) digits[passes++] = digit;
  }
  if (passes == 4) {
    digits = {Digit{0, 0x7FF}, Digit{kWideBits, 0x7FF}, Digit{2 * kWideBits, 0x3FF}};
    passes = 3;
  }
  std::vector<std::array<std::uint32_t, kMostBuckets>> counts(passes);
  for (std::size_t p = 0; p < passes; ++p) {
    std::array<std::uint32_t, kMostBuckets>& count = counts[p];
    const Digit digit = digits[p];
    for (const Record& student : students) ++count[digit.Of(Key(student))];
  }
  // Left uninitialised: every record is written before it is read.
  const std::unique_ptr<Record[]> spare(new Record[n]);
  Advise_Huge_Pages(spare.get(), n * sizeof(Record));
  Record* from = students.data();
  Record* to = spare.get();
  for (std::size_t p = 0; p < passes; ++p) {
    std::array<std::uint32_t, kMostBuckets>& count = counts[p];
    const Digit digit = digits[p];
    std::uint32_t offset = 0;
    for (std::size_t bucket = 0; bucket <= digit.mask; ++bucket) {
      offset += std::exchange(count[bucket], offset);
    }
    for (std::size_t i = 0; i < n; ++i) to[count[digit.Of(Key(from[i]))]++] = from[i];
    std::swap(from, to);
  }
  if (from != students.data()) std::copy_n(from, n, students.data());
}

}  // namespace

void Swap(Student& first, Student& second) {
  const Student kept = first;
  first = second;
  second = kept;
}

template <class Record>
void Sort_By_Time(std::vector<Record>& students) {
  // Past the shortest lists, a list already in order costs one pass.
  if (students.size() <= kRankSortLimit) {
    Rank_Sort(students);
  } else if (students.size() <= kInsertionSortLimit) {
    Insertion_Sort(students);
  } else {
    Radix_Sort(students);
  }
}

template <class Record>
void Sort_By_Time(std::vector<Record>& students, const Parallel_For& /*parallel*/) {
  Sort_By_Time(students);
}

template void Sort_By_Time(Student_List&);
template void Sort_By_Time(Indexed_Student_List&);
template void Sort_By_Time(Student_List&, const Parallel_For&);
template void Sort_By_Time(Indexed_Student_List&, const Parallel_For&);

}  // namespace select_students
