// The searches that name a best selection, checked as a user would check
// them: the students named must be a valid selection, as large as the plain
// searches' answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "on_threads.hpp"
#include "order/order.hpp"
#include "reference/least_costs.hpp"
#include "reference/memo_search.hpp"
#include "reference/random_students.hpp"
#include "reference/selection_check.hpp"
#include "solve/solve.hpp"
#include "student.hpp"

using namespace select_students;
using namespace select_students::detail;
using reference::Best_Count;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

using reference::Choice;
using reference::Chosen_Indexes;

struct Named_Choice {
  const char* name;
  Choice choose;
};

// The count table only takes short lists.
std::vector<Named_Choice> Choices(std::size_t n) {
  std::vector<Named_Choice> choices = {{"Choose", Choose},
                                       {"reward search", Choose_By_Reward_Search}};
  if (n <= kCountTableLimit) choices.push_back({"count table", Choose_By_Count_Table});
  return choices;
}

Student_List Ordered(Student_List students) {
  Sort_By_Time(students);
  return students;
}

// The first fault of any search's selection, named, or "".
std::string Fault_Of_Any_Choice(const Student_List& as_read, std::int32_t budget, std::int32_t gap,
                                std::int64_t answer) {
  for (const Named_Choice& c : Choices(as_read.size())) {
    const std::string fault = reference::Selection_Fault(
        as_read, gap, budget, answer, Chosen_Indexes(c.choose, as_read, budget, gap));
    if (!fault.empty()) return std::string(c.name) + ": " + fault;
  }
  return "";
}

struct Choice_Case {
  Student_List as_read;
  std::int32_t gap;
  std::int32_t budget;
  std::int64_t answer;
};

TEST(Choose, Names_A_Best_Selection_In_The_Cases_That_Matter) {
  std::vector<Choice_Case> cases = {
      {{}, 0, 10, 0},
      {{{1, 11}, {2, 12}}, 0, 10, 0},  // nothing affordable
      {{{0, 1}, {10, 0}, {20, 0}}, 5, 0, 2},
      {{{30, 1}, {10, 1}, {20, 1}}, 9, 10, 3},      // named in time order, not input order
      {{{900, 5}, {800, 1}, {900, 2}}, -1, 10, 3},  // equal times in input order
      {{{100, 3}, {100, 1}, {100, 1}, {200, 1}}, 0, 10, 2},
      {{{0, 5}, {1, 1}, {2, 1}}, 0, 5, 2},
      // The reward search ends at a reward of 3 with counts 2 to 4 all
      // best there, and 3 students cost 5 only with one that costs 3,
      // which adds nothing at that reward.
      {{{0, 1}, {100, 1}, {200, 3}, {300, 3}}, 10, 5, 3},
      {{{0, kMax}, {5, 1}, {6, kMax - 1}}, 0, kMax, 2},
      // 4 * 10^9 apart: the difference does not fit in 32 bits.
      {{{-2000000000, 0}, {2000000000, 0}}, kMax, 0, 2},
      {{{60, 1}, {120, 1}}, kMax, 10, 1},
  };
  Student_List twelve;
  for (std::int32_t i = 0; i < 12; ++i) twelve.push_back({10 * (11 - i), 100});
  cases.push_back({twelve, 0, 1000, 10});
  for (const Choice_Case& c : cases) {
    EXPECT_EQ(Fault_Of_Any_Choice(c.as_read, c.budget, c.gap, c.answer), "")
        << "case with answer " << c.answer << ", gap " << c.gap;
  }
}

// Every ordered list of up to six students over a small set of times and
// costs, every gap from negative to wide, every budget up to the point where
// all fit, against trying every subset.
TEST(Choose, Names_A_Best_Selection_In_All_Small_Cases) {
  constexpr std::int32_t kLargestBudget = 8;
  reference::For_Each_Small_Ordered_List(6, {0, 1, 3}, [&](const Student_List& students) {
    for (std::int32_t gap = -1; gap <= 3; ++gap) {
      const std::vector<std::int64_t> least = reference::Least_Costs_Of_Subsets(students, gap);
      for (std::int32_t budget = 0; budget <= kLargestBudget; ++budget) {
        ASSERT_EQ(Fault_Of_Any_Choice(students, budget, gap, Best_Count(least, budget)), "")
            << "n " << students.size() << " gap " << gap << " budget " << budget;
      }
    }
  });
}

using reference::Random_Students;

// Long enough for the reward search, with many equal times, in no order.
TEST(Choose, Names_A_Best_Selection_In_Random_Cases) {
  std::mt19937 random(2025);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 300)(random);
    const auto time_range = std::uniform_int_distribution<std::int32_t>(1, 2000)(random);
    const auto cost_range = std::uniform_int_distribution<std::int32_t>(0, 300)(random);
    const auto gap = std::uniform_int_distribution<std::int32_t>(-2, 40)(random);
    const auto budget = std::uniform_int_distribution<std::int32_t>(0, 1000)(random);
    const Student_List as_read = Random_Students(random, n, 0, time_range, cost_range);
    reference::Memo_Table memo = reference::Make_Memo_Table(n, budget);
    const std::int64_t answer = reference::Solve(Ordered(as_read), memo, 0, budget, gap);
    EXPECT_EQ(Fault_Of_Any_Choice(as_read, budget, gap, answer), "") << "round " << round;
  }
}

