// Output and input that fail after every possible number of bytes: each run
// must end with one error line and status 2, keeping what it wrote before
// in order, on any number of threads and either way of reading.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "program_harness.hpp"

using namespace select_students;
using namespace select_students::harness;

namespace {

// Two cases, a warning and no final 0, so that reading runs to the end.
constexpr std::string_view kInput = "3 10 5 0900 2 0905 1 0920 3\n1 30 100 0975 50\n";
constexpr std::string_view kOutput = "Case 1: 2\nIllegal time975\nCase 2: 1\n";

// Blocks of a few bytes, which cut every token, and the usual one.
const std::vector<Run_Setup> kSmallInputSetups = Product({{1, 3}, {4, kReadBlock}, kBothReadings});

TEST(Failure_Injection, Every_Failed_Write_Ends_With_Status_2) {
  for (std::size_t limit = 0; limit <= kOutput.size(); ++limit) {
    const Outcome wanted = limit == kOutput.size()
                               ? Outcome{std::string(kOutput), "", Exit_Status::Success, {}}
                               : Outcome{std::string(kOutput.substr(0, limit)),
                                         "select-students: write error: Input/output error\n",
                                         Exit_Status::System_Failure,
                                         {}};
    std::vector<Run_Setup> table = kSmallInputSetups;
    for (Run_Setup& setup : table) {
      setup.output_room = limit;
      setup.output_error = EIO;
    }
    EXPECT_EQ(Faults_Against({Input(std::string(kInput))}, table, wanted), "");
  }
}

// Many cases, their output cut at its start, inside it and just short of
// its end, on threads that write several chunks' lines at once.
TEST(Failure_Injection, A_Failed_Write_Keeps_The_Bytes_Before_It_On_Any_Thread) {
  const std::string many = Random_Cases(3, 300, 12);
  for (const bool chosen : {false, true}) {
    Run_Setup whole;
    whole.chosen = chosen;
    const std::string out = Run_Once(many, whole).out;
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, out.size() / 3, out.size() - 1}) {
      Run_Setup from;
      from.output_room = limit;
      const std::vector<Run_Setup> table =
          Product({{1, 4, 8}, {4096}, kBothReadings, {chosen}}, from);
      const Outcome wanted{out.substr(0, limit),
                           "select-students: write error: No space left on device\n",
                           Exit_Status::System_Failure,
                           {}};
      EXPECT_EQ(Faults_Against({Input(many)}, table, wanted), "") << "limit " << limit;
    }
  }
}

TEST(Failure_Injection, Every_Failed_Read_Ends_With_Status_2) {
  for (std::size_t limit = 0; limit <= kInput.size(); ++limit) {
    Input input(std::string(kInput.substr(0, limit)));
    input.read_fails = true;
    EXPECT_EQ(Faults({input}, kSmallInputSetups,
                     [](const Run_Setup&, const Outcome& got) -> std::string {
                       if (got.status != Exit_Status::System_Failure ||
                           got.err != "select-students: read error: Input/output error\n") {
                         return "error '" + got.err + "'";
                       }
                       if (kOutput.substr(0, got.out.size()) != got.out) return "output " + got.out;
                       return "";
                     }),
              "")
        << "limit " << limit;
  }
}

// A read that fails after whole cases: their answers stay written.
TEST(Failure_Injection, A_Failed_Read_Keeps_The_Answers_Before_It) {
  Input input("1 0 5 0900 1 1 0");
  input.read_fails = true;
  const Outcome wanted{"Case 1: 1\n",
                       "select-students: read error: Input/output error\n",
                       Exit_Status::System_Failure,
                       {}};
  EXPECT_EQ(Faults_Against({input}, kSmallInputSetups, wanted), "");
}

}  // namespace
