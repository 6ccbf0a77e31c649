#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "on_threads.hpp"
#include "order/order.hpp"
#include "reference/least_costs.hpp"
#include "reference/memo_search.hpp"
#include "reference/random_students.hpp"
#include "solve/pieces.hpp"
#include "solve/solve.hpp"
#include "student.hpp"

using namespace select_students;
using namespace select_students::detail;
using reference::Best_Count;
using reference::Least_Costs_By_Table;
using reference::Least_Costs_Of_Subsets;

namespace {

using Search = std::function<std::int64_t(const Student_List&, std::int32_t, std::int32_t)>;

struct Named_Search {
  std::string name;
  Search search;
};

// Runs a search that may thin out its list on a copy.
template <std::int64_t (*kSearch)(Student_List&, std::int32_t, std::int32_t)>
std::int64_t On_Copy(const Student_List& students, std::int32_t budget, std::int32_t gap) {
  Student_List copy = students;
  return kSearch(copy, budget, gap);
}

// The program's searches. The count table only takes short lists.
std::vector<Named_Search> Searches(std::size_t n) {
  std::vector<Named_Search> searches = {{"Solve", On_Copy<Solve>},
                                        {"reward search", On_Copy<Solve_By_Reward_Search>}};
  if (n <= kCountTableLimit) {
    searches.push_back(
        {"count table", [](const Student_List& students, std::int32_t budget, std::int32_t gap) {
           return Solve_By_Count_Table(students, budget, gap);
         }});
  }
  return searches;
}

Student_List Ordered(Student_List students) {
  Sort_By_Time(students);
  return students;
}

struct Search_Case {
  Student_List students;  // in input order
  std::int32_t gap;
  std::int32_t budget;
  std::int64_t answer;
};

TEST(Search, Answers_The_Cases_That_Matter) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  std::vector<Search_Case> cases = {
      {{}, 0, 10, 0},
      {{{0, 0}, {10, 0}, {20, 1}}, 5, 0, 2},       // a budget of 0 takes only free students
      {{{100, 1}, {100, 1}, {101, 1}}, 0, 10, 2},  // equal times exclude each other
      {{{1, 11}, {2, 12}}, 0, 10, 0},              // nothing affordable
      {{{10, 1}, {20, 1}, {30, 1}}, 9, 10, 3},     // the threshold is exact
      {{{10, 1}, {20, 1}, {30, 1}}, 10, 10, 2},
      {{{7, 4}}, 0, 4, 1},                  // a cost equal to the budget fits
      {{{0, 5}, {1, 1}, {2, 1}}, 0, 5, 2},  // skipping an early student pays
      {{{540, 2}, {545, 1}, {560, 3}}, 10, 5, 2},
      {{{540, 0}, {540, 0}, {541, 0}}, -5, 10, 3},  // a negative gap: any distinct students
      {{{0, 0}, {0, 0}}, -1, 0, 2},
      {{{60, 1}, {120, 1}}, kMax, 10, 1},    // the widest gap
      {{{0, kMax}, {5, kMax}}, 0, kMax, 1},  // costs and budget at the limit
      {{{0, kMax}, {5, 1}, {6, kMax - 1}}, 0, kMax, 2},
  };
  Student_List twelve;
  for (std::int32_t i = 0; i < 12; ++i) twelve.push_back({10 * i, 100});
  cases.push_back({twelve, 0, 1000, 10});
  for (const Search_Case& c : cases) {
    const Student_List ordered = Ordered(c.students);
    for (const Named_Search& s : Searches(ordered.size())) {
      EXPECT_EQ(s.search(ordered, c.budget, c.gap), c.answer)
          << s.name << ", case with answer " << c.answer;
    }
    if (c.budget <= 1000) {
      reference::Memo_Table memo = reference::Make_Memo_Table(ordered.size());
      EXPECT_EQ(reference::Solve(ordered, memo, 0, c.budget, c.gap), c.answer);
    }
  }
}

