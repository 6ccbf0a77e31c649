// The order by time of a list of up to kShortList records on x86-64 with
// AVX2, found in registers: its times in two vectors, and each record's
// place counted by comparing its time with all of them at once. The order
// is a word, not a list, so that a count table can be filled along it
// while the records stay where they are. Included by order.hpp alone.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "order/order.hpp"
#include "student.hpp"

namespace select_students::detail {

constexpr std::size_t kLanes = 8;

// The places of a short list in time order: bits 4p to 4p + 3 hold the index
// of the record at place p. kShortList records need all 64 bits.
using Short_Order = std::uint64_t;
static_assert(kShortList <= 16, "a place's index takes four bits");

// The order of a list that is already in time order.
constexpr Short_Order kInOrder = 0xFEDCBA9876543210u;

// The index of the record at place p.
constexpr std::size_t Record_At(Short_Order order, std::size_t p) {
  return static_cast<std::size_t>((order >> (4 * p)) & 0xF);
}

// The times of a list of up to kShortList records, one a lane, and in the
// lanes past it the highest time, which goes before no time and no
// threshold exceeds: for code that compares a time with all at once.
struct Lanes_Of_Times {
  __m256i low;   // of the first kLanes records
  __m256i high;  // of the rest
};

// Each time is broadcast from its own load and blended into its lane: the
// records were nearly always stored just before, and a load of a vector
// that spans several of those stores, or a gather, waits until they all
// reach the cache, where a load of one time takes it from its store.
template <class Record>
__attribute__((target("avx2"), always_inline)) inline Lanes_Of_Times Times_In_Vectors(
    const Record* students, std::size_t n) {
  const __m256i lanes_low = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i lanes_high = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
  Lanes_Of_Times times{_mm256_set1_epi32(std::numeric_limits<std::int32_t>::max()),
                       _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max())};
  for (std::size_t i = 0; i < n; ++i) {
    const __m256i time = _mm256_set1_epi32(students[i].time);
    const __m256i lane = _mm256_set1_epi32(static_cast<std::int32_t>(i));
    times.low = _mm256_blendv_epi8(times.low, time, _mm256_cmpeq_epi32(lanes_low, lane));
    times.high = _mm256_blendv_epi8(times.high, time, _mm256_cmpeq_epi32(lanes_high, lane));
  }
  return times;
}

// Row i sets the lanes before lane i.
inline constexpr auto kLanesBefore = [] {
  std::array<std::array<std::int32_t, 2 * kLanes>, kShortList> rows{};
  for (std::size_t i = 0; i < kShortList; ++i) {
    for (std::size_t j = 0; j < i; ++j) rows[i][j] = -1;
  }
  return rows;
}();

// The lanes of times that go before time: lower times, and equal ones in
// lanes before its own, so that equal times keep their order.
__attribute__((target("avx2"), always_inline)) inline unsigned Lanes_First(
    __m256i times, __m256i time, const std::int32_t* before) {
  const __m256i earlier = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before));
  const __m256i first = _mm256_or_si256(_mm256_cmpgt_epi32(time, times),
                                        _mm256_and_si256(_mm256_cmpeq_epi32(time, times), earlier));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(first)));
}

// The stable order by time of the n records whose times are in lanes. Lanes
// past the list do not count as equal either, as they lie after every
// record's own lane.
template <class Record>
__attribute__((target("avx2,popcnt"), always_inline)) inline Short_Order Order_Of(
    const Record* students, std::size_t n, const Lanes_Of_Times& lanes) {
  // Record 0's index is 0, which every place holds until another's is set,
  // so its turn sets nothing.
  Short_Order order = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const __m256i time = _mm256_set1_epi32(students[i].time);
    unsigned first = Lanes_First(lanes.low, time, kLanesBefore[i].data());
    // Most lists are short enough for one vector; the lanes past a list of
    // eight would add nothing.
    if (n > kLanes)
      first |= Lanes_First(lanes.high, time, kLanesBefore[i].data() + kLanes) << kLanes;
    order |= Short_Order{i} << (4 * __builtin_popcount(first));
  }
  return order;
}

void Rank_Sort_Avx2(Student* students, std::size_t n);
void Rank_Sort_Avx2(Indexed_Student* students, std::size_t n);

}  // namespace select_students::detail
