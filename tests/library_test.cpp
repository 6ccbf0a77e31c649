// The library as its users see it, through its two public headers alone,
// against the plain searches and the selection check of tests/reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "reference/least_costs.hpp"
#include "reference/memo_search.hpp"
#include "reference/random_students.hpp"
#include "reference/selection_check.hpp"
#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

using select_students::Best_Selection;
using select_students::Largest_Selection;
using select_students::Limits;
using select_students::Student;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using Students = std::vector<Student>;

// Ordered here, not by the program's sort, which is among what is tested.
Students Ordered(Students students) {
  std::stable_sort(students.begin(), students.end(),
                   [](const Student& a, const Student& b) { return a.time < b.time; });
  return students;
}

std::int64_t Memo_Answer(const Students& as_read, Limits limits) {
  reference::Memo_Table memo = reference::Make_Memo_Table(as_read.size(), limits.budget);
  return reference::Solve(Ordered(as_read), memo, 0, limits.budget, limits.gap);
}

std::vector<std::uint32_t> Narrowed(const std::vector<std::size_t>& indexes) {
  return {indexes.begin(), indexes.end()};
}

// What is wrong with the library's answers for the case, whose answer is
// known, or "": both functions must give that answer, the selection must be
// a valid one, and the students must be as they were.
std::string Library_Fault(const Students& as_read, Limits limits, std::int64_t answer) {
  const Students before(as_read.begin(), as_read.end());
  const std::int64_t largest = Largest_Selection(as_read, limits);
  if (largest != answer) {
    return "Largest_Selection gives " + std::to_string(largest) + " for " + std::to_string(answer);
  }
  const std::vector<std::size_t> chosen = Best_Selection(as_read, limits);
  const std::string fault =
      reference::Selection_Fault(as_read, limits.gap, limits.budget, answer, Narrowed(chosen));
  if (!fault.empty()) return "Best_Selection: " + fault;
  if (as_read != before) return "the students were changed";
  return "";
}

using reference::Random_Students;

TEST(Library, Agrees_With_The_Memo_Search_On_Random_Cases) {
  std::mt19937 random(1101);
  for (int round = 0; round < 600; ++round) {
    // Up to 200 students: past the count table, into the reward search.
    const std::size_t n =
        std::uniform_int_distribution<std::size_t>(0, round % 4 == 0 ? 200 : 25)(random);
    const auto highest_time = std::uniform_int_distribution<std::int32_t>(0, 1500)(random);
    const auto highest_cost = std::uniform_int_distribution<std::int32_t>(0, 60)(random);
    const Limits limits{std::uniform_int_distribution<std::int32_t>(-20, 60)(random),
                        std::uniform_int_distribution<std::int32_t>(0, 400)(random)};
    const Students as_read = Random_Students(random, n, -50, highest_time, highest_cost);
    ASSERT_EQ(Library_Fault(as_read, limits, Memo_Answer(as_read, limits)), "")
        << "round " << round << ", n " << n << ", gap " << limits.gap;
  }
}

// Costs and budgets up to 2^31 - 1, and times and gaps at the ends of the
// 32-bit range, whose differences do not fit in 32 bits.
TEST(Library, Agrees_With_The_Least_Costs_With_Wide_Values) {
  std::mt19937 random(31);
  const std::int32_t gaps[] = {kMin, -1, 0, 1, 1000000, kMax};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    const bool wide_times = round % 2 == 0;
    const Limits limits{gaps[round % std::size(gaps)],
                        std::uniform_int_distribution<std::int32_t>(0, kMax)(random)};
    const Students as_read = wide_times ? Random_Students(random, n, kMin, kMax, kMax)
                                        : Random_Students(random, n, 0, 100, kMax / 4);
    const std::int64_t answer = reference::Best_Count(
        reference::Least_Costs_By_Table(Ordered(as_read), limits.gap), limits.budget);
    ASSERT_EQ(Library_Fault(as_read, limits, answer), "")
        << "round " << round << ", n " << n << ", gap " << limits.gap;
  }
}