// Every ordered list of up to six students over a small set of times and
// costs, every gap from negative to wide, every budget up to the point where
// all fit: the searches against trying every subset.
TEST(Search, Agrees_With_Every_Subset_On_All_Small_Cases) {
  constexpr std::int32_t kLargestBudget = 8;
  reference::For_Each_Small_Ordered_List(6, {0, 1, 3}, [&](const Student_List& students) {
    for (std::int32_t gap = -1; gap <= 3; ++gap) {
      const std::vector<std::int64_t> least = Least_Costs_Of_Subsets(students, gap);
      reference::Memo_Table memo = reference::Make_Memo_Table(students.size(), kLargestBudget);
      for (std::int32_t budget = 0; budget <= kLargestBudget; ++budget) {
        const std::int64_t expected = Best_Count(least, budget);
        ASSERT_EQ(reference::Solve(students, memo, 0, budget, gap), expected);
        ASSERT_EQ(Solve_By_Count_Table(students, budget, gap), expected);
        ASSERT_EQ(On_Copy<Solve_By_Reward_Search>(students, budget, gap), expected)
            << "n " << students.size() << " gap " << gap << " budget " << budget;
      }
    }
  });
}

Student_List Random_Students(std::mt19937& random, std::size_t n, std::int32_t time_range,
                             std::int32_t cost_range) {
  return Ordered(reference::Random_Students(random, n, 0, time_range, cost_range));
}

TEST(Search, Agrees_With_The_Memo_Table_On_Random_Cases) {
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 300)(random);
    const auto time_range = std::uniform_int_distribution<std::int32_t>(1, 2000)(random);
    const auto cost_range = std::uniform_int_distribution<std::int32_t>(0, 300)(random);
    const auto gap = std::uniform_int_distribution<std::int32_t>(0, 40)(random);
    const auto budget = std::uniform_int_distribution<std::int32_t>(0, 1000)(random);
    const Student_List students = Random_Students(random, n, time_range, cost_range);
    reference::Memo_Table memo = reference::Make_Memo_Table(n, budget);
    const std::int32_t expected = reference::Solve(students, memo, 0, budget, gap);
    Student_List reduced = students;
    Drop_Needless_Students(reduced, gap, budget);
    EXPECT_EQ(On_Copy<Solve_By_Reward_Search>(reduced, budget, gap), expected) << "round " << round;
    for (const Named_Search& s : Searches(n)) {
      EXPECT_EQ(s.search(students, budget, gap), expected) << s.name << ", round " << round;
    }
  }
}

// Budgets far above the memo table's reach, costs up to 2^31 - 1 and any gap.
TEST(Search, Agrees_With_Plain_Tables_On_Wide_Values) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    const bool small = round % 2 == 0;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, small ? 12 : 200)(random);
    const auto cost_range = std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    const auto gap = std::uniform_int_distribution<std::int32_t>(-10, 300)(random);
    const auto budget = std::uniform_int_distribution<std::int32_t>(0, kMax)(random);
    const Student_List students = Random_Students(random, n, 3000, cost_range);
    const std::int64_t expected = Best_Count(
        small ? Least_Costs_Of_Subsets(students, gap) : Least_Costs_By_Table(students, gap),
        budget);
    for (const Named_Search& s : Searches(n)) {
      EXPECT_EQ(s.search(students, budget, gap), expected) << s.name << ", round " << round;
    }
  }
}

// Short lists fill the count table plainly or, where the processor has
// them, in vector registers that find a row from the next one where its
// student may be followed by the next and from memory otherwise: every
// short length, gaps that bind often or never, costs and budgets up to the
// limit, where an entry plus a cost nears 2^32.
TEST(Search, The_Count_Table_Answers_Alike_On_Every_Target) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The longest lists, spaced: all free, where every entry counts; all at
  // the widest cost, where sums of entries pass 2^32 if left to grow.
  const auto spaced = [](std::size_t n, std::int32_t cost) {
    Student_List students;
    for (std::size_t i = 0; i < n; ++i) students.push_back({static_cast<std::int32_t>(i), cost});
    return students;
  };
  const std::size_t longest = kShortCountTable - 1;
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::vector<Search_Case> cases = {
      {spaced(longest, 0), 0, 0, static_cast<std::int64_t>(longest)},
      {spaced(longest, kMax), 0, kMax, 1},
      {spaced(longest, kMax / 2), 0, kMax, 2},
      // Thresholds past either end of the times' range.
      {{{kMax - 1, 1}, {kMax, 1}, {kMax, 1}}, 0, 10, 2},
      {{{kMin, 1}, {kMin, 1}, {kMin + 1, 1}}, -5, 10, 3},
      {{{kMin, 1}, {0, 1}, {kMax, 1}}, kMax, 10, 2},
      {{{0, 1}, {kMax, 1}}, kMax, 10, 1},
  };
  std::mt19937 random(5);
  for (const Vector_Target target : Usable_Vector_Targets()) {
    for (const Search_Case& c : cases) {
      EXPECT_EQ(Solve_By_Count_Table(c.students, c.budget, c.gap, target), c.answer)
          << Vector_Target_Name(target) << ", case with answer " << c.answer;
    }
    for (std::size_t n = 0; n < kShortCountTable; ++n) {
      for (int round = 0; round < 200; ++round) {
        const bool wide = round % 2 == 1;
        const auto gap = std::uniform_int_distribution<std::int32_t>(-3, 40)(random);
        const std::int32_t cost_range = wide ? kMax : 300;
        const auto budget =
            std::uniform_int_distribution<std::int32_t>(0, wide ? kMax : 1000)(random);
        const auto time_range = std::uniform_int_distribution<std::int32_t>(1, 1500)(random);
        const Student_List students = Random_Students(random, n, time_range, cost_range);
        const std::int64_t expected = Best_Count(Least_Costs_By_Table(students, gap), budget);
        ASSERT_EQ(Solve_By_Count_Table(students, budget, gap, target), expected)
            << Vector_Target_Name(target) << " n " << n << " gap " << gap << " budget " << budget;
      }
    }
  }
}

