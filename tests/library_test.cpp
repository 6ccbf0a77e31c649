// The library as its users see it, through its two public headers alone,
// against the plain searches and the selection check of tests/reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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
using select_students::Options;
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

// A call struct of this version whose report fields hold what no call
// writes, so that a field left unwritten shows.
select_students_call Fresh_Call() {
  select_students_call call{};
  call.size = sizeof call;
  call.refused = -77;
  call.value = -77;
  call.index = 77;
  call.count = 77;
  call.most = 77;
  return call;
}

// A call's report, comparable and printable.
struct Report {
  int refused;
  std::int32_t value;
  std::size_t index;
  std::size_t count;
  std::size_t most;

  friend bool operator==(const Report&, const Report&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{refused " << r.refused << ", value " << r.value << ", index " << r.index
               << ", count " << r.count << ", most " << r.most << "}";
  }
};

Report Report_Of(const select_students_call& call) {
  return {call.refused, call.value, call.index, call.count, call.most};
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
    // What a call struct reports.
    int refused;
    std::int32_t value;
    std::size_t index;
  };
  constexpr int kBudget = SELECT_STUDENTS_REFUSED_BUDGET;
  constexpr int kCost = SELECT_STUDENTS_REFUSED_COST;
  // A student is named as the interface counts them, from 0.
  const std::vector<Refused_Case> cases = {
      {"negative budget, no students", {}, {0, -1}, "budget -1 is negative", kBudget, -1, 0},
      {"negative budget", {{0, 1}}, {0, kMin}, "budget -2147483648 is negative", kBudget, kMin, 0},
      {"negative budget before a negative cost",
       {{0, -3}},
       {0, -2},
       "budget -2 is negative",
       kBudget,
       -2,
       0},
      {"negative first cost",
       {{0, -1}, {10, 1}},
       {0, 10},
       "cost -1 of students[0] is negative",
       kCost,
       -1,
       0},
      // Over the budget or not, as the program refuses it.
      {"negative last cost of many",
       With_Last_Cost(Students(5000, {0, 0}), -7),
       {0, 10},
       "cost -7 of students[4999] is negative",
       kCost,
       -7,
       4999},
      {"negative cost and a negative gap",
       {{0, 1}, {0, kMin}},
       {-5, 10},
       "cost -2147483648 of students[1] is negative",
       kCost,
       kMin,
       1},
      {"the first of two negative costs",
       {{0, 1}, {9, -2}, {5, -4}},
       {0, 10},
       "cost -2 of students[1] is negative",
       kCost,
       -2,
       1},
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
    for (const bool choose : {false, true}) {
      select_students_call call = Fresh_Call();
      const std::int64_t code =
          choose ? select_students_choose_ex(times.data(), costs.data(), times.size(), c.limits.gap,
                                             c.limits.budget, chosen.data(), &call)
                 : select_students_largest_ex(times.data(), costs.data(), times.size(),
                                              c.limits.gap, c.limits.budget, &call);
      EXPECT_EQ(code, SELECT_STUDENTS_BAD_ARGUMENT) << c.name;
      EXPECT_EQ(Report_Of(call), (Report{c.refused, c.value, c.index, 0, 0})) << c.name;
    }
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
  // Before the budget, which is refused too.
  const Report too_many{SELECT_STUDENTS_REFUSED_COUNT, 0, 0, kTooMany, kTooMany - 1};
  select_students_call call = Fresh_Call();
  EXPECT_EQ(select_students_largest_ex(values, values + kTooMany, kTooMany, 0, -1, &call),
            SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(Report_Of(call), too_many);
  call = Fresh_Call();
  EXPECT_EQ(select_students_choose_ex(values, values + kTooMany, kTooMany, 0, -1, &chosen, &call),
            SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(Report_Of(call), too_many);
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

// Missing arrays and a call struct that is missing or smaller than the
// first version's are refused before anything is read; of a struct too
// small, only refused is written, and only where its size covers it.
TEST(C_Interface, Reports_Missing_Pointers_And_Too_Small_A_Call) {
  const std::int32_t times[] = {0, 100};
  const std::int32_t costs[] = {1, -1};  // refused, were the costs read
  std::size_t chosen[2] = {7, 7};
  struct Call_Case {
    const char* name;
    const std::int32_t* times;
    const std::int32_t* costs;
    std::size_t* chosen;  // for choose
    std::size_t size;
    Report largest;
    Report choose;
  };
  constexpr Report kUntouched{-77, -77, 77, 77, 77};
  constexpr Report kPointer{SELECT_STUDENTS_REFUSED_POINTER, 0, 0, 0, 0};
  constexpr Report kSize{SELECT_STUDENTS_REFUSED_SIZE, -77, 77, 77, 77};
  constexpr Report kCostAt1{SELECT_STUDENTS_REFUSED_COST, -1, 1, 0, 0};
  const std::size_t whole = sizeof(select_students_call);
  const std::size_t first = offsetof(select_students_call, most) + sizeof(std::size_t);
  const std::size_t with_refused = offsetof(select_students_call, refused) + sizeof(int);
  const std::vector<Call_Case> cases = {
      {"no times", nullptr, costs, chosen, whole, kPointer, kPointer},
      {"no costs", times, nullptr, chosen, whole, kPointer, kPointer},
      {"no room for the selection", times, costs, nullptr, whole, kCostAt1, kPointer},
      {"size 0", times, costs, chosen, 0, kUntouched, kUntouched},
      {"size of the size alone", times, costs, chosen, sizeof(std::size_t), kUntouched, kUntouched},
      {"size up to refused", nullptr, costs, chosen, with_refused, kSize, kSize},
      {"one byte short", times, costs, chosen, first - 1, kSize, kSize},
  };
  for (const Call_Case& c : cases) {
    select_students_call call = Fresh_Call();
    call.size = c.size;
    EXPECT_EQ(select_students_largest_ex(c.times, c.costs, 2, 0, 5, &call),
              SELECT_STUDENTS_BAD_ARGUMENT)
        << c.name;
    EXPECT_EQ(Report_Of(call), c.largest) << c.name;
    EXPECT_EQ(call.size, c.size) << c.name;
    call = Fresh_Call();
    call.size = c.size;
    EXPECT_EQ(select_students_choose_ex(c.times, c.costs, 2, 0, 5, c.chosen, &call),
              SELECT_STUDENTS_BAD_ARGUMENT)
        << c.name;
    EXPECT_EQ(Report_Of(call), c.choose) << c.name;
    EXPECT_EQ(chosen[0], 7u) << c.name;
  }
  EXPECT_EQ(select_students_largest_ex(times, costs, 2, 0, 5, nullptr),
            SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(select_students_choose_ex(times, costs, 2, 0, 5, chosen, nullptr),
            SELECT_STUDENTS_BAD_ARGUMENT);
  // No students need no arrays.
  select_students_call call = Fresh_Call();
  EXPECT_EQ(select_students_choose_ex(nullptr, nullptr, 0, 0, 5, nullptr, &call), 0);
  EXPECT_EQ(Report_Of(call), (Report{}));
}

// A later version's larger struct is taken, and nothing past this version's
// fields is written.
TEST(C_Interface, Takes_A_Larger_Call_And_Writes_Only_Its_Own_Fields) {
  struct Grown {
    select_students_call call;
    unsigned char later[32];
  };
  const std::int32_t times[] = {0, 100, 200};
  const std::int32_t costs[] = {1, 1, -4};
  Grown grown{};
  grown.call = Fresh_Call();
  grown.call.size = sizeof grown;
  std::fill(std::begin(grown.later), std::end(grown.later), 0xA5);
  EXPECT_EQ(select_students_largest_ex(times, costs, 2, 0, 5, &grown.call), 2);
  EXPECT_EQ(Report_Of(grown.call), (Report{}));
  EXPECT_EQ(select_students_largest_ex(times, costs, 3, 0, 5, &grown.call),
            SELECT_STUDENTS_BAD_ARGUMENT);
  EXPECT_EQ(Report_Of(grown.call), (Report{SELECT_STUDENTS_REFUSED_COST, -4, 2, 0, 0}));
  EXPECT_EQ(grown.call.size, sizeof grown);
  for (const unsigned char byte : grown.later) EXPECT_EQ(byte, 0xA5);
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
    select_students_call call = Fresh_Call();
    ASSERT_EQ(
        select_students_largest_ex(times.data(), costs.data(), n, limits.gap, limits.budget, &call),
        static_cast<std::int64_t>(best.size()))
        << "round " << round;
    ASSERT_EQ(Report_Of(call), Report{}) << "round " << round;
    std::fill(chosen.begin(), chosen.end(), kUntouched);
    call = Fresh_Call();
    ASSERT_EQ(select_students_choose_ex(times.data(), costs.data(), n, limits.gap, limits.budget,
                                        chosen.data(), &call),
              static_cast<std::int64_t>(best.size()))
        << "round " << round;
    ASSERT_EQ(Report_Of(call), Report{}) << "round " << round;
    ASSERT_EQ(chosen, expected) << "round " << round;
  }
}

// Cases long enough that the calls that ask for jobs start threads, of the
// shapes whose passes run differently when cut into pieces.
struct Long_Shape {
  const char* name;
  std::size_t n;
  std::int32_t highest_time;
  std::int32_t highest_cost;
  Limits limits;
};

const std::vector<Long_Shape>& Long_Shapes() {
  static const std::vector<Long_Shape> shapes = {
      {"distinct times", 700000, kMax, 1000000, {5, 1000000000}},
      {"a day's minutes, merged as taken in", 600000, 1439, 1000, {0, 20000}},
      {"a negative gap", 600000, 5000, 100, {-3, 5000000}},
      {"a gap that no neighbour exceeds", 600000, 60000000, 1000, {5000, 2000000000}},
      {"a budget that leaves most out", 800000, 100000000, 1000000, {2, 3000}},
      {"too short for threads", 20000, 100000, 100, {1, 30000}},
  };
  return shapes;
}

struct Arrays {
  std::vector<std::int32_t> times;
  std::vector<std::int32_t> costs;
};

Arrays Arrays_Of(const Students& students) {
  Arrays arrays;
  for (const Student& s : students) {
    arrays.times.push_back(s.time);
    arrays.costs.push_back(s.cost);
  }
  return arrays;
}

select_students_call Call_With_Jobs(unsigned jobs) {
  select_students_call call{};
  call.size = sizeof call;
  call.jobs = jobs;
  return call;
}

// Every job count gives the answer and the selection of one thread, through
// the C++ overloads and the C call struct alike; 0 is the default.
TEST(Library, Gives_The_Same_Answers_And_Selections_At_Every_Job_Count) {
  std::mt19937 random(33);
  for (const Long_Shape& shape : Long_Shapes()) {
    const Students students = Random_Students(random, shape.n, -shape.highest_time / 2,
                                              shape.highest_time / 2, shape.highest_cost);
    const Arrays arrays = Arrays_Of(students);
    const Limits limits = shape.limits;
    const std::int64_t answer = Largest_Selection(students, limits);
    const std::vector<std::size_t> best = Best_Selection(students, limits);
    ASSERT_EQ(static_cast<std::int64_t>(best.size()), answer) << shape.name;
    ASSERT_GT(answer, 1) << shape.name;
    for (const unsigned jobs : {1u, 2u, 3u, 4u, 7u, 0u}) {
      EXPECT_EQ(Largest_Selection(students, limits, Options{jobs}), answer)
          << shape.name << " at " << jobs << " jobs";
      EXPECT_EQ(Best_Selection(students, limits, Options{jobs}), best)
          << shape.name << " at " << jobs << " jobs";
      select_students_call call = Call_With_Jobs(jobs);
      EXPECT_EQ(select_students_largest_ex(arrays.times.data(), arrays.costs.data(), shape.n,
                                           limits.gap, limits.budget, &call),
                answer)
          << shape.name << " at " << jobs << " jobs";
      std::vector<std::size_t> chosen(shape.n, 0);
      call = Call_With_Jobs(jobs);
      EXPECT_EQ(select_students_choose_ex(arrays.times.data(), arrays.costs.data(), shape.n,
                                          limits.gap, limits.budget, chosen.data(), &call),
                answer)
          << shape.name << " at " << jobs << " jobs";
      chosen.resize(best.size());
      EXPECT_EQ(chosen, best) << shape.name << " at " << jobs << " jobs";
    }
  }
}

// A refused argument is refused as at one job, before any thread starts.
TEST(Library, Refuses_Arguments_At_Every_Job_Count) {
  Students students(600000, Student{0, 1});
  students[599999].cost = -2;
  const Arrays arrays = Arrays_Of(students);
  for (const unsigned jobs : {1u, 4u, 0u}) {
    EXPECT_THROW(Largest_Selection(students, {0, 10}, Options{jobs}), std::invalid_argument);
    EXPECT_THROW(Best_Selection(students, {0, 10}, Options{jobs}), std::invalid_argument);
    select_students_call call = Call_With_Jobs(jobs);
    EXPECT_EQ(select_students_largest_ex(arrays.times.data(), arrays.costs.data(), students.size(),
                                         0, 10, &call),
              SELECT_STUDENTS_BAD_ARGUMENT);
    EXPECT_EQ(call.refused, SELECT_STUDENTS_REFUSED_COST);
    EXPECT_EQ(call.index, 599999u);
  }
}

// The sanitizers' runtimes map their shadow memory, which no limit on the
// address space leaves room for, and may start threads of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SELECT_STUDENTS_SANITIZED_HERE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SELECT_STUDENTS_SANITIZED_HERE 1
#endif
#endif
#if defined(__linux__) && !defined(SELECT_STUDENTS_SANITIZED_HERE)
#define SELECT_STUDENTS_COUNTS_THREADS 1
#endif

#if defined(SELECT_STUDENTS_COUNTS_THREADS)
// The threads of this process now, from /proc.
int Threads_Now() {
  DIR* const tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// The most threads this process had while the call ran, as a thread that
// watches /proc all along sees them, itself left out.
template <class Call>
int Most_Threads_During(const Call& call) {
  std::atomic<bool> done{false};
  std::atomic<int> most{0};
  std::thread watcher([&] {
    while (!done.load()) most.store(std::max(most.load(), Threads_Now() - 1));
  });
  call();
  done.store(true);
  watcher.join();
  return most.load();
}

// Runs the call on two of the CPUs this thread may use, where it may use
// two or more; false if it may not.
template <class Call>
bool On_Two_Cpus(const Call& call) {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) return false;
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  if (sched_setaffinity(0, sizeof two, &two) != 0) return false;
  call();
  sched_setaffinity(0, sizeof all, &all);
  return true;
}

// A call starts threads only when it asks for more than one job, and only
// for a case of 524,288 students or more, and none is left once it
// returns. A call struct of the first version's size is read as one job,
// whatever lies past its size. The default takes the CPUs this thread may
// use, where it may use only some of the machine's.
TEST(Library, Starts_Threads_Only_When_Asked_And_Joins_Them) {
  constexpr std::size_t kThreadsFrom = 524288;
  std::mt19937 random(7);
  const Students long_case = Random_Students(random, 2000000, 0, kMax - 1, 1000);
  const std::span<const Student> shortest(long_case.data(), kThreadsFrom);
  const std::span<const Student> too_short(long_case.data(), kThreadsFrom - 1);
  const Arrays arrays = Arrays_Of(long_case);
  const Limits limits{5, 1000000000};
  const int before = Threads_Now();
  ASSERT_GT(before, 0);
  const std::size_t first_size = offsetof(select_students_call, most) + sizeof(std::size_t);
  struct Thread_Case {
    const char* name;
    std::function<void()> call;
    int started;  // threads beside the caller's
  };
  bool two_cpus = true;
  const std::vector<Thread_Case> cases = {
      {"the plain call", [&] { Largest_Selection(long_case, limits); }, 0},
      {"one job", [&] { Best_Selection(long_case, limits, Options{1}); }, 0},
      {"four jobs on a case too short", [&] { Best_Selection(too_short, limits, Options{4}); }, 0},
      {"the old C call",
       [&] {
         select_students_largest(arrays.times.data(), arrays.costs.data(), long_case.size(),
                                 limits.gap, limits.budget);
       },
       0},
      {"a first-version call struct with jobs past its size",
       [&] {
         select_students_call call = Call_With_Jobs(4);
         call.size = first_size;
         select_students_largest_ex(arrays.times.data(), arrays.costs.data(), long_case.size(),
                                    limits.gap, limits.budget, &call);
       },
       0},
      {"four jobs", [&] { Largest_Selection(long_case, limits, Options{4}); }, 3},
      {"four jobs on the shortest case that takes them",
       [&] { Largest_Selection(shortest, limits, Options{4}); }, 3},
      {"four jobs through C",
       [&] {
         select_students_call call = Call_With_Jobs(4);
         select_students_largest_ex(arrays.times.data(), arrays.costs.data(), long_case.size(),
                                    limits.gap, limits.budget, &call);
       },
       3},
      {"the default on two CPUs",
       [&] {
         two_cpus = On_Two_Cpus([&] {
           select_students_call call = Call_With_Jobs(0);
           select_students_largest_ex(arrays.times.data(), arrays.costs.data(), long_case.size(),
                                      limits.gap, limits.budget, &call);
         });
       },
       1},
  };
  for (const Thread_Case& c : cases) {
    // The watcher may miss threads that live for a moment, never see ones
    // that do not exist: a call that should start them gets a few tries.
    int most = 0;
    for (int attempt = 0; attempt < (c.started > 0 ? 20 : 3); ++attempt) {
      most = std::max(most, Most_Threads_During(c.call));
      if (most > before) break;
    }
    if (!two_cpus) continue;
    EXPECT_EQ(most, before + c.started) << c.name;
    EXPECT_EQ(Threads_Now(), before) << c.name << ": a thread outlived the call";
  }
}

// The address space this process has mapped, from /proc.
std::uint64_t Mapped_Now() {
  std::FILE* const statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Under a limit on the address space a call takes fewer threads, as the
// program does, rather than fail where each thread's stack and the heap it
// keeps would not fit, and counts what the caller has mapped already: in a
// child that holds 1 GiB of address space and may map 320 MiB more, calls
// at 64 jobs and at the default on a case that takes about 100 MiB, and a
// selection after them.
TEST(Library, Takes_Fewer_Threads_Under_An_Address_Space_Limit) {
  std::mt19937 random(11);
  const Students students = Random_Students(random, 3000000, 0, kMax - 1, 1000);
  const Arrays arrays = Arrays_Of(students);
  const Limits limits{5, 1000000000};
  const std::int64_t answer = Largest_Selection(students, limits);
  const std::size_t chosen = Best_Selection(students, limits).size();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr std::size_t kHeld = std::size_t{1} << 30;
    if (mmap(nullptr, kHeld, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) {
      _exit(10);
    }
    const std::uint64_t limit = Mapped_Now() + (std::uint64_t{320} << 20);
    const rlimit set{limit, limit};
    if (setrlimit(RLIMIT_AS, &set) != 0) _exit(11);
    try {
      if (Largest_Selection(students, limits, Options{64}) != answer) _exit(12);
      select_students_call call = Call_With_Jobs(64);
      if (select_students_largest_ex(arrays.times.data(), arrays.costs.data(), students.size(),
                                     limits.gap, limits.budget, &call) != answer) {
        _exit(13);
      }
      if (Best_Selection(students, limits, Options{0}).size() != chosen) _exit(14);
      if (Best_Selection(students, limits, Options{1}).size() != chosen) _exit(15);
    } catch (const std::bad_alloc&) {
      _exit(16);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
