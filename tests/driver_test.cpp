// The whole program in-process, where a test controls every read and write.
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "cases/cases.hpp"
#include "reference/memo_search.hpp"

using namespace select_students;
using namespace select_students::detail;

namespace {

// Hands out one chunk per read and records what had been written by then.
struct Chunked_Input {
  std::vector<std::string> chunks;
  const std::string* written;
  std::vector<std::string> written_before_read;
  std::size_t next = 0;
};

Read_Function Read_Chunks(Chunked_Input& input) {
  return [&input](std::span<char> buffer) -> Read_Result {
    input.written_before_read.push_back(*input.written);
    if (input.next == input.chunks.size()) return {0, 0};
    const std::string& chunk = input.chunks[input.next++];
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return {chunk.size(), 0};
  };
}

TEST(Run, Writes_Every_Answer_Before_It_Waits_For_More_Input) {
  std::string out;
  std::string err;
  Chunked_Input input{{"1 0 5 0900 1\n", "2 0 5 0975 1 0800 1\n", "0\n"}, &out, {}};
  EXPECT_EQ(Run_Program(Read_Chunks(input), Write_To_String(out), Write_To_String(err)),
            Exit_Status::Success);
  const std::vector<std::string> expected = {"", "Case 1: 1\n",
                                             "Case 1: 1\nIllegal time975\nCase 2: 2\n"};
  EXPECT_EQ(input.written_before_read, expected);
  EXPECT_EQ(err, "");
}

TEST(Run, Never_Reports_A_Failed_Write_As_Success) {
  std::string err;
  const Write_Function failing = [](std::string_view) { return ENOSPC; };
  EXPECT_EQ(Run_Program(Read_From_Memory("1 0 5 0900 1 0"), failing, Write_To_String(err)),
            Exit_Status::System_Failure);
  EXPECT_EQ(err, "select-students: write error: No space left on device\n");
}

TEST(Run, Keeps_Earlier_Answers_When_The_Input_Fails) {
  std::string out;
  std::string err;
  bool first = true;
  const Read_Function failing = [&first](std::span<char> buffer) -> Read_Result {
    if (!first) return {0, EIO};
    first = false;
    const std::string_view chunk = "1 0 5 0900 1 1 0";
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return {chunk.size(), 0};
  };
  EXPECT_EQ(Run_Program(failing, Write_To_String(out), Write_To_String(err)),
            Exit_Status::System_Failure);
  EXPECT_EQ(out, "Case 1: 1\n");
  EXPECT_EQ(err, "select-students: read error: Input/output error\n");
}

// Long cases take every path between reading and answering: merging equal
// times while reading, radix ordering, thinning and the reward search. The
// reference sees every student as read; the merging cases keep their
// budgets small so that its table stays small.
TEST(Run_Program, Answers_Long_Cases_Like_The_Reference) {
  std::mt19937 random(11);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  std::string input;
  std::string expected;
  for (std::int32_t number = 1; number <= 12; ++number) {
    const bool merging = number <= 2;
    const std::int32_t n = merging ? kMergeFrom + draw(0, 5000) : draw(200, 3000);
    const std::int32_t gap = merging ? draw(0, 40) : draw(-2, 40);
    const std::int32_t budget = merging ? draw(0, 60) : draw(0, 1000);
    const std::int32_t hours = draw(0, 30);
    input += std::to_string(n) + " " + std::to_string(gap) + " " + std::to_string(budget) + "\n";
    Student_List students;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t hhmm = draw(0, hours) * 100 + draw(0, 59);
      const std::int32_t cost = draw(0, draw(0, 1) == 0 ? 30 : 1500);
      input += std::to_string(hhmm) + " " + std::to_string(cost) + "\n";
      students.push_back({Minutes_Of(hhmm), cost});
    }
    std::stable_sort(students.begin(), students.end(),
                     [](const Student& a, const Student& b) { return a.time < b.time; });
    reference::Memo_Table memo = reference::Make_Memo_Table(students.size(), budget);
    expected += "Case " + std::to_string(number) + ": " +
                std::to_string(reference::Solve(students, memo, 0, budget, gap)) + "\n";
  }
  input += "0\n";
  std::string out;
  std::string err;
  EXPECT_EQ(Run_Program(Read_From_Memory(input), Write_To_String(out), Write_To_String(err)),
            Exit_Status::Success);
  EXPECT_EQ(out, expected);
}

}  // namespace