// Cases long enough that the program merges equal times as it takes them
// in, and one whose negative gap lets them all be chosen. Their answers
// come from a simpler argument than the search: with a gap of 0 or more at
// most one student of a time is chosen, so only the cheapest of each time
// matters; with a negative gap any students may be chosen together, so the
// cheapest ones are.
TEST(Library, Answers_Long_Cases_As_The_Simpler_Argument_Does) {
  std::mt19937 random(70000);
  for (const std::int32_t gap : {0, 7, 45}) {
    const Students as_read = Random_Students(random, 70000, 0, 59, 5000);
    std::map<std::int32_t, std::int32_t> cheapest;
    for (const Student& s : as_read) {
      const auto [place, added] = cheapest.try_emplace(s.time, s.cost);
      if (!added) place->second = std::min(place->second, s.cost);
    }
    Students merged;
    for (const auto& [time, cost] : cheapest) merged.push_back({time, cost});
    for (const std::int32_t budget : {0, 40, 300}) {
      const Limits limits{gap, budget};
      EXPECT_EQ(Library_Fault(as_read, limits, Memo_Answer(merged, limits)), "")
          << "gap " << gap << ", budget " << budget;
    }
  }
  const Students as_read = Random_Students(random, 70000, 0, 1000, 100);
  std::vector<std::int64_t> costs;
  for (const Student& s : as_read) costs.push_back(s.cost);
  std::sort(costs.begin(), costs.end());
  for (const std::int32_t budget : {0, 5000, 1000000, kMax}) {
    std::int64_t answer = 0;
    for (std::int64_t spent = 0; answer < static_cast<std::int64_t>(costs.size()) &&
                                 spent + costs[static_cast<std::size_t>(answer)] <= budget;
         ++answer) {
      spent += costs[static_cast<std::size_t>(answer)];
    }
    EXPECT_EQ(Library_Fault(as_read, {-1, budget}, answer), "") << "budget " << budget;
  }
}

// The same students in any order give the same answer, and the selection
// names them as they were given: in time order, equal times in the order
// given.
TEST(Library, Takes_The_Students_In_Any_Order) {
  std::mt19937 random(4);
  for (int round = 0; round < 100; ++round) {
    Students students = Random_Students(random, 30, 0, 40, 20);
    const Limits limits{std::uniform_int_distribution<std::int32_t>(-3, 6)(random), 60};
    const std::int64_t answer = Memo_Answer(students, limits);
    for (int order = 0; order < 4; ++order) {
      if (order == 1) students = Ordered(students);
      if (order == 2) std::reverse(students.begin(), students.end());
      if (order == 3) std::shuffle(students.begin(), students.end(), random);
      ASSERT_EQ(Library_Fault(students, limits, answer), "")
          << "round " << round << ", order " << order << ", gap " << limits.gap;
    }
  }
}

TEST(Library, Answers_The_Cases_At_The_Edges) {
  struct Edge_Case {
    const char* name;
    Students students;
    Limits limits;
    std::int64_t answer;
  };
  const std::vector<Edge_Case> cases = {
      {"no students", {}, {10, 5}, 0},
      {"nothing affordable", {{0, 6}, {100, 7}}, {10, 5}, 0},
      {"a budget of 0 and free students", {{0, 0}, {5, 1}, {20, 0}}, {10, 0}, 2},
      {"equal times exclude each other", {{900, 3}, {900, 1}, {900, 2}}, {0, 10}, 1},
      {"a negative gap takes equal times, in the order given",
       {{900, 5}, {800, 1}, {900, 2}},
       {-1, 10},
       3},
      {"a gap of -2^31", {{5, 1}, {5, 1}, {4, 1}}, {kMin, 2}, 2},
      {"more than 2^31 apart", {{kMax, 0}, {kMin, 0}}, {kMax, 0}, 2},
      {"just within a gap of 2^31 - 1", {{kMax - 1, 0}, {-1, 0}}, {kMax, 0}, 1},
  };
  for (const Edge_Case& c : cases)
    EXPECT_EQ(Library_Fault(c.students, c.limits, c.answer), "") << c.name;
}

Students With_Last_Cost(Students students, std::int32_t cost) {
  students.back().cost = cost;
  return students;
}

TEST(Library, Refuses_A_Negative_Budget_Or_Cost) {
  struct Refused_Case {
    const char* name;
    Students students;
    Limits limits;
    std::string message;  // after "select_students: "
  };
  // A student is named as the interface counts them, from 0.
  const std::vector<Refused_Case> cases = {
      {"negative budget, no students", {}, {0, -1}, "budget -1 is negative"},
      {"negative budget", {{0, 1}}, {0, kMin}, "budget -2147483648 is negative"},
      {"negative first cost", {{0, -1}, {10, 1}}, {0, 10}, "cost -1 of students[0] is negative"},
      // Over the budget or not, as the program refuses it.
      {"negative last cost of many",
       With_Last_Cost(Students(5000, {0, 0}), -7),
       {0, 10},
       "cost -7 of students[4999] is negative"},
      {"negative cost and a negative gap",
       {{0, 1}, {0, kMin}},
       {-5, 10},
       "cost -2147483648 of students[1] is negative"},
  };
  const auto message_of = [](const auto& search) -> std::string {
    try {
      search();
    } catch (const std::invalid_argument& refused) {
      return refused.what();
    }
    return "not refused";
  };
  for (const Refused_Case& c : cases) {
    const std::string message = "select_students: " + c.message;
    EXPECT_EQ(message_of([&] { Largest_Selection(c.students, c.limits); }), message) << c.name;
    EXPECT_EQ(message_of([&] { Best_Selection(c.students, c.limits); }), message) << c.name;
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> costs;
    for (const Student& s : c.students) {
      times.push_back(s.time);
      costs.push_back(s.cost);
    }
    std::vector<std::size_t> chosen(c.students.size(), 99);
    EXPECT_EQ(select_students_largest(times.data(), costs.data(), times.size(), c.limits.gap,
                                      c.limits.budget),
              SELECT_STUDENTS_BAD_ARGUMENT)
        << c.name;
    EXPECT_EQ(select_students_choose(times.data(), costs.data(), times.size(), c.limits.gap,
                                     c.limits.budget, chosen.data()),
              SELECT_STUDENTS_BAD_ARGUMENT)
        << c.name;
    EXPECT_EQ(chosen, std::vector<std::size_t>(c.students.size(), 99)) << c.name;
  }
}