// A list in input order is answered as its ordered list is: a short one
// along the order that registers find, with its records unmoved, where the
// processor has AVX2. Every short length and a few past it; times that tie
// often or never, at the extremes, where thresholds pass either end, and
// within a day; gaps that bind often or never; costs and budgets up to the
// limit. Against ordering the list and filling the plain table.
TEST(Search, Answers_Lists_In_Any_Order_As_Their_Ordered_Lists) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Times {
    std::int32_t low;
    std::int32_t high;
  };
  const std::vector<Times> ranges = {
      {0, 3}, {0, 1439}, {kMin, kMax}, {kMax - 5, kMax}, {kMin, kMin + 5}};
  std::mt19937 random(17);
  for (std::size_t n = 0; n <= kShortCountTable + 2; ++n) {
    // Every student chosen, latest first in the input: the longest answers
    // fill every lane of the table.
    Student_List backwards;
    for (std::size_t i = n; i-- > 0;) backwards.push_back({static_cast<std::int32_t>(10 * i), 1});
    EXPECT_EQ(Order_And_Solve(backwards, 1000, 9, Parallel_For()), static_cast<std::int64_t>(n));
    for (int round = 0; round < 400; ++round) {
      const Times times = ranges[static_cast<std::size_t>(round) % ranges.size()];
      const bool wide = round % 2 == 1;
      const auto gap = std::uniform_int_distribution<std::int32_t>(-3, wide ? kMax : 40)(random);
      const auto budget =
          std::uniform_int_distribution<std::int32_t>(0, wide ? kMax : 1000)(random);
      const Student_List input =
          reference::Random_Students(random, n, times.low, times.high, wide ? kMax : 300);
      const std::int64_t expected =
          Solve_By_Count_Table(Ordered(input), budget, gap, Vector_Target::Scalar);
      Student_List list = input;
      ASSERT_EQ(Order_And_Solve(list, budget, gap, Parallel_For()), expected)
          << "n " << n << " round " << round << " gap " << gap << " budget " << budget;
    }
  }
}

// Nothing here recurses, so long lists need no deep stack.
TEST(Search, Answers_Long_Lists) {
  Student_List students;
  for (std::int32_t i = 0; i < 300000; ++i) students.push_back({i, 1});
  EXPECT_EQ(On_Copy<Solve>(students, 1000, 0), 1000);
  EXPECT_EQ(On_Copy<Solve>(students, 1000000000, 1), 150000);
  EXPECT_EQ(On_Copy<Solve>(students, 1000000000, -1), 300000);
}

// Long enough for the parallel overloads to cut: every neighbour is 1
// apart, so a gap of 0 or -1 cuts everywhere and a gap of 1 nowhere.
TEST(Search, Answers_Long_Lists_On_Threads) {
  Student_List students;
  for (std::int32_t i = 0; i < 300000; ++i) students.push_back({i, i % 3});
  for (const std::int32_t gap : {0, 1, -1}) {
    for (const std::int32_t budget : {1000, 1000000000}) {
      Student_List in_turn = students;
      Student_List on_threads = students;
      const std::int64_t expected = On_Copy<Solve>(students, budget, gap);
      EXPECT_EQ(Solve(in_turn, budget, gap, Parallel_For()), expected) << "gap " << gap;
      EXPECT_EQ(Solve(on_threads, budget, gap, On_Four_Threads()), expected) << "gap " << gap;
    }
  }
}

