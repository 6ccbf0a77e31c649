// The whole program in-process, where a test controls every read and write.
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cases/cases.hpp"
#include "free_case.hpp"
#include "reference/memo_search.hpp"
#include "reference/selection_check.hpp"
#include "report/report.hpp"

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

// Standard input that holds the bytes, which must outlive the run: read as
// a stream, or as a regular file is, at offsets, on any thread.
std::vector<Source> Input_Of(std::string_view bytes, bool at_offsets = false) {
  if (at_offsets) return {{"", [bytes] { return Open_Memory_As_File(bytes); }}};
  return {{"", [bytes] { return Opened_File{Read_From_Memory(bytes), 0, nullptr}; }}};
}

struct Run_Outcome {
  Exit_Status status;
  std::string out;
  std::string err;
};

// A run on jobs threads that reads in chunks of block bytes.
Run_Outcome Run_In_Chunks(const std::vector<Source>& sources, unsigned jobs, std::size_t block) {
  Run_Options options;
  options.jobs = jobs;
  options.read_block = block;
  Run_Outcome outcome{};
  outcome.status =
      Run_Program(sources, Write_To_String(outcome.out), Write_To_String(outcome.err), options);
  return outcome;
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

// The end of the input lies on the line of its last byte, in the input
// that holds it, whatever empty inputs follow.
TEST(Run, Places_The_End_Of_The_Input_On_Its_Last_Byte) {
  struct End_Case {
    std::vector<std::string_view> inputs;  // named a1, a2, ...
    std::string err;
  };
  const std::vector<End_Case> cases = {
      {{"1 0 5\n", ""}, "select-students: a1:1: the input ends inside case 1\n"},
      {{"1 0 5\n", "\xEF\xBB\xBF"}, "select-students: a1:1: the input ends inside case 1\n"},
      {{"1 0 5", "\n\n", ""}, "select-students: a2:2: the input ends inside case 1\n"},
      {{"1 0 5 0900 1\n2 0\n", "", "9"}, "select-students: a3:1: the input ends inside case 2\n"},
  };
  for (const End_Case& c : cases) {
    std::vector<Source> sources;
    for (const std::string_view input : c.inputs) {
      sources.push_back({"a" + std::to_string(sources.size() + 1), [input] {
                           return Opened_File{Read_From_Memory(input), 0, nullptr};
                         }});
    }
    for (const unsigned jobs : {1u, 3u}) {
      std::string out;
      std::string err;
      Run_Options options;
      options.jobs = jobs;
      options.read_block = 2;
      EXPECT_EQ(Run_Program(sources, Write_To_String(out), Write_To_String(err), options),
                Exit_Status::Refused_Input);
      EXPECT_EQ(err, c.err) << "jobs " << jobs;
    }
  }
}

// Lines are counted again only where a fault needs one: deep in a chunk,
// past thousands of cases on lines of varying length, each fault names its
// own line, however the input is cut and however many threads answer it.
TEST(Run, Names_The_Line_Of_A_Fault_Deep_In_A_Chunk) {
  std::string cases;
  std::int64_t newlines = 0;
  for (int i = 0; i < 3000; ++i) {
    cases += "2 0 5" + std::string(static_cast<std::size_t>(i % 3 + 1), '\n') + "0900 1 0905 1\n";
    newlines += i % 3 + 2;
  }
  const auto line = [newlines](std::int64_t down) {
    return "select-students: line " + std::to_string(newlines + down) + ": ";
  };
  struct Fault {
    std::string text;
    std::string err;
  };
  // In a long case the line of student bad is line(2 + bad).
  const std::int32_t n = kLongCaseFrom + 904;
  const std::vector<Fault> faults = {
      {"2 0 5\n0900 1\n\n0905 -4\n", line(4) + "cost -4 is negative\n"},
      {"2 0\n-5 0900 1 0905 1\n", line(2) + "budget -5 is negative\n"},
      {"2 0 5 0900 1\n\n0905 1x\n", line(3) + "'1x' is not an integer\n"},
      {Free_Case(n, 0), line(2) + "cost -3 is negative\n"},
      {Free_Case(n, 4003), line(2 + 4003) + "cost -3 is negative\n"},
      {Free_Case(n, n - 1), line(1 + n) + "cost -3 is negative\n"},
  };
  for (const Fault& fault : faults) {
    std::string input = cases;
    input += fault.text;
    input += cases;
    const std::vector<Source> sources = Input_Of(input);
    for (const std::size_t block : {std::size_t{4096}, kReadBlock}) {
      for (const unsigned jobs : {1u, 3u}) {
        const Run_Outcome outcome = Run_In_Chunks(sources, jobs, block);
        EXPECT_EQ(outcome.status, Exit_Status::Refused_Input);
        EXPECT_EQ(outcome.err, fault.err) << "block " << block << " jobs " << jobs;
      }
    }
  }
}

// The framer hops over whole cases and a long case's pairs where a chunk
// holds them, and goes value by value elsewhere: however the input is cut,
// both read the same. Budgets and costs of 0, times before midnight, and a
// count on either side of where cases are taken in part by part.
TEST(Run, Reads_Cases_Alike_However_The_Input_Is_Cut) {
  struct Cut_Case {
    std::string input;
    std::string out;
    std::string err;  // after "select-students: line "
  };
  // Cases of 2 to 6 students, each of whom may be chosen: some cut is sure
  // to fall after any number of a case's values.
  Cut_Case short_cases;
  for (std::int32_t number = 1; number <= 10; ++number) {
    const std::int32_t n = number % 5 + 2;
    short_cases.input += std::to_string(n) + " 0 9\n";
    for (std::int32_t i = 0; i < n; ++i) short_cases.input += "0" + std::to_string(i + 1) + "00 1 ";
    short_cases.out += "Case " + std::to_string(number) + ": " + std::to_string(n) + "\n";
  }
  const std::vector<Cut_Case> cases = {
      short_cases,
      {"1 0 0 0900 0 2 5 0 -0100 0 0200 0 0", "Case 1: 1\nCase 2: 2\n", ""},
      {"3 0 5 0900 1\n0901 -2 0902 1 0", "", "2: cost -2 is negative\n"},
      {"1 0 0 0900 0 1 0\n-1 0900 1 0", "Case 1: 1\n", "2: budget -1 is negative\n"},
      {Free_Case(kLongCaseFrom) + Free_Case(kLongCaseFrom + 1) + "0",
       "Case 1: 4096\nCase 2: 4097\n", ""},
      {Free_Case(kLongCaseFrom + 1, 4003), "", "4005: cost -3 is negative\n"},
  };
  for (const Cut_Case& c : cases) {
    const std::string err = c.err.empty() ? "" : "select-students: line " + c.err;
    const Exit_Status status = c.err.empty() ? Exit_Status::Success : Exit_Status::Refused_Input;
    for (const bool at_offsets : {false, true}) {
      const std::vector<Source> sources = Input_Of(c.input, at_offsets);
      for (const std::size_t block : {3, 5, 8, 13, 64, 4096, 65536}) {
        for (const unsigned jobs : {1u, 3u}) {
          const Run_Outcome outcome = Run_In_Chunks(sources, jobs, block);
          const std::string run = c.input.substr(0, 30) + "... block " + std::to_string(block) +
                                  " jobs " + std::to_string(jobs) +
                                  (at_offsets ? " at offsets" : "");
          EXPECT_EQ(outcome.out, c.out) << run;
          EXPECT_EQ(outcome.err, err) << run;
          EXPECT_EQ(outcome.status, status) << run;
        }
      }
    }
  }
}

struct Long_Case {
  Student_List as_read;  // times in minutes
  std::int32_t gap;
  std::int32_t budget;
  std::int64_t answer;
};

// Appends to input cases that take every path between reading and
// answering: merging equal times while reading, long cases taken in part
// by part without merging (from the shortest to the longest), radix
// ordering, thinning and the reward search. The reference sees every
// student as read; the long cases keep their budgets small so that its
// table stays small.
std::vector<Long_Case> Add_Long_Cases(std::string& input) {
  std::mt19937 random(11);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  std::vector<Long_Case> cases;
  for (std::int32_t number = 1; number <= 16; ++number) {
    const bool merging = number <= 2;
    const bool long_case = number > 12;
    // The shortest and the longest, and two between.
    const std::int32_t n = merging        ? kMergeFrom + draw(0, 5000)
                           : !long_case   ? draw(200, 3000)
                           : number == 13 ? kLongCaseFrom + 1
                           : number == 16 ? kMergeFrom - 1
                                          : draw(kLongCaseFrom + 2, kMergeFrom - 2);
    const std::int32_t gap = merging ? draw(0, 40) : draw(-2, 40);
    const std::int32_t budget = merging ? draw(0, 60) : long_case ? draw(0, 40) : draw(0, 1000);
    // Long cases spread their times wider, so that the reference's scan
    // for the next student stays short.
    const std::int32_t hours = long_case ? draw(200, 600) : draw(0, 30);
    input += std::to_string(n) + " " + std::to_string(gap) + " " + std::to_string(budget) + "\n";
    Student_List students;
    for (std::int32_t i = 0; i < n; ++i) {
      // Long cases have times before midnight too: a time of any sign is
      // taken.
      const std::int32_t sign = long_case && draw(0, 1) == 0 ? -1 : 1;
      const std::int32_t hhmm = sign * (draw(0, hours) * 100 + draw(0, 59));
      const std::int32_t cost = draw(0, draw(0, 1) == 0 ? 30 : 1500);
      input += std::to_string(hhmm) + " " + std::to_string(cost) + "\n";
      students.push_back({Minutes_Of(hhmm), cost});
    }
    Student_List ordered = students;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Student& a, const Student& b) { return a.time < b.time; });
    reference::Memo_Table memo = reference::Make_Memo_Table(n, budget);
    cases.push_back({students, gap, budget, reference::Solve(ordered, memo, 0, budget, gap)});
  }
  return cases;
}

