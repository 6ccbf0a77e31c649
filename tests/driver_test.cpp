// The whole program in-process, through the harness: each behaviour under
// every setup of jobs, read block, reading and --chosen that bears on it.
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cases/cases.hpp"
#include "free_case.hpp"
#include "program_harness.hpp"
#include "reference/memo_search.hpp"
#include "reference/selection_check.hpp"
#include "report/report.hpp"

using namespace select_students;
using namespace select_students::harness;
using select_students::detail::kMergeFrom;

namespace {

// Streams of every kind, each an input list: answers, warnings, every kind
// of fault, several inputs. An input named "!missing" cannot be opened; one
// that ends in '!' fails to read after the bytes before it.
std::vector<std::vector<std::string>> Streams() {
  const std::string many = Random_Cases(1, 400, 12);
  const std::string long_case = Random_Cases(2, 3, 3 * kLongCaseFrom);
  const std::string zeros = std::string(9000, '0') + "7";
  return {
      {many + "0 junk"},
      {many},
      {many + "1 0 5 0975 1 12abc 1"},              // a bad token deep inside
      {many + "3 0 5 0975 1 0980 1"},               // cut inside a case
      {many + "2 0 5 0975 1 0900 -4 " + many},      // a negative cost
      {many + "2 0 -5 0975 1 " + many},             // a negative budget
      {long_case + many},                           // long cases between small ones
      {long_case.substr(0, long_case.size() / 2)},  // cut inside a long case
      {long_case.substr(0, long_case.size() / 2) + " 5x"},
      {"1 0 5 " + zeros + " 1 2 0 5 0900 1 " + zeros + "9 1"},  // long tokens
      {"1 0 5 0900 1 " + std::string(10000, '7') + " 1"},
      {many,
       "\xEF\xBB\xBF"
       "1 0 5 0975 1",
       "1", "0 3 0900 1 0"},            // several inputs
      {many, "1 0 5", "0900 1 3 0 1"},  // a case across inputs, cut
      {many, "!missing", many},         // an input that cannot be opened
      {many + "!"},                     // a read that fails
      {"", "", ""},
  };
}

std::vector<Input> Inputs_Of(const std::vector<std::string>& stream) {
  std::vector<Input> inputs;
  for (const std::string& text : stream) {
    Input input;
    input.name = inputs.empty() ? "" : "in" + std::to_string(inputs.size());
    input.missing = text == "!missing";
    input.read_fails = !text.empty() && text.back() == '!';
    input.bytes = input.missing ? "" : text.substr(0, text.size() - (input.read_fails ? 1 : 0));
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Every job count with both readings at the usual block; blocks that cut
// tokens and lines, and one small enough that threads start on little
// input, at the counts that share chunks out differently (under and past
// the eight from which each thread has two chunks in flight) and the
// default; 40 jobs, past the 32 chunks in flight, only where runs are
// quick. --chosen reads lists of another kind: every block again, at fewer
// counts.
std::vector<Run_Setup> Every_Stream_Setup() {
  std::vector<Run_Setup> table = Product({{0, 1, 2, 3, 4, 8, 40}, {kReadBlock}, kBothReadings});
  for (const std::size_t block : {std::size_t{7}, std::size_t{4096}}) {
    const std::vector<Run_Setup> cut = Product({{0, 1, 2, 3, 4, 8}, {block}, kBothReadings});
    table.insert(table.end(), cut.begin(), cut.end());
  }
  const std::vector<Run_Setup> chosen =
      Product({{1, 3, 8}, {7, 4096, kReadBlock}, kBothReadings, {true}});
  table.insert(table.end(), chosen.begin(), chosen.end());
  for (const unsigned jobs : {0u, 40u}) {
    const std::vector<Run_Setup> wide = Product({{jobs}, {kReadBlock}, kBothReadings, {true}});
    table.insert(table.end(), wide.begin(), wide.end());
  }
  // A run on one thread over a stream is what the others are held to.
  std::erase_if(table, [](const Run_Setup& setup) {
    return setup.jobs == 1 && setup.reading == Reading::Stream;
  });
  return table;
}

// Each stream, a test of its own so that ctest shares them out: every
// setup writes, byte for byte, what one thread writes.
class Every_Stream : public testing::TestWithParam<std::size_t> {};

TEST_P(Every_Stream, Writes_What_One_Thread_Writes) {
  const std::vector<Input> inputs = Inputs_Of(Streams()[GetParam()]);
  EXPECT_EQ(Faults_Against_One_Thread(inputs, Every_Stream_Setup()), "");
}

INSTANTIATE_TEST_SUITE_P(Streams, Every_Stream, testing::Range(std::size_t{0}, Streams().size()));

// The text with every case number in it, of "Case N:", "Chosen N:" and an
// error line's "case N", made greater by by.
std::string Shifted(const std::string& text, std::int64_t by) {
  std::string shifted;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t digits = std::string::npos;
    for (const std::string_view word : {"Case ", "Chosen ", "case "}) {
      if (text.compare(at, word.size(), word) == 0) digits = at + word.size();
    }
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') continue;
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    shifted.append(text, copied, digits - copied);
    shifted += std::to_string(std::stoll(text.substr(digits, end - digits)) + by);
    copied = end;
    at = end - 1;
  }
  return shifted.append(text, copied);
}

// Numbered from another first case, a run writes what one thread's run
// from case 1 writes with every case number shifted, at each setup of the
// table: in answer lines, chosen lines and an error line naming a case, of
// small cases and long ones, across inputs, and on both sides of the
// lengths that the line writer takes apart (9 digits, and 19 near the last
// number).
TEST(Run, Numbers_The_Cases_From_The_First_Case_Given) {
  ASSERT_EQ(Shifted("Illegal time975\nCase 9: 2\nChosen 9: 1 2\nCase 10: 0\n", 91),
            "Illegal time975\nCase 100: 2\nChosen 100: 1 2\nCase 101: 0\n");
  ASSERT_EQ(Shifted("select-students: in2:3: the input ends inside case 99\n", 2),
            "select-students: in2:3: the input ends inside case 101\n");
  const std::string many = Random_Cases(3, 300, 12);
  const std::string long_case = Random_Cases(4, 2, 3 * kLongCaseFrom);
  const std::vector<std::vector<std::string>> streams = {
      {many + long_case + many + "0"},
      {many + "3 0 5 0975 1 0980 1"},               // cut inside a case
      {long_case.substr(0, long_case.size() / 2)},  // cut inside a long case
      {many, "1 0 5", "0900 1 3 0 1"},              // a case across inputs, cut
  };
  const std::vector<Run_Setup> table =
      Product({{1, 3}, {7, 4096, kReadBlock}, kBothReadings, {false, true}});
  for (const std::vector<std::string>& stream : streams) {
    const std::vector<Input> inputs = Inputs_Of(stream);
    // One thread's run from case 1 of each block and --chosen, which the
    // setups of every numbering are held to.
    std::vector<std::pair<Run_Setup, Outcome>> from_one;
    for (const std::int64_t first : {std::int64_t{2}, std::int64_t{99999901}, kLastCase - 1000}) {
      std::vector<Run_Setup> from_first = table;
      for (Run_Setup& setup : from_first) setup.first_case = first;
      const auto wanted = [&](const Run_Setup& setup) {
        Run_Setup one = On_One_Thread(setup);
        one.first_case = 1;
        auto made = std::find_if(from_one.begin(), from_one.end(), [&one](const auto& run) {
          return run.first.read_block == one.read_block && run.first.chosen == one.chosen;
        });
        if (made == from_one.end()) made = from_one.insert(made, {one, Run_Once(inputs, one)});
        Outcome shifted = made->second;
        shifted.out = Shifted(shifted.out, first - 1);
        shifted.err = Shifted(shifted.err, first - 1);
        return shifted;
      };
      EXPECT_EQ(Faults_Against(inputs, from_first, wanted), "")
          << "first case " << first << ", " << stream[0].substr(0, 30);
    }
  }
}

// The answers as --chosen writes them, for answers of no student or of the
// case's first.
std::string With_Chosen_Lines(const std::string& out) {
  std::istringstream lines(out);
  std::string with;
  for (std::string line; std::getline(lines, line);) {
    with += line + "\n";
    if (line.rfind("Case ", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    with += "Chosen " + line.substr(5, colon - 5) + ":" +
            (line.substr(colon) == ": 1" ? " 1" : "") + "\n";
  }
  return with;
}

// The last case number goes to a case, and a case after it stops the run
// at its count, rather than wrap around to a negative number: after a case
// read value by value, a run of small cases hopped over at once, and a
// long case; a final count or the end of the input after the last number
// ends the run as ever.
TEST(Run, Stops_At_A_Case_Past_The_Last_Number) {
  struct Top_Case {
    std::int64_t first;
    std::string input;
    std::string out;
    std::string err;  // after "select-students: line "
  };
  const std::string last = std::to_string(kLastCase);
  const std::string before_last = std::to_string(kLastCase - 1);
  std::string long_case = std::to_string(kLongCaseFrom) + " 0 0\n";
  for (std::int32_t i = 0; i < kLongCaseFrom; ++i) long_case += "0900 1\n";
  const std::vector<Top_Case> cases = {
      {kLastCase, "1 0 5 0900 1", "Case " + last + ": 1\n", ""},
      {kLastCase, "1 0 5 0900 1\n0\n1 0 5 0900 1\n", "Case " + last + ": 1\n", ""},
      {kLastCase, "1 0 5 0900 1\n1 0 5 0900 1\n0\n", "Case " + last + ": 1\n",
       "2: case numbers end at " + last + "\n"},
      {kLastCase - 1, "1 0 5 0975 1\n1 0 5 0975 1\n\n1 0 5 0975 1\n",
       "Illegal time975\nCase " + before_last + ": 1\nIllegal time975\nCase " + last + ": 1\n",
       "4: case numbers end at " + last + "\n"},
      {kLastCase - 1, "1 0 5 0900 1 1 0 5 0900 1 1 0 5 0900 1 1 0 5 0900 1",
       "Case " + before_last + ": 1\nCase " + last + ": 1\n",
       "1: case numbers end at " + last + "\n"},
      {kLastCase, long_case + "2 0 5 0900 1 0901 1\n", "Case " + last + ": 0\n",
       std::to_string(kLongCaseFrom + 2) + ": case numbers end at " + last + "\n"},
      {kLastCase - 1, "1 0 5 0900 1\n" + long_case + "2 0",
       "Case " + before_last + ": 1\nCase " + last + ": 0\n",
       std::to_string(kLongCaseFrom + 3) + ": case numbers end at " + last + "\n"},
  };
  for (const Top_Case& c : cases) {
    Run_Setup from;
    from.first_case = c.first;
    const std::vector<Run_Setup> table =
        Product({{1, 3}, {7, 4096, kReadBlock}, kBothReadings, {false, true}}, from);
    EXPECT_EQ(Faults_Against({{c.input}}, table,
                             [&c](const Run_Setup& setup) {
                               return Outcome{setup.chosen ? With_Chosen_Lines(c.out) : c.out,
                                              c.err.empty() ? "" : "select-students: line " + c.err,
                                              c.err.empty() ? Exit_Status::Success
                                                            : Exit_Status::Refused_Input,
                                              {}};
                             }),
              "")
        << c.input.substr(0, 30);
  }
}

// Pieces that arrive one at a time, the input waiting before each and at
// its end: every answer is written before the read that waits, a token
// that may go on is not taken yet, and the final 0 or a fault ends the run
// without another read. One thread writes each chunk's lines before it
// reads the next, whether or not the input tells that it would wait.
TEST(Run, Writes_Every_Answer_Before_It_Waits_For_More_Input) {
  struct Arrival {
    std::vector<std::string> pieces;
    std::vector<std::string> written_at_waits;
    std::string err;
  };
  const std::vector<Arrival> arrivals = {
      {{"1 0 5 0900 1\n", "2 0 5 0975 1 0800 1\n", "0\n"},
       {"", "Case 1: 1\n", "Case 1: 1\nIllegal time975\nCase 2: 2\n"},
       ""},
      {{"1 0 5 0900 1\n", "2 0 5 0975 1 ", "0800 1\n3 0 5 0961", " 1 0900 1 ", "0800 1 0\n"},
       {
           "",
           "Case 1: 1\n",
           "Case 1: 1\nIllegal time975\n",
           "Case 1: 1\nIllegal time975\nCase 2: 2\n",  // 0961 may go on
           "Case 1: 1\nIllegal time975\nCase 2: 2\nIllegal time961\n",
       },
       ""},
      {{"1 0 5 0900 1\n2 0 -5 ", "0900 1 0\n"},
       {""},
       "select-students: line 2: budget -5 is negative\n"},
      {{"1 0 5 0900 1\n", Free_Case(kLongCaseFrom + 10, kLongCaseFrom), "0900 1 0\n"},
       {"", "Case 1: 1\n"},
       "select-students: line " + std::to_string(kLongCaseFrom + 3) + ": cost -3 is negative\n"},
  };
  for (const Arrival& arrival : arrivals) {
    for (const bool tells_waits : {true, false}) {
      Input input;
      input.tells_waits = tells_waits;
      for (const std::string& piece : arrival.pieces) {
        input.waits.push_back(input.bytes.size());
        input.bytes += piece;
      }
      input.waits.push_back(input.bytes.size());
      const std::vector<Run_Setup> table = tells_waits
                                               ? Product({{1, 2, 3, 4, 8}, {4096, kReadBlock}})
                                               : Product({{1}, {4096, kReadBlock}});
      const Exit_Status status =
          arrival.err.empty() ? Exit_Status::Success : Exit_Status::Refused_Input;
      EXPECT_EQ(Faults({input}, table,
                       [&arrival, status](const Run_Setup&, const Outcome& got) {
                         std::string fault;
                         if (got.written_at_waits != arrival.written_at_waits) {
                           fault += " other output at the waits:";
                           for (const std::string& at : got.written_at_waits) {
                             fault += " '" + at + "'";
                           }
                         }
                         if (got.status != status || got.err != arrival.err) {
                           fault += " error '" + got.err + "'";
                         }
                         return fault;
                       }),
                "")
          << arrival.pieces[0] << (tells_waits ? "" : ", telling no waits");
    }
  }
}

// The end of the input lies on the line of its last byte, in the input
// that holds it, whatever empty inputs follow.
TEST(Run, Places_The_End_Of_The_Input_On_Its_Last_Byte) {
  struct End_Case {
    std::vector<std::string> inputs;  // named a1, a2, ...
    std::string err;
  };
  const std::vector<End_Case> cases = {
      {{"1 0 5\n", ""}, "select-students: a1:1: the input ends inside case 1\n"},
      {{"1 0 5\n", "\xEF\xBB\xBF"}, "select-students: a1:1: the input ends inside case 1\n"},
      {{"1 0 5", "\n\n", ""}, "select-students: a2:2: the input ends inside case 1\n"},
      {{"1 0 5 0900 1\n2 0\n", "", "9"}, "select-students: a3:1: the input ends inside case 2\n"},
  };
  const std::vector<Run_Setup> table =
      Product({{1, 3}, {2, kReadBlock}, kBothReadings, {false, true}});
  for (const End_Case& c : cases) {
    std::vector<Input> inputs;
    for (const std::string& bytes : c.inputs) {
      inputs.push_back({bytes, "a" + std::to_string(inputs.size() + 1)});
    }
    EXPECT_EQ(Faults(inputs, table,
                     [&c](const Run_Setup&, const Outcome& got) {
                       return got.status == Exit_Status::Refused_Input && got.err == c.err
                                  ? ""
                                  : "error '" + got.err + "'";
                     }),
              "")
        << c.err;
  }
}

// An outcome of status 1 with that error line alone, whatever it writes
// before it.
Check Refused_With(std::string err) {
  return [err = std::move(err)](const Run_Setup&, const Outcome& got) -> std::string {
    if (got.status == Exit_Status::Refused_Input && got.err == err) return "";
    return "status " + std::to_string(static_cast<int>(got.status)) + ", error '" + got.err +
           "', wanted '" + err + "'";
  };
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
  const std::vector<Run_Setup> table = Product({{1, 3, 8}, {4096, kReadBlock}, kBothReadings});
  for (const Fault& fault : faults) {
    std::string input = cases;
    input += fault.text;
    input += cases;
    EXPECT_EQ(Faults({{input}}, table, Refused_With(fault.err)), "") << fault.err;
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
  const std::vector<Run_Setup> table =
      Product({{1, 3}, {3, 5, 8, 13, 64, 4096, 65536}, kBothReadings});
  for (const Cut_Case& c : cases) {
    const Outcome wanted{c.out,
                         c.err.empty() ? "" : "select-students: line " + c.err,
                         c.err.empty() ? Exit_Status::Success : Exit_Status::Refused_Input,
                         {}};
    EXPECT_EQ(Faults_Against({{c.input}}, table, wanted), "") << c.input.substr(0, 30);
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
  Outcome wanted;
  const std::vector<Long_Case> cases = Add_Long_Cases(input);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    wanted.out += "Case " + std::to_string(i + 1) + ": " + std::to_string(cases[i].answer) + "\n";
  }
  input += "0\n";
  const std::vector<Run_Setup> table =
      Product({{1, 2, 4}, {1000, 4096, kReadBlock}, kBothReadings});
  EXPECT_EQ(Faults_Against({{input}}, table, wanted), "");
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
    const std::vector<Run_Setup> table = Product({{1, 2, 4}, {4096, kReadBlock}, kBothReadings});
    EXPECT_EQ(Faults({{input}}, table,
                     [&warnings](const Run_Setup&, const Outcome& got) -> std::string {
                       if (got.status != Exit_Status::Success) return "failed: " + got.err;
                       if (got.out.compare(0, warnings.size(), warnings) != 0) {
                         return "warnings " +
                                Difference(got.out.substr(0, warnings.size()), warnings);
                       }
                       if (got.out.substr(warnings.size(), 8) != "Case 1: ") return "no answer";
                       return "";
                     }),
              "")
        << (mostly_legal ? "mostly legal" : "two in five");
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
  Outcome wanted;
  for (const std::int32_t hhmm : times) {
    input += std::to_string(hhmm) + " 1\n";
    wanted.out += "Illegal time" + std::to_string(hhmm) + "\n";
  }
  wanted.out += "Case 1: 0\n";
  input += "0\n";
  const std::vector<Run_Setup> table = Product({{1, 3}, {kReadBlock}, kBothReadings});
  EXPECT_EQ(Faults_Against({{input}}, table, wanted), "");
}

// Each of these has only one best selection.
TEST(Run_Program, Names_The_Chosen_Students_After_Each_Answer) {
  struct Chosen_Case {
    std::string input;
    std::string out;
  };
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
  const std::vector<Run_Setup> table = Product({{1, 3}, {7, kReadBlock}, kBothReadings, {true}});
  for (const Chosen_Case& c : cases) {
    const Outcome wanted{c.out, "", Exit_Status::Success, {}};
    EXPECT_EQ(Faults_Against({{c.input}}, table, wanted), "") << c.input;
  }
}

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
  Run_Setup one;
  one.read_block = 4096;
  one.chosen = true;
  const Outcome wanted = Run_Once(input, one);
  ASSERT_EQ(wanted.out.substr(0, 8), "Case 1: ") << wanted.err;
  const std::vector<Run_Setup> table = Product({{2, 4, 8}, {4096, 65536}, kBothReadings, {true}});
  EXPECT_EQ(Faults_Against({{input}}, table, wanted), "");
}

// The chosen students of each case, checked against the students as read,
// on one thread and through the pipeline, which reads long cases as it
// frames them and the others as it answers them.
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

  const auto selections_fault = [&cases](const Run_Setup&, const Outcome& got) -> std::string {
    if (got.status != Exit_Status::Success || !got.err.empty()) return "failed: " + got.err;
    std::istringstream out(got.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      std::string line;
      std::getline(out, line);
      if (line != "Case " + number + ": " + std::to_string(cases[i].answer)) return line;
      std::getline(out, line);
      const std::string prefix = "Chosen " + number + ":";
      if (line.substr(0, prefix.size()) != prefix) return line;
      std::istringstream positions(line.substr(prefix.size()));
      std::vector<std::uint32_t> indexes;
      for (std::uint32_t position = 0; positions >> position;) indexes.push_back(position - 1);
      const std::string fault = reference::Selection_Fault(
          cases[i].as_read, cases[i].gap, cases[i].budget, cases[i].answer, indexes);
      if (!fault.empty()) return "case " + number + ": " += fault;
    }
    return out.peek() == EOF ? "" : "more lines";
  };
  const std::vector<Run_Setup> table = Product({{1, 3}, {kReadBlock}, kBothReadings, {true}});
  EXPECT_EQ(Faults({{input}}, table, selections_fault), "");
}

// The overload over one read function reads it as one unnamed input, in
// reads of at most the block it is given.
TEST(Run_Program, Reads_One_Function_As_One_Unnamed_Input) {
  const std::vector<std::string> inputs = {
      "3 10 5 0900 2 0905 1 0920 3\n1 30 100 0975 50\n0",
      "1 0 5\n",                            // the input ends inside a case
      "2 0 5 0900 1\n\n0905 1x\n",          // a bad token
      Random_Cases(7, 50, 12) + "1 0 -1\n"  // a negative budget
  };
  for (const std::string& input : inputs) {
    for (const std::size_t block : {std::size_t{4}, std::size_t{64}, kReadBlock}) {
      Run_Setup setup;
      setup.read_block = block;
      const Outcome wanted = Run_Once(input, setup);
      Outcome got;
      std::size_t largest_read = 0;
      const Read_Function memory = Read_From_Memory(input);
      const Read_Function read = [&](std::span<char> buffer) {
        largest_read = std::max(largest_read, buffer.size());
        return memory(buffer);
      };
      got.status = Run_Program(read, Write_To_String(got.out), Write_To_String(got.err), block);
      EXPECT_EQ(Mismatch(got, wanted), "") << input.substr(0, 30) << " block " << block;
      EXPECT_LE(largest_read, block);
    }
  }
}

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

}  // namespace
