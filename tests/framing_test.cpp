// What the framer makes of chunks: the items a batch holds show whether it
// hopped over whole cases and a long case's pairs, or went value by value,
// which costs the thread that frames every chunk, in order. And the walks
// over a case's pairs that the framer, the answer step and a long case's
// parts share: what they warn of, in which order, and where they stop.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cases/cases.hpp"
#include "free_case.hpp"

using namespace select_students;

namespace {

// The items of every batch, in order: "cases N" for N whole cases framed
// at once, "case" for one framed value by value, "part N" for N pairs of a
// long case in the chunk, "pair" for one framed on its own, "warn N",
// "whole" for a long case made whole, and the fault that ends the run.
std::string Frames(const std::string& input, std::size_t block) {
  Chunk_Reader reader({{"",
                        [&input] {
                          return Opened_File{Read_From_Memory(input), 0, nullptr};
                        }}},
                      block);
  Framer<Student> framer;
  Chunk chunk;
  Basic_Batch<Student> batch;
  std::string shown;
  const auto add = [&shown](const std::string& item) {
    shown += (shown.empty() ? "" : " ") + item;
  };
  while (!framer.Done()) {
    reader.Next(chunk);
    Tokenize_Chunk(chunk);
    framer.Frame(chunk, batch);
    for (const Batch_Item<Student>& item : batch.items) {
      if (const auto* cases = std::get_if<Small_Cases_Item>(&item)) {
        std::size_t count = 0;
        const std::int32_t* values = cases->in_chunk ? chunk.tokens.data() : batch.values.data();
        for (std::size_t at = cases->begin; at < cases->end; at += 3 + 2 * values[at]) ++count;
        add(cases->in_chunk ? "cases " + std::to_string(count) : "case");
      } else if (const auto* part = std::get_if<Long_Part_Item<Student>>(&item)) {
        add(part->in_chunk ? "part " + std::to_string((part->end - part->begin) / 2) : "pair");
      } else if (const auto* warnings = std::get_if<Warnings_Item>(&item)) {
        add("warn " + std::to_string(warnings->end - warnings->begin));
      } else {
        add("whole");
      }
    }
    if (batch.error) add("fault " + std::to_string(static_cast<int>(batch.error->fault)));
  }
  return shown;
}

// In one chunk: whole cases at once, however cheap, and a long case's
// pairs as one part up to its first negative cost, whatever their times.
TEST(Framer, Hops_Over_Whole_Cases_And_A_Long_Cases_Pairs) {
  const std::string negative_cost = std::to_string(static_cast<int>(Input_Fault::Negative_Cost));
  const std::string negative_budget =
      std::to_string(static_cast<int>(Input_Fault::Negative_Budget));
  struct Frames_Case {
    std::string input;
    std::string frames;
  };
  const std::int32_t n = kLongCaseFrom + 1000;
  const std::vector<Frames_Case> cases = {
      {"1 0 0 0900 0 2 5 0 -0100 0 0200 0 0", "cases 2"},
      {"1 0 0 0900 0 1 0 -1 0900 1 0", "cases 1 fault " + negative_budget},
      {"2 0 0 0900 0 0901 0\n", "cases 1"},  // to the chunk's very end
      {Free_Case(kLongCaseFrom) + "0", "cases 1"},
      {Free_Case(kLongCaseFrom + 1), "part " + std::to_string(kLongCaseFrom + 1) + " whole"},
      {Free_Case(n), "part " + std::to_string(n) + " whole"},
      {Free_Case(n, 4003), "part 4003 fault " + negative_cost},
      {Free_Case(n, n - 1), "part " + std::to_string(n - 1) + " fault " + negative_cost},
      {Free_Case(n) + "1 0 0 0900 0 0", "part " + std::to_string(n) + " whole cases 1"},
  };
  for (const Frames_Case& c : cases) {
    EXPECT_EQ(Frames(c.input, kReadBlock), c.frames) << c.input.substr(0, 40);
  }
}

// A small case cut by a chunk's end warns of its times read so far, the
// last even without its cost, where the case fails and where the input may
// wait, as if each had been written as it was read; the answer step warns
// of none of them again.
TEST(Framer, Warns_Of_A_Cut_Cases_Times_Before_It_Fails_Or_Waits) {
  const std::string ends_inside = std::to_string(static_cast<int>(Input_Fault::Ends_Inside_Case));
  const std::string negative_cost = std::to_string(static_cast<int>(Input_Fault::Negative_Cost));
  struct Cut_Case {
    std::string input;
    std::size_t block;
    std::string frames;
  };
  const std::vector<Cut_Case> cases = {
      {"1 0 5 0975", kReadBlock, "warn 1 fault " + ends_inside},
      {"2 0 5 0975 1 0960", kReadBlock, "warn 1 warn 1 fault " + ends_inside},
      {"2 0 5 0900 1 0960", kReadBlock, "warn 1 fault " + ends_inside},
      {"2 0 5 0960 1 0900", kReadBlock, "warn 1 fault " + ends_inside},
      {"3 0 5 0975 1 0960 -1", kReadBlock, "warn 2 fault " + negative_cost},
      {"3 0 5 0975 1 0900 -1", kReadBlock, "warn 1 fault " + negative_cost},
  };
  for (const Cut_Case& c : cases) {
    EXPECT_EQ(Frames(c.input, c.block), c.frames) << c.input << " in blocks of " << c.block;
  }
}

// A walk as a line of what it did: "w975" for a warning of time 975,
// "t2" for pair 2 taken, and "=N" for what it returned.
template <Costs kCosts>
std::string Walked(const std::vector<std::int32_t>& pairs, std::size_t warned) {
  std::string shown;
  const auto add = [&shown](const std::string& event) {
    shown += (shown.empty() ? "" : " ") + event;
  };
  const std::size_t taken = Walk_Pairs<kCosts>(
      pairs.data(), pairs.size() / 2, warned,
      [&](std::int32_t hhmm) { add("w" + std::to_string(hhmm)); },
      [&](std::size_t k, std::int32_t hhmm, std::int32_t cost) {
        // Each pair is handed over whole.
        EXPECT_EQ(hhmm, pairs[2 * k]);
        EXPECT_EQ(cost, pairs[2 * k + 1]);
        add("t" + std::to_string(k));
      });
  add("=" + std::to_string(taken));
  return shown;
}

// A time is warned about before its cost is read, once: not for the pairs
// before warned, which an earlier walk read. A negative cost ends the walk
// before it is taken, where costs are still to be checked.
TEST(Case_Layout, Walks_Pairs_Warning_In_Order_Up_To_A_Refused_Cost) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Walk_Case {
    std::vector<std::int32_t> pairs;
    std::size_t warned;
    std::string to_check;  // the walk that checks costs
    std::string checked;   // the walk that takes them as checked
  };
  const std::vector<Walk_Case> cases = {
      {{}, 0, "=0", "=0"},
      {{900, 1, 960, 0, 1059, 3}, 0, "t0 w960 t1 t2 =3", "t0 w960 t1 t2 =3"},
      {{975, 1, 960, 0, 2359, 3, 60, 1},
       0,
       "w975 t0 w960 t1 t2 w60 t3 =4",
       "w975 t0 w960 t1 t2 w60 t3 =4"},
      // The minute part of a negative time is negative: none is warned about.
      {{-75, 1, -160, 2, -99, 0, 160, 0}, 0, "t0 t1 t2 w160 t3 =4", "t0 t1 t2 w160 t3 =4"},
      {{975, 1, 960, 0, 2359, 3, 60, 1}, 2, "t0 t1 t2 w60 t3 =4", "t0 t1 t2 w60 t3 =4"},
      {{975, 1, 960, 0}, 5, "t0 t1 =2", "t0 t1 =2"},
      {{975, -1, 960, 0}, 0, "w975 =0", "w975 t0 w960 t1 =2"},
      {{900, 1, 975, -4, 960, 2}, 0, "t0 w975 =1", "t0 w975 t1 w960 t2 =3"},
      {{900, 1, 975, kMin}, 0, "t0 w975 =1", "t0 w975 t1 =2"},
      {{900, 0, 975, -4}, 2, "t0 =1", "t0 t1 =2"},
      {{900, 0, 901, 0, 975, 5, 902, -1}, 0, "t0 t1 w975 t2 =3", "t0 t1 w975 t2 t3 =4"},
  };
  for (const Walk_Case& c : cases) {
    EXPECT_EQ(Walked<Costs::To_Check>(c.pairs, c.warned), c.to_check) << c.to_check;
    EXPECT_EQ(Walked<Costs::Checked>(c.pairs, c.warned), c.checked) << c.checked;
  }
}