// On threads, too, read as a stream and at offsets, with chunks small
// enough that a long case comes in many parts, merged on their own before
// they join its list.
TEST(Run_Program, Answers_Long_Cases_Like_The_Reference) {
  std::string input;
  std::string expected;
  const std::vector<Long_Case> cases = Add_Long_Cases(input);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    expected += "Case " + std::to_string(i + 1) + ": " + std::to_string(cases[i].answer) + "\n";
  }
  input += "0\n";
  std::string out;
  std::string err;
  EXPECT_EQ(Run_Program(Read_From_Memory(input), Write_To_String(out), Write_To_String(err)),
            Exit_Status::Success);
  EXPECT_EQ(out, expected);
  for (const bool at_offsets : {false, true}) {
    const std::vector<Source> sources = Input_Of(input, at_offsets);
    for (const unsigned jobs : {1u, 2u, 4u}) {
      for (const std::size_t block : {std::size_t{1000}, std::size_t{4096}, kReadBlock}) {
        const Run_Outcome outcome = Run_In_Chunks(sources, jobs, block);
        EXPECT_EQ(outcome.status, Exit_Status::Success);
        EXPECT_EQ(outcome.out, expected)
            << "jobs " << jobs << " block " << block << (at_offsets ? " at offsets" : "");
      }
    }
  }
}

