// What the framer makes of chunks: the items a batch holds show whether it
// hopped over whole cases and a long case's pairs, or went value by value,
// which costs the thread that frames every chunk, in order.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
