// Counting places on x86-64 with AVX2: the order of a short list found in
// registers (short_order_x86.hpp), and the records moved to their places.
#include <algorithm>
#include <array>
#include <cstddef>

#include "order/order.hpp"

namespace select_students::detail {

namespace {

template <class Record>
__attribute__((target("avx2,popcnt"))) void Rank_Sort(Record* students, std::size_t n) {
  const Short_Order order = Order_Of(students, n, Times_In_Vectors(students, n));
  std::array<Record, kShortList> sorted;
  for (std::size_t p = 0; p < n; ++p) sorted[p] = students[Record_At(order, p)];
  std::copy_n(sorted.begin(), n, students);
}

}  // namespace

void Rank_Sort_Avx2(Student* students, std::size_t n) { Rank_Sort(students, n); }
void Rank_Sort_Avx2(Indexed_Student* students, std::size_t n) { Rank_Sort(students, n); }

}  // namespace select_students::detail