// A long case is taken in part by part on any thread, and each part warns
// of its own times: every illegal time, in input order, before the answer,
// however the input is cut and however many threads take it in. Parts whose
// opening times are mostly legal warn as they go, others gather their
// illegal times: here two in five of every time, or one in a hundred until
// the last third of the case, where every other one is.
TEST(Run_Program, Warns_Of_Each_Illegal_Time_Of_A_Long_Case_In_Turn) {
  std::mt19937 random(5);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  const std::int32_t n = 3 * kLongCaseFrom;
  for (const bool mostly_legal : {false, true}) {
    std::string input = std::to_string(n) + " 2 100\n";
    std::string warnings;
    for (std::int32_t i = 0; i < n; ++i) {
      const bool rare = mostly_legal && i < 2 * kLongCaseFrom;
      const std::int32_t minutes =
          rare ? (draw(0, 99) == 0 ? 75 : draw(0, 59))
               : (mostly_legal ? draw(0, 1) * 40 + draw(20, 59) : draw(0, 99));
      const std::int32_t hhmm = draw(0, 23) * 100 + minutes;
      input += std::to_string(hhmm) + " " + std::to_string(draw(0, 9)) + "\n";
      if (hhmm % 100 > 59) warnings += "Illegal time" + std::to_string(hhmm) + "\n";
    }
    input += "0\n";
    const std::vector<Source> sources = Input_Of(input);
    for (const std::size_t block : {std::size_t{4096}, kReadBlock}) {
      for (const unsigned jobs : {1u, 2u, 4u}) {
        const Run_Outcome outcome = Run_In_Chunks(sources, jobs, block);
        const std::string& out = outcome.out;
        const std::string run = std::string(mostly_legal ? "mostly legal" : "two in five") +
                                " block " + std::to_string(block) + " jobs " + std::to_string(jobs);
        EXPECT_EQ(outcome.status, Exit_Status::Success) << run;
        ASSERT_GE(out.size(), warnings.size()) << run;
        EXPECT_TRUE(out.compare(0, warnings.size(), warnings) == 0) << run;
        EXPECT_EQ(out.substr(warnings.size(), 8), "Case 1: ") << run;
      }
    }
  }
}

