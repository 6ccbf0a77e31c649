#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "on_threads.hpp"
#include "order/order.hpp"
#include "parallel/parallel.hpp"
#include "processor/processor.hpp"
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
// wide ones exercise every digit, times in two bytes an even number of
// passes, and times that differ in at most 11 bits, minutes of a day or
// multiples of 4096, one pass over just those bits.
TEST(Sort_By_Time, Agrees_With_A_Stable_Sort_On_Random_Lists) {
  std::mt19937 random(7);
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Range {
    std::int32_t low;
    std::int32_t high;
    std::int32_t step;
  };
  const std::vector<Range> ranges = {{0, 2, 1},       {0, 60000, 1}, {-2000, 2000, 1},
                                     {kMin, kMax, 1}, {0, 1479, 1},  {1, 2047, 4096}};
  for (const std::size_t n : {2, 63, 64, 65, 1000, 20000}) {
    for (const auto& [low, high, step] : ranges) {
      std::uniform_int_distribution<std::int32_t> time(low, high);
      Student_List list(n);
      for (std::size_t i = 0; i < n; ++i) {
        list[i] = {time(random) * step, static_cast<std::int32_t>(i)};
      }
      Student_List expected = list;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Student& a, const Student& b) { return a.time < b.time; });
      Sort_By_Time(list);
      EXPECT_EQ(list, expected) << "n " << n << " low " << low;
    }
  }
}

// The parallel sort shares its passes out from 2^19 records on, in pieces of
// about 2^16 records: lengths on either side of that, and of nine uneven
// pieces; few times, times in two bytes (two passes, where others take one
// or three), negative ones, the widest, and a list in order. Every
// record's cost, and index where it has one, is its input place, which shows
// whether equal times kept their order.
struct Parallel_Sort_Case {
  std::size_t n;
  std::int32_t low;
  std::int32_t high;
  bool in_order;
  bool indexed;  // Indexed_Student rather than Student
};

// Sorts the list with threads and in turn, and compares each with a stable
// sort.
template <class Record>
void Expect_Sorts_Stably(const std::vector<Record>& input, const std::string& what) {
  const auto by_time = [](const Record& a, const Record& b) { return a.time < b.time; };
  std::vector<Record> expected = input;
  std::stable_sort(expected.begin(), expected.end(), by_time);
  const std::vector<std::pair<const char*, Parallel_For>> runners = {{"threads", On_Four_Threads()},
                                                                     {"in turn", Parallel_For()}};
  for (const auto& [name, parallel] : runners) {
    std::vector<Record> list = input;
    Sort_By_Time(list, parallel);
    EXPECT_TRUE(list == expected) << name << " " << what;
  }
}

template <class Record>
std::vector<Record> Numbered_List(std::size_t n, const std::function<std::int32_t()>& time) {
  std::vector<Record> list(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::uint32_t>(i);
    list[i] = Record_Of<Record>(time(), static_cast<std::int32_t>(at), at);
  }
  return list;
}

template <class Record>
void Expect_Parallel_Sort_Agrees(const Parallel_Sort_Case& c, std::mt19937& random) {
  std::uniform_int_distribution<std::int32_t> time(c.low, c.high);
  std::vector<Record> input = Numbered_List<Record>(c.n, [&] { return time(random); });
  const auto by_time = [](const Record& a, const Record& b) { return a.time < b.time; };
  if (c.in_order) std::sort(input.begin(), input.end(), by_time);
  Expect_Sorts_Stably(input, "n " + std::to_string(c.n) + " times " + std::to_string(c.low) +
                                 " to " + std::to_string(c.high));
}

// Short lists are ordered by counting places, plainly or eight lanes at a
// time, whose lanes past the list hold the highest time: every length on
// either side of eight lanes, times that all tie, few values, and lists
// full of the extreme times, where those lanes could pass for records.
template <class Record>
void Expect_Short_Lists_Sort_Stably(Vector_Target target, std::mt19937& random) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const auto by_time = [](const Record& a, const Record& b) { return a.time < b.time; };
  const std::vector<std::vector<std::int32_t>> value_sets = {
      {7}, {0, 1, 2}, {kMax}, {kMax, kMax - 1, 0}, {kMin, kMax}, {kMin, -1, 0, 1, kMax}};
  for (std::size_t n = 0; n <= kShortList; ++n) {
    for (const std::vector<std::int32_t>& values : value_sets) {
      std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
      for (int round = 0; round < 20; ++round) {
        std::vector<Record> list = Numbered_List<Record>(n, [&] { return values[pick(random)]; });
        std::vector<Record> expected = list;
        std::stable_sort(expected.begin(), expected.end(), by_time);
        Sort_Short_List(list, target);
        ASSERT_TRUE(list == expected) << Vector_Target_Name(target) << " n " << n;
      }
    }
  }
}

TEST(Sort_By_Time, Short_Lists_Agree_With_A_Stable_Sort_On_Every_Target) {
  std::mt19937 random(11);
  for (const Vector_Target target : Usable_Vector_Targets()) {
    Expect_Short_Lists_Sort_Stably<Student>(target, random);
    Expect_Short_Lists_Sort_Stably<Indexed_Student>(target, random);
  }
}