// A long list in input order may be answered among its cheap students
// alone, where a pass shows that they must hold the answer: costs spread
// widely, where the first try shows it; gaps wide enough that spacing, not
// the budget, bounds the answer, where a later try must, or none can;
// times that repeat; and a negative gap. Equal costs, where no student is
// cheaper than the others, most students cheap and a small budget leave
// the whole list to order. Against ordering it and Solve, in turn and on
// threads.
TEST(Search, Answers_Long_Lists_In_Input_Order_As_Ordered_Ones) {
  // Whether the cheap students must answer, may, or must not, for the
  // lists that this seed draws.
  enum Cheap_First { kAnswers, kMay, kDeclines };
  struct Long_Case {
    const char* name;
    std::int32_t time_range;
    std::int32_t cost_range;
    std::int32_t gap;
    std::int32_t budget;
    Cheap_First cheap_first;
  };
  const std::vector<Long_Case> cases = {
      {"wide costs", 1000000000, 1000000, 5, 10000000, kAnswers},
      // Wider gaps, where spacing bounds the answer more and more: one try,
      // two, and none that shows it before too many students are cheap.
      {"gap 500000", 1000000000, 1000000, 500000, 10000000, kAnswers},
      {"gap 1000000", 1000000000, 1000000, 1000000, 10000000, kAnswers},
      {"gap 1300000", 1000000000, 1000000, 1300000, 10000000, kMay},
      {"gap 1600000", 1000000000, 1000000, 1600000, 10000000, kMay},
      {"gap 1600000, budget 2e7", 1000000000, 1000000, 1600000, 20000000, kMay},
      {"gap 2000000, budget 2e7", 1000000000, 1000000, 2000000, 20000000, kMay},
      {"gap 2000000", 1000000000, 1000000, 2000000, 10000000, kMay},
      {"times repeat", 20000, 1000000, 0, 10000000, kAnswers},
      {"equal costs", 1000000, 0, 3, 1000, kDeclines},
      {"most are cheap", 1000000000, 1000000, 5, 1000000000, kDeclines},
      {"small budget", 1000000, 1000, 2, 10, kDeclines},
      {"negative gap", 1000000, 1000000, -2, 10000000, kAnswers},
  };
  std::mt19937 random(41);
  for (const Long_Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(1 << 16, 1 << 17)(random);
      const Student_List input =
          reference::Random_Students(random, n, 0, c.time_range, c.cost_range);
      const std::int64_t expected = On_Copy<Solve>(Ordered(input), c.budget, c.gap);
      for (const bool threads : {false, true}) {
        const Parallel_For parallel = threads ? On_Four_Threads() : Parallel_For();
        const std::string what = c.name + std::string(threads ? " on threads" : "");
        Student_List list = input;
        EXPECT_EQ(Order_And_Solve(list, c.budget, c.gap, parallel), expected) << what;
        const std::size_t smallest_piece =
            threads ? kSmallestPiece : std::numeric_limits<std::size_t>::max();
        const std::optional<std::int64_t> cheap =
            Solve_Cheap_First(input, c.budget, c.gap, parallel, smallest_piece);
        if (cheap) {
          EXPECT_EQ(*cheap, expected) << what;
        }
        if (c.cheap_first != kMay) {
          EXPECT_EQ(cheap.has_value(), c.cheap_first == kAnswers) << what;
        }
      }
    }
  }
}

// How often neighbours in a random list lie more than the gap apart.
struct Cut_Regime {
  const char* name;
  std::int32_t time_range;
  std::int32_t lowest_gap;
  std::int32_t highest_gap;
  // never: the gap becomes the widest distance between neighbours.
  enum Cuts { kOften, kRarely, kNever } cuts;
};

const std::vector<Cut_Regime> kCutRegimes = {
    {"cut often", 100000, 0, 20, Cut_Regime::kOften},
    {"cut rarely", 12000, 30, 50, Cut_Regime::kRarely},
    {"never cut", 6000, 0, 0, Cut_Regime::kNever},
    // Choices look a few hundred students ahead, across many pieces.
    {"long reach", 1000, 100, 300, Cut_Regime::kRarely},
    {"negative gap", 3000, -5, -1, Cut_Regime::kOften},
    // About 16 students to a time, and a cut wherever the time changes.
    {"equal times", 60, 0, 0, Cut_Regime::kOften},
};

Student_List Random_List(std::mt19937& random, const Cut_Regime& regime, std::size_t n,
                         std::int32_t cost_range, std::int32_t& gap) {
  Student_List students = Random_Students(random, n, regime.time_range, cost_range);
  gap = std::uniform_int_distribution<std::int32_t>(regime.lowest_gap, regime.highest_gap)(random);
  if (regime.cuts == Cut_Regime::kNever) {
    gap = 0;
    for (std::size_t i = 1; i < n; ++i) {
      gap = std::max(gap, students[i].time - students[i - 1].time);
    }
  }
  return students;
}

