#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "order/order.hpp"
#include "solve/solve.hpp"
#include "student.hpp"

using namespace select_students;
using namespace select_students::detail;

namespace {

struct Sort_Case {
  Student_List input;
  Student_List sorted;
};

TEST(Sort_By_Time, Orders_Stably_By_Signed_Time) {
  const std::vector<Sort_Case> cases = {
      {{}, {}},
      {{{5, 1}}, {{5, 1}}},
      {{{30, 1}, {10, 2}, {20, 3}}, {{10, 2}, {20, 3}, {30, 1}}},
      {{{9, 5}, {1, 0}, {9, 7}}, {{1, 0}, {9, 5}, {9, 7}}},
      {{{4, 5}, {4, 7}, {1, 0}}, {{1, 0}, {4, 5}, {4, 7}}},
      {{{0, 1}, {-30, 2}, {std::numeric_limits<std::int32_t>::min(), 3}},
       {{std::numeric_limits<std::int32_t>::min(), 3}, {-30, 2}, {0, 1}}},
  };
  for (const Sort_Case& c : cases) {
    Student_List list = c.input;
    Sort_By_Time(list);
    EXPECT_EQ(list, c.sorted);
  }
}

// Long lists take the radix path; small value ranges make many equal times,
// wide ones exercise every digit.
TEST(Sort_By_Time, Agrees_With_A_Stable_Sort_On_Random_Lists) {
  std::mt19937 random(7);
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<std::int32_t, std::int32_t>> ranges = {
      {0, 2}, {-2000, 2000}, {kMin, kMax}};
  for (const std::size_t n : {2, 63, 64, 65, 1000, 20000}) {
    for (const auto& [low, high] : ranges) {
      std::uniform_int_distribution<std::int32_t> time(low, high);
      Student_List list(n);
      for (std::size_t i = 0; i < n; ++i) list[i] = {time(random), static_cast<std::int32_t>(i)};
      Student_List expected = list;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Student& a, const Student& b) { return a.time < b.time; });
      Sort_By_Time(list);
      EXPECT_EQ(list, expected) << "n " << n << " low " << low;
    }
  }
}

TEST(Swap, Exchanges_Whole_Records) {
  Student a{1, 2};
  Student b{3, 4};
  Swap(a, b);
  EXPECT_EQ(a, (Student{3, 4}));
  EXPECT_EQ(b, (Student{1, 2}));
}

struct Next_Case {
  std::vector<std::int32_t> times;
  std::int32_t gap;
  std::vector<std::uint32_t> next;  // for every index
};

TEST(Find_Next_Student, Skips_Exactly_The_Students_Within_The_Gap) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<Next_Case> cases = {
      {{10, 20, 30}, 9, {1, 2, 3}},
      {{10, 20, 30}, 10, {2, 3, 3}},
      {{100, 100, 101}, 0, {2, 2, 3}},
      {{5, 5, 5}, -5, {1, 2, 3}},  // a student never follows itself
      {{0, kMax}, kMax, {2, 2}},   // the threshold does not wrap around
      {{-kMax, 0, kMax}, kMax, {2, 3, 3}},
  };
  for (const Next_Case& c : cases) {
    Student_List list;
    for (const std::int32_t time : c.times) list.push_back({time, 0});
    std::vector<std::uint32_t> all(list.size());
    Find_All_Next_Students(list, c.gap, all);
    EXPECT_EQ(all, c.next) << "gap " << c.gap;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(Find_Next_Student(list, i, c.gap), c.next[i]) << "gap " << c.gap << " i " << i;
    }
  }
}

struct Drop_Case {
  Student_List input;
  std::int32_t budget;
  std::int32_t gap;
  Student_List kept;
};

TEST(Drop_Needless_Students, Keeps_The_First_Cheapest_Of_Each_Time_And_The_Affordable) {
  const std::vector<Drop_Case> cases = {
      {{{1, 5}, {1, 3}, {1, 3}, {2, 9}, {3, 0}}, 8, 0, {{1, 3}, {3, 0}}},
      {{{1, 5}, {1, 3}, {2, 4}}, 10, -1, {{1, 5}, {1, 3}, {2, 4}}},
      {{{1, 11}, {1, 12}}, 10, 0, {}},
  };
  for (const Drop_Case& c : cases) {
    Student_List list = c.input;
    Drop_Needless_Students(list, c.gap, c.budget);
    EXPECT_EQ(list, c.kept);
  }
}

}  // namespace