// Budgets and costs up to 2^31 - 1; times and gaps either small or so wide
// that differences overflow 32 bits.
TEST(Choose, Names_A_Best_Selection_With_Wide_Values) {
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    const bool small = round % 2 == 0;
    const bool wide_times = round % 3 == 0;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, small ? 12 : 200)(random);
    const auto cost_range = std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    const auto gap = wide_times ? std::uniform_int_distribution<std::int32_t>(0, kMax)(random)
                                : std::uniform_int_distribution<std::int32_t>(-10, 300)(random);
    const auto budget = std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    const std::int32_t spread = wide_times ? 1200000000 : 3000;
    const Student_List as_read =
        Random_Students(random, n, wide_times ? -spread : 0, spread, cost_range);
    const Student_List ordered = Ordered(as_read);
    const std::int64_t answer = Best_Count(small ? reference::Least_Costs_Of_Subsets(ordered, gap)
                                                 : reference::Least_Costs_By_Table(ordered, gap),
                                           budget);
    EXPECT_EQ(Fault_Of_Any_Choice(as_read, budget, gap, answer), "") << "round " << round;
  }
}

// Choose with pieces of at least kSmallest students, run in turn or on
// four threads.
template <std::size_t kSmallest, bool kOnThreads>
void Choose_In_Pieces(Indexed_Student_List& students, std::int32_t budget, std::int32_t gap) {
  detail::Choose(students, budget, gap, kOnThreads ? On_Four_Threads() : Parallel_For(), kSmallest);
}

const std::vector<Named_Choice> kChoicesInPieces = {
    {"pieces of 1 in turn", Choose_In_Pieces<1, false>},
    {"pieces of 1 on threads", Choose_In_Pieces<1, true>},
    {"pieces of 7 on threads", Choose_In_Pieces<7, true>},
    {"pieces of 64 in turn", Choose_In_Pieces<64, false>},
};

struct Cut_Regime {
  const char* name;
  std::int32_t time_range;
  std::int32_t lowest_gap;
  std::int32_t highest_gap;
};

// Random lists that the gap cuts often, rarely, never (the gap is then the
// widest distance between neighbours, lowest_gap), always (negative gaps),
// and at every change of time; and with choices that look a few hundred
// students ahead, across many pieces.
TEST(Choose, Names_The_Same_Selection_In_Pieces_On_Any_Threads) {
  const std::vector<Cut_Regime> regimes = {
      {"cut often", 100000, 0, 20},    {"cut rarely", 12000, 30, 50},
      {"never cut", 6000, kMax, kMax}, {"long reach", 1000, 100, 300},
      {"negative gap", 3000, -5, -1},  {"equal times", 60, 0, 0},
  };
  std::mt19937 random(8192);
  for (const Cut_Regime& regime : regimes) {
    for (int round = 0; round < 8; ++round) {
      const bool wide = round % 2 == 1;
      const std::size_t n =
          std::uniform_int_distribution<std::size_t>(64, wide ? 300 : 1000)(random);
      const std::int32_t budget =
          std::uniform_int_distribution<std::int32_t>(0, wide ? kMax : 1000)(random);
      const Student_List as_read =
          Random_Students(random, n, 0, regime.time_range, wide ? kMax : 300);
      const Student_List ordered = Ordered(as_read);
      std::int32_t gap = std::uniform_int_distribution<std::int32_t>(regime.lowest_gap,
                                                                     regime.highest_gap)(random);
      if (gap == kMax) {
        gap = 0;
        for (std::size_t i = 1; i < n; ++i) {
          gap = std::max(gap, ordered[i].time - ordered[i - 1].time);
        }
      }
      std::int64_t answer = 0;
      if (wide) {
        answer = Best_Count(reference::Least_Costs_By_Table(ordered, gap), budget);
      } else {
        reference::Memo_Table memo = reference::Make_Memo_Table(n, budget);
        answer = reference::Solve(ordered, memo, 0, budget, gap);
      }
      const std::vector<std::uint32_t> plain = Chosen_Indexes(Choose, as_read, budget, gap);
      ASSERT_EQ(reference::Selection_Fault(as_read, gap, budget, answer, plain), "")
          << regime.name << ", round " << round;
      for (const Named_Choice& c : kChoicesInPieces) {
        EXPECT_EQ(Chosen_Indexes(c.choose, as_read, budget, gap), plain)
            << c.name << ", " << regime.name << ", round " << round;
      }
    }
  }
}

TEST(Choose, Names_A_Best_Selection_In_Long_Lists) {
  Student_List as_read;
  for (std::int32_t i = 0; i < 300000; ++i) as_read.push_back({i, 1});
  for (const Choice_Case& c : std::vector<Choice_Case>{
           {{}, 0, 1000, 1000}, {{}, 1, 1000000000, 150000}, {{}, -1, 1000000000, 300000}}) {
    EXPECT_EQ(reference::Selection_Fault(as_read, c.gap, c.budget, c.answer,
                                         Chosen_Indexes(Choose, as_read, c.budget, c.gap)),
              "")
        << "gap " << c.gap;
  }
}

// Long enough for the parallel overload to cut, which a gap of 0 or -1
// does everywhere and a gap of 1 nowhere.
TEST(Choose, Names_The_Same_Selection_In_Long_Lists_On_Threads) {
  Student_List as_read;
  for (std::int32_t i = 0; i < 300000; ++i) as_read.push_back({i, (i * 7) % 5});
  const Choice on_threads = [](Indexed_Student_List& students, std::int32_t budget,
                               std::int32_t gap) {
    Choose(students, budget, gap, On_Four_Threads());
  };
  for (const std::int32_t gap : {0, 1, -1}) {
    for (const std::int32_t budget : {1000, 1000000000}) {
      const std::vector<std::uint32_t> plain = Chosen_Indexes(Choose, as_read, budget, gap);
      EXPECT_EQ(Chosen_Indexes(on_threads, as_read, budget, gap), plain) << "gap " << gap;
    }
  }
}

}  // namespace