// 2^31 students, which the program's records cannot number, in memory that
// is reserved but never touched: the count is refused before any student is
// read.
TEST(Library, Refuses_More_Students_Than_It_Can_Number) {
#if defined(__linux__) && defined(MAP_NORESERVE)
  constexpr std::size_t kTooMany = std::size_t{1} << 31;
  const std::size_t bytes = kTooMany * sizeof(Student);
  void* memory =
      mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << bytes << " bytes";
  const std::span<const Student> students(static_cast<const Student*>(memory), kTooMany);
  EXPECT_THROW(Largest_Selection(students, {0, 10}), std::invalid_argument);
  EXPECT_THROW(Best_Selection(students, {0, 10}), std::invalid_argument);
  // The same memory as two arrays of 2^31 integers each.
  const auto* values = static_cast<const std::int32_t*>(memory);
  std::size_t chosen = 0;
  EXPECT_EQ(select_students_largest(values, values + kTooMany, kTooMany, 0, 10),
            SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_choose(values, values + kTooMany, kTooMany, 0, 10, &chosen),
            SELECT_STUDENTS_BAD_ARGUMENT);
  munmap(memory, bytes);
#else
  GTEST_SKIP() << "needs mmap with MAP_NORESERVE";
#endif
}

TEST(C_Interface, Refuses_Missing_Arrays_And_Takes_None_For_No_Students) {
  const std::int32_t times[] = {0, 100};
  const std::int32_t costs[] = {1, 1};
  std::size_t chosen[2] = {7, 7};
  EXPECT_EQ(select_students_largest(nullptr, costs, 2, 0, 5), SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_largest(times, nullptr, 2, 0, 5), SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_choose(nullptr, costs, 2, 0, 5, chosen), SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_choose(times, costs, 2, 0, 5, nullptr), SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_choose(times, costs, 2, 0, -5, chosen), SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(chosen[0], 7u);
  EXPECT_EQ(select_students_largest(nullptr, nullptr, 0, 0, 5), 0);
  EXPECT_EQ(select_students_choose(nullptr, nullptr, 0, 0, 5, nullptr), 0);
  EXPECT_EQ(select_students_choose(times, costs, 2, 0, 5, chosen), 2);
  EXPECT_EQ(chosen[0], 0u);
  EXPECT_EQ(chosen[1], 1u);
}

// The C functions give what the C++ ones give, and write no more of chosen
// than the answer.
TEST(C_Interface, Gives_The_Answers_Of_The_Cpp_Interface) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 150)(random);
    const Limits limits{std::uniform_int_distribution<std::int32_t>(-5, 30)(random),
                        std::uniform_int_distribution<std::int32_t>(0, 500)(random)};
    const Students students = Random_Students(random, n, 0, 600, 80);
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> costs;
    for (const Student& s : students) {
      times.push_back(s.time);
      costs.push_back(s.cost);
    }
    const std::vector<std::size_t> best = Best_Selection(students, limits);
    constexpr std::size_t kUntouched = 123456789;
    std::vector<std::size_t> chosen(n, kUntouched);
    ASSERT_EQ(select_students_largest(times.data(), costs.data(), n, limits.gap, limits.budget),
              Largest_Selection(students, limits))
        << "round " << round;
    ASSERT_EQ(select_students_choose(times.data(), costs.data(), n, limits.gap, limits.budget,
                                     chosen.data()),
              static_cast<std::int64_t>(best.size()))
        << "round " << round;
    std::vector<std::size_t> expected = best;
    expected.resize(n, kUntouched);
    ASSERT_EQ(chosen, expected) << "round " << round;
  }
}

}  // namespace