// Whether it gathers the illegal times or branches on each, the walk of a
// long case's pairs warns of the same times in the same order as one that
// warns of each in turn, and takes every pair once, in order.
TEST(Case_Layout, Walks_Checked_Pairs_As_In_Turn_However_Common_Illegal_Times_Are) {
  // Pairs of legal times but at the given places: where the opening pairs
  // (64) end, and where a gathered batch (256) fills.
  const auto illegal_at = [](std::size_t count, const std::vector<std::size_t>& places) {
    std::vector<std::int32_t> pairs;
    for (std::size_t k = 0; k < count; ++k) {
      pairs.push_back(900);
      pairs.push_back(1);
    }
    for (const std::size_t k : places) pairs[2 * k] = 975 + static_cast<std::int32_t>(k % 20);
    return pairs;
  };
  std::vector<std::size_t> many_after_opening = {0, 1, 2, 3};
  for (std::size_t k = 64; k < 64 + 300; ++k) many_after_opening.push_back(k);
  std::vector<std::vector<std::int32_t>> walks = {
      illegal_at(65, {64}),
      illegal_at(66, {63, 64, 65}),
      illegal_at(70, {0, 1, 2, 64, 69}),
      illegal_at(70, {0, 1, 2, 3, 64, 69}),
      illegal_at(400, many_after_opening),
  };
  // And random ones around the same sizes, with illegal times from none to
  // all.
  std::mt19937 random(31);
  for (const std::size_t count : {0, 1, 3, 63, 64, 65, 200, 320, 321, 600, 3000}) {
    for (const int percent_illegal : {0, 3, 6, 7, 25, 60, 100}) {
      std::vector<std::int32_t> pairs;
      for (std::size_t k = 0; k < count; ++k) {
        const bool illegal = static_cast<int>(random() % 100) < percent_illegal;
        const auto hours = static_cast<std::int32_t>(random() % 48) - 24;
        const auto minutes =
            static_cast<std::int32_t>(illegal ? 60 + random() % 40 : random() % 60);
        pairs.push_back(hours * 100 + (hours < 0 ? -minutes : minutes));
        pairs.push_back(static_cast<std::int32_t>(random() % 50));
      }
      walks.push_back(std::move(pairs));
    }
  }
  for (const std::vector<std::int32_t>& pairs : walks) {
    const std::size_t count = pairs.size() / 2;
    for (const bool warns : {true, false}) {
      std::vector<std::int32_t> expected_warnings;
      for (std::size_t k = 0; warns && k < count; ++k) {
        if (pairs[2 * k] % 100 > 59) expected_warnings.push_back(pairs[2 * k]);
      }
      std::vector<std::int32_t> warnings;
      std::vector<std::int32_t> taken;
      Walk_Checked_Pairs(
          pairs.data(), count, warns, [&](std::int32_t hhmm) { warnings.push_back(hhmm); },
          [&](std::size_t k, std::int32_t hhmm, std::int32_t cost) {
            EXPECT_EQ(k, taken.size() / 2);
            taken.push_back(hhmm);
            taken.push_back(cost);
          });
      const std::string name = std::to_string(count) + " pairs, " +
                               std::to_string(expected_warnings.size()) + " illegal" +
                               (warns ? "" : ", no warnings");
      EXPECT_EQ(warnings, expected_warnings) << name;
      EXPECT_EQ(taken, pairs) << name;
    }
  }
}

