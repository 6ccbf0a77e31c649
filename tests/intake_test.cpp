#include "cases/cases.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

using namespace select_students;
using namespace select_students::detail;

namespace {

Student_List Take_All(const Student_List& read, std::int32_t budget, std::int32_t gap) {
  Intake intake = Start_Intake(static_cast<std::int32_t>(read.size()), budget, gap, 2);
  Student_List kept;
  for (const Student& student : read) Take_In(intake, kept, student);
  return kept;
}

// For every time, the cheapest cost that fits the budget.
std::map<std::int32_t, std::int32_t> Cheapest(const Student_List& students, std::int32_t budget) {
  std::map<std::int32_t, std::int32_t> cheapest;
  for (const Student& s : students) {
    if (s.cost > budget) continue;
    const auto [at, added] = cheapest.emplace(s.time, s.cost);
    if (!added) at->second = std::min(at->second, s.cost);
  }
  return cheapest;
}

TEST(Intake, Keeps_The_First_Cheapest_Of_Each_Time_In_First_Seen_Order) {
  Student_List read;
  for (int round = 0; round < 100; ++round) {
    read.push_back({30, 9});
    read.push_back({10, 5});
    read.push_back({20, 11});  // over the budget
  }
  read[150] = {10, 2};
  read[151] = {10, 2};
  const Student_List expected = {{30, 9}, {10, 2}};
  EXPECT_EQ(Take_All(read, 10, 0), expected);
}

// A table of one slot hashes with a shift of the whole width, which the
// undefined-behaviour sanitizer catches.
TEST(Intake, Merges_With_A_Table_Of_One_Slot) {
  Intake intake = Start_Intake(0, 10, 0, 0);
  ASSERT_EQ(intake.slots.size(), 1u);
  Student_List kept;
  for (const Student student : {Student{7, 3}, Student{7, 1}}) Take_In(intake, kept, student);
  EXPECT_EQ(kept, (Student_List{{7, 1}}));
}

TEST(Intake, Merges_Nothing_When_Equal_Times_Can_Both_Be_Chosen) {
  const Student_List read(300, Student{10, 1});
  EXPECT_EQ(Take_All(read, 10, -1).size(), 300u);
}

TEST(Intake, Keeps_Each_Times_Cheapest_Also_After_It_Stops_Merging) {
  std::mt19937 random(5);
  for (const std::int32_t range : {50, 5000, 1000000}) {
    // 40,000 students: more distinct times than the largest table merges.
    Student_List read(40000);
    for (Student& s : read) {
      s = {std::uniform_int_distribution<std::int32_t>(-range, range)(random),
           std::uniform_int_distribution<std::int32_t>(0, 100)(random)};
    }
    const Student_List kept = Take_All(read, 90, 0);
    EXPECT_EQ(Cheapest(kept, 90), Cheapest(read, 90)) << "range " << range;
    if (range == 50) {
      EXPECT_EQ(kept.size(), Cheapest(read, 90).size());
    }
  }
}

// Times close together take slots of their own; times that would crowd
// the same slots scatter the table, and either way each time's cheapest is
// kept, once.
TEST(Intake, Scatters_Only_Times_That_Crowd_The_Same_Slots) {
  struct Spread_Case {
    std::int32_t stride;  // between consecutive times
    bool scattered;
  };
  std::mt19937 random(3);
  for (const Spread_Case c : {Spread_Case{1, false}, Spread_Case{7, false},
                              Spread_Case{65536, true}, Spread_Case{-131072, true}}) {
    Student_List read;
    for (int round = 0; round < 3; ++round) {
      for (std::int32_t i = 0; i < 3000; ++i) {
        read.push_back({i * c.stride, std::uniform_int_distribution<std::int32_t>(0, 50)(random)});
      }
    }
    std::shuffle(read.begin(), read.end(), random);
    Intake intake = Start_Intake(static_cast<std::int32_t>(read.size()), 100, 0, 2);
    Student_List kept;
    for (const Student& student : read) Take_In(intake, kept, student);
    EXPECT_EQ(intake.scattered, c.scattered) << "stride " << c.stride;
    EXPECT_EQ(kept.size(), 3000u) << "stride " << c.stride;
    EXPECT_EQ(Cheapest(kept, 100), Cheapest(read, 100)) << "stride " << c.stride;
  }
}

// Students taken in once already, as a part's, join the list one by one
// while it merges and in bulk once it stops, here after the first few: each
// of them once, and no more.
TEST(Intake, Takes_In_A_Whole_Part_Where_Merging_Stops_Inside_It) {
  Intake intake = Start_Intake(100000, 100, 0, 2);
  Student_List kept;
  // One time short of as many as the largest table merges.
  for (std::int32_t time = 0; time < 32767; ++time) Take_In(intake, kept, Student{time, 1});
  ASSERT_FALSE(intake.slots.empty());
  Student_List part;
  for (std::int32_t time = 0; time < 100; ++time) part.push_back({100000 + time, 2});
  Take_In_All(intake, kept, std::span<const Student>(part));
  EXPECT_TRUE(intake.slots.empty());
  ASSERT_EQ(kept.size(), 32767u + part.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), kept.end() - 100));
}