TEST(Sort_By_Time, Shared_Out_Agrees_With_A_Stable_Sort_Whatever_Runs_The_Passes) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::size_t kShared = std::size_t{1} << 19;
  constexpr std::size_t kNinePieces = 9 * (std::size_t{1} << 16) + 5;
  const std::vector<Parallel_Sort_Case> cases = {
      {kShared - 1, kMin, kMax, false, false},
      {kShared, 0, 60000, false, false},
      {kShared, 0, 2, false, true},
      {kShared, kMin, kMax, false, false},
      {kShared + 1, -2000, 2000, false, true},
      {kNinePieces, 0, 2, false, false},
      {kNinePieces, kMin, kMax, false, true},
      {kNinePieces, -2000, 2000, true, false},
  };
  std::mt19937 random(11);
  for (const Parallel_Sort_Case& c : cases) {
    if (c.indexed) {
      Expect_Parallel_Sort_Agrees<Indexed_Student>(c, random);
    } else {
      Expect_Parallel_Sort_Agrees<Student>(c, random);
    }
  }
}

// From 2^20 records, times that would take three passes sort by their top
// 11 bits first and then bucket by bucket: the widest times, times alike in
// their low 12 bits (a digit of each bucket skipped), times in three bytes,
// and times crowded into one bucket but for a few, which take the passes
// after all.
TEST(Sort_By_Time, Long_Lists_Of_Wide_Times_Agree_With_A_Stable_Sort) {
  constexpr std::size_t kLong = (std::size_t{1} << 20) + 5;
  std::mt19937 random(13);
  std::uniform_int_distribution<std::int32_t> widest(std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max());
  std::uniform_int_distribution<std::int32_t> three_bytes(0, (1 << 24) - 1);
  std::uniform_int_distribution<std::int32_t> few(0, 1000);
  std::uniform_int_distribution<std::int32_t> one_in(0, 99);
  const std::vector<std::pair<const char*, std::function<std::int32_t()>>> shapes = {
      {"widest", [&] { return widest(random); }},
      {"alike low bits", [&] { return widest(random) & ~0xFFF; }},
      {"three bytes", [&] { return three_bytes(random); }},
      {"crowded", [&] { return one_in(random) == 0 ? widest(random) : few(random); }},
  };
  for (const auto& [name, time] : shapes) {
    Expect_Sorts_Stably(Numbered_List<Student>(kLong, time), name);
    Expect_Sorts_Stably(Numbered_List<Indexed_Student>(kLong, time), name);
  }
}

// The first pass must see a descent where two pieces meet, or it would take
// the list for one in order. Pieces of 2^16 records: 8 and 9 of them, and
// past 64 pieces, where there are 64 of 66,560 records.
struct Descent_Case {
  std::size_t n;
  std::vector<std::size_t> at;  // the later of the two records swapped
};

TEST(Sort_By_Time, Shared_Out_Finds_A_Single_Descent_Anywhere) {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const std::vector<Descent_Case> cases = {
      {8 * kPiece, {1, kPiece - 1, kPiece, kPiece + 1, 7 * kPiece, 8 * kPiece - 1}},
      {9 * kPiece, {kPiece, 8 * kPiece}},
      {65 * kPiece, {std::size_t{65} * 1024, std::size_t{63} * 65 * 1024}},
  };
  for (const Descent_Case& c : cases) {
    Student_List sorted(c.n);
    for (std::size_t i = 0; i < c.n; ++i) {
      sorted[i] = {static_cast<std::int32_t>(2 * i) - static_cast<std::int32_t>(c.n), 0};
    }
    for (const std::size_t at : c.at) {
      Student_List list = sorted;
      std::swap(list[at - 1], list[at]);
      Sort_By_Time(list, On_Four_Threads());
      EXPECT_TRUE(list == sorted) << "n " << c.n << " descent at " << at;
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

// Lists long enough that their opening decides how repeated times are
// found: none repeated, repeats throughout, repeats only after a distinct
// opening, and only within it; each against the rule stated plainly, with
// indices to show that whole records move.
TEST(Drop_Needless_Students, Agrees_With_The_Plain_Rule_However_Often_Times_Repeat) {
  constexpr std::size_t kLength = 300;
  constexpr std::int32_t kBudget = 15;
  std::mt19937 random(17);
  std::uniform_int_distribution<std::int32_t> cost(0, 20);
  std::uniform_int_distribution<std::int32_t> coin(0, 1);
  const std::vector<std::pair<const char*, std::function<bool(std::size_t)>>> repeats = {
      {"never", [](std::size_t) { return false; }},
      {"throughout", [&](std::size_t) { return coin(random) == 1; }},
      {"after the opening", [&](std::size_t i) { return i >= 64 && coin(random) == 1; }},
      {"in the opening", [&](std::size_t i) { return i < 64 && coin(random) == 1; }},
  };
  for (const auto& [name, repeat] : repeats) {
    for (const std::int32_t gap : {0, -1}) {
      Indexed_Student_List list;
      std::int32_t time = 0;
      for (std::size_t i = 0; i < kLength; ++i) {
        if (i == 0 || !repeat(i)) ++time;
        list.push_back({time, cost(random), static_cast<std::uint32_t>(i)});
      }
      Indexed_Student_List expected;
      for (const Indexed_Student& student : list) {
        if (gap >= 0 && !expected.empty() && expected.back().time == student.time) {
          if (student.cost < expected.back().cost) expected.back() = student;
        } else if (student.cost <= kBudget) {
          expected.push_back(student);
        }
      }
      // A plain Student moves as one 64-bit word, which the indexed
      // record does not.
      Student_List plain;
      for (const Indexed_Student& student : list) plain.push_back({student.time, student.cost});
      Student_List plain_expected;
      for (const Indexed_Student& student : expected) {
        plain_expected.push_back({student.time, student.cost});
      }
      Drop_Needless_Students(list, gap, kBudget);
      EXPECT_TRUE(list == expected) << name << ", gap " << gap;
      Drop_Needless_Students(plain, gap, kBudget);
      EXPECT_EQ(plain, plain_expected) << name << ", gap " << gap;
    }
  }
}

}  // namespace
