// Counting places on x86-64 with AVX2: all sixteen places that a record's
// time is compared with at once, in two vectors of times, where the plain
// count takes a loop around each record whose ends the compiler cannot
// know.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "order/order.hpp"

namespace select_students::detail {

namespace {

constexpr std::size_t kLanes = 8;

// Row i sets the lanes before lane i.
constexpr auto kLanesBefore = [] {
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

template <class Record>
__attribute__((target("avx2,popcnt"))) void Rank_Sort(Record* students, std::size_t n) {
  // Lanes past the list do not count as equal either, as they lie after
  // every record's own lane.
  alignas(32) std::int32_t times[kShortList];
  Times_In_Lanes(students, n, times);
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(times));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(times + kLanes));
  std::array<Record, kShortList> sorted;
  for (std::size_t i = 0; i < n; ++i) {
    const __m256i time = _mm256_set1_epi32(times[i]);
    unsigned first = Lanes_First(low, time, kLanesBefore[i].data());
    // Most lists are short enough for one vector.
    if (n > kLanes) first |= Lanes_First(high, time, kLanesBefore[i].data() + kLanes) << kLanes;
    sorted[static_cast<std::size_t>(__builtin_popcount(first))] = students[i];
  }
  std::copy_n(sorted.begin(), n, students);
}

}  // namespace

void Rank_Sort_Avx2(Student* students, std::size_t n) { Rank_Sort(students, n); }
void Rank_Sort_Avx2(Indexed_Student* students, std::size_t n) { Rank_Sort(students, n); }

}  // namespace select_students::detail