// Times that crowd only the small table it starts with: once it has grown,
// the table places them at their low bits again.
TEST(Intake, Places_Times_Again_Once_The_Table_Has_Grown) {
  Student_List read;
  for (std::int32_t k = 0; k < 20; ++k) read.push_back({k * 1024, 9});
  for (std::int32_t time = 0; time < 20480; ++time) read.push_back({time, time % 7});
  Intake intake = Start_Intake(static_cast<std::int32_t>(read.size()), 100, 0, 2);
  Student_List kept;
  bool scattered = false;
  for (const Student& student : read) {
    Take_In(intake, kept, student);
    scattered = scattered || intake.scattered;
  }
  EXPECT_TRUE(scattered);
  EXPECT_FALSE(intake.scattered);
  EXPECT_EQ(kept.size(), 20480u);
  EXPECT_EQ(Cheapest(kept, 100), Cheapest(read, 100));
}

// A part taken in on its own starts from the list's table as it stood of
// late: once the list's costs have fallen, the part keeps only students that
// beat them, though the list has gained no time since its table was first
// lent out. The case still ends as one thread would take it in.
TEST(Long_Case, Lends_A_Part_The_Lists_Costs_Of_Late) {
  Long_Case<Student> whole(kMergeFrom, 0, 1000, Case_Place{});
  const auto pairs = [](std::int32_t cost) {
    std::vector<std::int32_t> pairs;
    for (std::int32_t hhmm = 0; hhmm < 10; ++hhmm) pairs.insert(pairs.end(), {hhmm, cost});
    return pairs;
  };
  std::array<Long_Case<Student>::Part*, 4> parts{};
  for (auto& part : parts) part = &whole.Add_Part();
  whole.Take_In_Part(*parts[0], pairs(500), 0, {});
  whole.Take_In_Part(*parts[1], pairs(100), 10, {});
  // Part 2 is not in yet, so part 3 is taken in on its own.
  whole.Take_In_Part(*parts[3], pairs(300), 30, {});
  EXPECT_TRUE(parts[3]->students.empty());
  whole.Take_In_Part(*parts[2], pairs(50), 20, {});
  const Case taken = whole.Take_Whole();
  ASSERT_EQ(taken.students.size(), 10u);
  for (std::int32_t time = 0; time < 10; ++time) {
    EXPECT_EQ(taken.students[static_cast<std::size_t>(time)].time, time);
    EXPECT_EQ(taken.students[static_cast<std::size_t>(time)].cost, 50);
  }
}

// Past the most times the list's table holds, the list stops merging and
// takes in every student as it comes; a part taken in on its own then keeps
// them all too, so the case ends with the students that one thread keeps.
TEST(Long_Case, Keeps_What_One_Thread_Keeps_Once_The_List_Stops_Merging) {
  std::array<std::vector<std::int32_t>, 3> pairs;
  for (std::int32_t minute = 0; minute < 40000; ++minute) {
    pairs[0].insert(pairs[0].end(), {minute / 60 * 100 + minute % 60, 0});
  }
  for (std::int32_t cost = 9; cost >= 0; --cost) {
    pairs[1].insert(pairs[1].end(), {900, cost});
    pairs[2].insert(pairs[2].end(), {1000, cost});
  }
  const auto take_in = [&](const std::array<std::size_t, 3>& order) {
    Long_Case<Student> whole(kMergeFrom, 0, 1000, Case_Place{});
    std::array<Long_Case<Student>::Part*, 3> parts{};
    for (auto& part : parts) part = &whole.Add_Part();
    const std::array<std::uint32_t, 3> first_index = {0, 40000, 40010};
    for (const std::size_t i : order) whole.Take_In_Part(*parts[i], pairs[i], first_index[i], {});
    return whole.Take_Whole().students;
  };
  const Student_List in_order = take_in({0, 1, 2});
  ASSERT_EQ(in_order.size(), 40020u);
  const Student_List out_of_order = take_in({0, 2, 1});
  EXPECT_EQ(out_of_order.size(), in_order.size());
  EXPECT_TRUE(out_of_order == in_order);
}

}  // namespace