// On one thread, or through the pipeline of several.
std::string Run_Choosing(const std::string& input, unsigned jobs = 1,
                         std::size_t block = kReadBlock) {
  const std::vector<Source> sources = Input_Of(input);
  Run_Options options;
  options.chosen = true;
  options.jobs = jobs;
  options.read_block = block;
  std::string out;
  std::string err;
  const Exit_Status status =
      Run_Program(sources, Write_To_String(out), Write_To_String(err), options);
  return status == Exit_Status::Success && err.empty() ? out : "failed: " + err;
}

struct Chosen_Case {
  std::string input;
  std::string out;
};

// Each of these has only one best selection.
// Numbers of every length around the shortcuts for four and eight digits,
// as case numbers, answers and positions.
TEST(Put_Answer, Writes_Numbers_Of_Every_Length) {
  constexpr std::int64_t kTen8 = 100000000;
  const std::vector<std::int64_t> numbers = {
      1,     9,         10,         99,
      100,   999,       1000,       9999,
      10000, 10001,     123456,     kTen8 - 1,
      kTen8, kTen8 + 1, 4294967295, std::numeric_limits<std::int64_t>::max()};
  for (const std::int64_t number : numbers) {
    std::string text;
    Output out{Write_To_String(text), {}, 0};
    Put_Answer(out, number, number - 1);
    const std::vector<Indexed_Student> chosen = {
        {0, 0, static_cast<std::uint32_t>(std::min<std::int64_t>(number, 4294967295) - 1)}};
    Put_Answer(out, number, chosen);
    ASSERT_TRUE(Flush(out));
    const std::string n = std::to_string(number);
    std::string expected = "Case " + n + ": " + std::to_string(number - 1) + "\n";
    expected += "Case " + n + ": 1\n";
    expected += "Chosen " + n + ": " + std::to_string(chosen[0].index + 1) + "\n";
    EXPECT_EQ(text, expected);
  }
}

// Every illegal time of four digits or fewer, each as many digits as it
// has, and longer ones.
TEST(Run_Program, Warns_Of_Every_Illegal_Time_With_Its_Digits) {
  std::vector<std::int32_t> times;
  for (std::int32_t hhmm = 0; hhmm <= 9999; ++hhmm) {
    if (Is_Illegal_Time(hhmm)) times.push_back(hhmm);
  }
  times.insert(times.end(), {10060, 99999, std::numeric_limits<std::int32_t>::max() - 48});
  std::string input = std::to_string(times.size()) + " 0 0\n";
  std::string warnings;
  for (const std::int32_t hhmm : times) {
    input += std::to_string(hhmm) + " 1\n";
    warnings += "Illegal time" + std::to_string(hhmm) + "\n";
  }
  input += "0\n";
  std::string out;
  std::string err;
  EXPECT_EQ(Run_Program(Read_From_Memory(input), Write_To_String(out), Write_To_String(err)),
            Exit_Status::Success);
  EXPECT_EQ(out, warnings + "Case 1: 0\n");
}

TEST(Run_Program, Names_The_Chosen_Students_After_Each_Answer) {
  std::vector<Chosen_Case> cases = {
      {"3 10 4 0900 2 0905 1 0920 3  1 30 100 0975 50  2 0 0 0900 1 0800 1  0",
       "Case 1: 2\nChosen 1: 2 3\nIllegal time975\nCase 2: 1\nChosen 2: 1\n"
       "Case 3: 0\nChosen 3:\n"},
      {"3 -1 10 0900 5 0800 1 0900 2 0", "Case 1: 3\nChosen 1: 2 1 3\n"},  // equal times
  };
  const auto hhmm = [](int minutes) { return std::to_string(minutes / 60 * 100 + minutes % 60); };
  // 100 students, all chosen, read latest first: a long line, from the
  // reward search.
  Chosen_Case all = {"100 0 100", "Case 1: 100\nChosen 1:"};
  for (int i = 0; i < 100; ++i) {
    all.input += " " + hhmm(99 - i) + " 1";
    all.out += " " + std::to_string(100 - i);
  }
  cases.push_back({all.input + " 0", all.out + "\n"});
  // Pairs of one time, the dearer one first: thinning keeps the cheaper
  // one's position.
  Chosen_Case pairs = {"70 0 35", "Case 1: 35\nChosen 1:"};
  for (int i = 0; i < 35; ++i) {
    pairs.input += " " + hhmm(i) + " 2 " + hhmm(i) + " 1";
    pairs.out += " " + std::to_string(2 * i + 2);
  }
  cases.push_back({pairs.input + " 0", pairs.out + "\n"});
  for (const Chosen_Case& c : cases) EXPECT_EQ(Run_Choosing(c.input), c.out) << c.input;
}