// The scan for a negative cost reads costs alone, in blocks of eight and
// then one by one, and stops at the count it is given.
TEST(Case_Layout, Finds_The_Pairs_Before_The_First_Negative_Cost) {
  struct Scan_Case {
    std::size_t pairs;     // in the array, every cost 0 and every time -1
    std::size_t negative;  // the pair whose cost is -1, or pairs for none
    std::size_t count;     // pairs scanned
    std::size_t before;
  };
  const std::vector<Scan_Case> cases = {
      {0, 0, 0, 0},     {1, 1, 1, 1},     {1, 0, 1, 0},     {7, 7, 7, 7},     {8, 8, 8, 8},
      {9, 9, 9, 9},     {20, 20, 20, 20}, {20, 0, 20, 0},   {20, 7, 20, 7},   {20, 8, 20, 8},
      {20, 9, 20, 9},   {20, 15, 20, 15}, {20, 16, 20, 16}, {20, 19, 20, 19}, {20, 19, 19, 19},
      {20, 12, 10, 10}, {40, 33, 40, 33}, {40, 31, 40, 31},
  };
  for (const Scan_Case& c : cases) {
    std::vector<std::int32_t> pairs;
    for (std::size_t k = 0; k < c.pairs; ++k) {
      pairs.push_back(-1);
      pairs.push_back(k == c.negative ? -1 : 0);
    }
    EXPECT_EQ(Pairs_Before_Negative_Cost(pairs.data(), c.count), c.before)
        << c.pairs << " pairs, negative " << c.negative << ", " << c.count << " scanned";
  }
}

// The times of a case cut inside a pair: the last time has no cost yet.
TEST(Case_Layout, Warns_Of_The_Times_Read_So_Far) {
  const std::vector<std::int32_t> read = {975, 1, 900, 2, 960, 3, 1099};
  struct Times_Case {
    std::size_t from;
    std::size_t to;
    std::string warned;
  };
  const std::vector<Times_Case> cases = {
      {0, 4, "0:975 2:960 3:1099"},
      {1, 4, "2:960 3:1099"},
      {3, 4, "3:1099"},
      {0, 3, "0:975 2:960"},
      {4, 4, ""},
      {1, 2, ""},
  };
  for (const Times_Case& c : cases) {
    std::string warned;
    Warn_Times(read.data(), c.from, c.to, [&](std::size_t k, std::int32_t hhmm) {
      warned += (warned.empty() ? "" : " ") + std::to_string(k) + ":" + std::to_string(hhmm);
    });
    EXPECT_EQ(warned, c.warned) << c.from << " to " << c.to;
  }
}

}  // namespace
