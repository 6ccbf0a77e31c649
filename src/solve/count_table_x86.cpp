// The count table of a short list on x86-64 with AVX2: a row of sixteen
// entries in two vectors, and each row found from the next in registers
// wherever its first student may be followed by the next one, as nearly
// always in small cases; the plain table waits, row by row, for the row it
// has just stored. Which student may follow each one is found in registers
// too, from the times in two more vectors, rather than by a scan that
// branches on each.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "order/order.hpp"  // Follow_Threshold, Times_In_Vectors, Order_Of
#include "solve/solve.hpp"

namespace select_students::detail {

namespace {

static_assert(kShortCountTable <= kShortList, "the times of a list fill the lanes of two vectors");

// A row one entry later, its first entry taken from before: lane 0 from
// lane 7 of before's rotation.
__attribute__((target("avx2"), always_inline)) inline __m256i Later(__m256i row, __m256i before,
                                                                    __m256i rotation) {
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(row, rotation), before, 1);
}

// Entries start at unpaid, the budget plus one, for counts that cannot be
// paid, and never grow: each is the least of itself and another plus a
// cost, so adding a cost below 2^31 to one stays within 32 unsigned bits.
// The rows go along order, from its last place to its first: the table is
// that of the list in that order, which is time order. The students that a
// row's student may be followed by are counted among all the times, which
// gives the same count in any order.
template <bool kTwoVectors>
__attribute__((target("avx2,popcnt"), always_inline)) inline std::int64_t Fill(
    const Student* students, std::size_t n, const Lanes_Of_Times& times, Short_Order order,
    std::int32_t budget, std::int32_t gap) {
  const __m256i times_low = times.low;
  const __m256i times_high = times.high;
  const __m256i unpaid =
      _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(budget) + 1));
  const __m256i rotation = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  // Row i, one entry later, of least costs of exactly 0, 1, ... students
  // among i..n-1: what a student before i adds its cost to. The last row
  // found is held in registers both ways, as most rows are found from it.
  alignas(32) __m256i later[2 * (kShortCountTable + 1)];
  __m256i low = _mm256_blend_epi32(unpaid, _mm256_setzero_si256(), 1);  // row n: none costs 0
  __m256i high = unpaid;
  __m256i later_low = Later(low, unpaid, rotation);
  __m256i later_high = Later(high, _mm256_permutevar8x32_epi32(low, rotation), rotation);
  for (std::size_t i = n;; --i) {
    _mm256_store_si256(&later[2 * i], later_low);
    if (kTwoVectors) _mm256_store_si256(&later[2 * i + 1], later_high);
    if (i == 0) break;
    const std::size_t student = Record_At(order, i - 1);
    // The first student after this one that may follow it, as
    // Find_Next_Student finds it: past every time below the threshold.
    const std::int64_t threshold = Follow_Threshold(students[student], gap);
    std::size_t after = n;
    if (threshold <= std::numeric_limits<std::int32_t>::max()) {
      const __m256i below = _mm256_set1_epi32(static_cast<std::int32_t>(
          std::max<std::int64_t>(threshold, std::numeric_limits<std::int32_t>::min())));
      unsigned earlier = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(below, times_low))));
      if (kTwoVectors) {
        earlier |= static_cast<unsigned>(_mm256_movemask_ps(
                       _mm256_castsi256_ps(_mm256_cmpgt_epi32(below, times_high))))
                   << kLanes;
      }
      after = std::max<std::size_t>(i, static_cast<std::size_t>(__builtin_popcount(earlier)));
    }
    __m256i after_low = later_low;
    __m256i after_high = later_high;
    if (after != i) {
      after_low = _mm256_load_si256(&later[2 * after]);
      if (kTwoVectors) after_high = _mm256_load_si256(&later[2 * after + 1]);
    }
    const __m256i cost = _mm256_set1_epi32(students[student].cost);
    low = _mm256_min_epu32(low, _mm256_add_epi32(after_low, cost));
    later_low = Later(low, unpaid, rotation);
    if (kTwoVectors) {
      high = _mm256_min_epu32(high, _mm256_add_epi32(after_high, cost));
      later_high = Later(high, _mm256_permutevar8x32_epi32(low, rotation), rotation);
    }
  }
  // Least costs grow with the count, as dropping the dearest of a spaced
  // selection leaves one: the answer is the number of entries within the
  // budget, but for that of no students.
  const __m256i most = _mm256_set1_epi32(budget);
  unsigned fits = static_cast<unsigned>(_mm256_movemask_ps(
      _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(low, most), low))));
  if (kTwoVectors) {
    fits |= static_cast<unsigned>(_mm256_movemask_ps(
                _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(high, most), high))))
            << kLanes;
  }
  return __builtin_popcount(fits) - 1;
}

// A list of n students holds at most n spaced ones: lanes 0 to n. Two
// vectors would give a shorter list the same answer, only slower.
__attribute__((target("avx2,popcnt"), always_inline)) inline std::int64_t Fill_Along(
    const Student* students, std::size_t n, const Lanes_Of_Times& times, Short_Order order,
    std::int32_t budget, std::int32_t gap) {
  return n < kLanes ? Fill<false>(students, n, times, order, budget, gap)
                    : Fill<true>(students, n, times, order, budget, gap);
}

}  // namespace

__attribute__((target("avx2,popcnt"))) std::int64_t Count_Table_Avx2(const Student* students,
                                                                     std::size_t n,
                                                                     std::int32_t budget,
                                                                     std::int32_t gap) {
  return Fill_Along(students, n, Times_In_Vectors(students, n), kInOrder, budget, gap);
}

__attribute__((target("avx2,popcnt"))) std::int64_t Order_And_Count_Table_Avx2(
    const Student* students, std::size_t n, std::int32_t budget, std::int32_t gap) {
  const Lanes_Of_Times times = Times_In_Vectors(students, n);
  return Fill_Along(students, n, times, Order_Of(students, n, times), budget, gap);
}

}  // namespace select_students::detail