// The chosen students of each case, checked against the students as read,
// on one thread and through the pipeline, which reads long cases as it
// frames them and the others as it answers them.
// A case long enough to merge equal times, in parts of a few hundred
// students taken in on their own and started from the times the list held
// then: with costs of a few values, which of several equal students is
// kept shows in the names, and any thread count must name one thread's.
TEST(Run_Program, Names_The_Students_One_Thread_Names_In_A_Merging_Case) {
  std::mt19937 random(21);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  const std::int32_t n = kMergeFrom + 20000;
  std::string input = std::to_string(n) + " 30 40\n";
  for (std::int32_t i = 0; i < n; ++i) {
    // Later students are cheaper now and then, so that parts keep some.
    const std::int32_t cost = draw(0, 3) + (i < n / 2 ? 2 : 0);
    input += std::to_string(draw(0, 23) * 100 + draw(0, 59)) + " " + std::to_string(cost) + "\n";
  }
  input += "0\n";
  const std::string one = Run_Choosing(input, 1, 4096);
  ASSERT_EQ(one.substr(0, 8), "Case 1: ");
  for (const unsigned jobs : {2u, 4u}) {
    for (const std::size_t block : {std::size_t{4096}, std::size_t{65536}}) {
      EXPECT_EQ(Run_Choosing(input, jobs, block), one) << "jobs " << jobs << " block " << block;
    }
  }
}

TEST(Run_Program, Names_Best_Selections_In_Long_Cases) {
  std::string input;
  std::vector<Long_Case> cases = Add_Long_Cases(input);
  // The widest budget, which every cost fits in: the answer is the longest
  // spaced chain, which taking the earliest possible student gives.
  std::mt19937 random(12);
  Long_Case wide{{}, 3, std::numeric_limits<std::int32_t>::max(), 0};
  input += "2000 3 " + std::to_string(wide.budget) + "\n";
  for (int i = 0; i < 2000; ++i) {
    const std::int32_t hhmm = std::uniform_int_distribution<std::int32_t>(0, 23)(random) * 100 +
                              std::uniform_int_distribution<std::int32_t>(0, 59)(random);
    const std::int32_t cost = std::uniform_int_distribution<std::int32_t>(0, 1000000)(random);
    input += std::to_string(hhmm) + " " + std::to_string(cost) + "\n";
    wide.as_read.push_back({Minutes_Of(hhmm), cost});
  }
  std::vector<std::int32_t> times;
  for (const Student& s : wide.as_read) times.push_back(s.time);
  std::sort(times.begin(), times.end());
  std::int64_t last = 0;
  for (const std::int32_t time : times) {
    if (wide.answer == 0 || time - last > wide.gap) {
      ++wide.answer;
      last = time;
    }
  }
  cases.push_back(wide);
  input += "0\n";

  for (const unsigned jobs : {1u, 3u}) {
    std::istringstream out(Run_Choosing(input, jobs));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      std::string line;
      std::getline(out, line);
      ASSERT_EQ(line, "Case " + number + ": " + std::to_string(cases[i].answer));
      std::getline(out, line);
      const std::string prefix = "Chosen " + number + ":";
      ASSERT_EQ(line.substr(0, prefix.size()), prefix);
      std::istringstream positions(line.substr(prefix.size()));
      std::vector<std::uint32_t> indexes;
      for (std::uint32_t position = 0; positions >> position;) indexes.push_back(position - 1);
      EXPECT_EQ(reference::Selection_Fault(cases[i].as_read, cases[i].gap, cases[i].budget,
                                           cases[i].answer, indexes),
                "")
          << "case " << number << ", jobs " << jobs;
    }
    EXPECT_TRUE(out.peek() == EOF);
  }
}

}  // namespace