bool Same_Pieces(const std::vector<Piece>& a, const std::vector<Piece>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Piece& x, const Piece& y) {
    return x.begin == y.begin && x.size == y.size;
  });
}

// The pieces cover the list in order, and each seam b parts no equal times
// that exclude each other and lies at most kLongestReach before the first
// student who may follow b - 1.
void Expect_Seams(const Student_List& students, std::int32_t gap, const std::vector<Piece>& pieces,
                  const std::string& name) {
  ASSERT_FALSE(pieces.empty()) << name;
  EXPECT_LE(pieces.size(), kMostPieces) << name;
  std::size_t begin = 0;
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.begin, begin) << name;
    if (begin > 0) {
      EXPECT_TRUE(gap < 0 || students[begin].time != students[begin - 1].time)
          << name << ", seam at " << begin;
      EXPECT_LE(Find_Next_Student(students, begin - 1, gap), begin + kLongestReach)
          << name << ", seam at " << begin;
    }
    begin += piece.size;
  }
  EXPECT_EQ(begin, students.size()) << name;
}

TEST(Search, Cuts_Only_At_Seams) {
  std::mt19937 random(31);
  for (const Cut_Regime& regime : kCutRegimes) {
    for (const std::size_t smallest : {std::size_t{1}, std::size_t{16}, std::size_t{5000}}) {
      std::int32_t gap = 0;
      const Student_List students = Random_List(random, regime, 1000, 100, gap);
      const std::vector<Piece> pieces = Cut_Into_Pieces(students, gap, smallest, Parallel_For());
      EXPECT_TRUE(Same_Pieces(pieces, Cut_Into_Pieces(students, gap, smallest, On_Four_Threads())))
          << regime.name;
      Expect_Seams(students, gap, pieces, regime.name);
      if (smallest == 5000) {
        EXPECT_EQ(pieces.size(), 1U) << regime.name;
      } else {
        EXPECT_GT(pieces.size(), 10U) << regime.name << ", pieces of " << smallest;
      }
    }
  }
  // Each student's followers start 1,501 students on, so the only seams lie
  // within kLongestReach of the end.
  Student_List far_reaching;
  for (std::int32_t i = 0; i < 3000; ++i) far_reaching.push_back({i, 1});
  const std::vector<Piece> pieces = Cut_Into_Pieces(far_reaching, 1500, 16, Parallel_For());
  Expect_Seams(far_reaching, 1500, pieces, "far reaching");
  EXPECT_EQ(pieces[1].begin, far_reaching.size() - kLongestReach);
}

// The search cut into many pieces, in turn and on threads, against the
// plain search and the references, with narrow and wide values.
TEST(Search, Gives_The_Same_Answers_In_Pieces_On_Any_Threads) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<std::pair<const char*, Parallel_For>> runners = {
      {"in turn", Parallel_For()}, {"on threads", On_Four_Threads()}};
  std::mt19937 random(4096);
  for (const Cut_Regime& regime : kCutRegimes) {
    for (int round = 0; round < 8; ++round) {
      const bool wide = round % 2 == 1;
      const std::size_t n =
          std::uniform_int_distribution<std::size_t>(64, wide ? 300 : 1000)(random);
      const std::int32_t cost_range = wide ? kMax : 300;
      const std::int32_t budget =
          std::uniform_int_distribution<std::int32_t>(0, wide ? kMax : 1000)(random);
      std::int32_t gap = 0;
      const Student_List students = Random_List(random, regime, n, cost_range, gap);
      std::int64_t expected = 0;
      if (wide) {
        expected = Best_Count(Least_Costs_By_Table(students, gap), budget);
      } else {
        reference::Memo_Table memo = reference::Make_Memo_Table(n, budget);
        expected = reference::Solve(students, memo, 0, budget, gap);
      }
      EXPECT_EQ(On_Copy<Solve>(students, budget, gap), expected)
          << regime.name << ", round " << round;
      for (const std::size_t smallest : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        for (const auto& [runner, parallel] : runners) {
          Student_List copy = students;
          EXPECT_EQ(detail::Solve(copy, budget, gap, parallel, smallest), expected)
              << regime.name << ", round " << round << ", pieces of " << smallest << ", " << runner;
        }
      }
    }
  }
}

}  // namespace
