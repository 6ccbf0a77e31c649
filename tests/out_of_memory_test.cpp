// Runs in which the k-th allocation fails, for every k: each must end with
// the whole output, or with exactly the lines of the cases before the one
// that ran out (and warnings of that one already written), one line naming
// that case and the line of its student count, and status 2. Before any
// case, the line names none; at the final count, which begins no case, it
// names the line alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "failing_allocations.hpp"
#include "program_harness.hpp"

using namespace select_students;
using namespace select_students::harness;

namespace {

// Runs with the allocation of that number failing, or none with -1, and
// says how many allocations the run made. The harness's own setting up and
// its sinks are left out of the count. Read as a stream, the input waits
// before its last case and before its final count, as a terminal may: a run
// reads on there only once every case before it is written, and never once
// memory ran out.
Outcome Run_Failing(const std::string& input, long failing, const Run_Setup& setup,
                    long* allocations = nullptr) {
  Hooks hooks;
  hooks.before_run = [failing] { failing_allocations::Fail_After(failing); };
  hooks.after_run = [allocations] {
    failing_allocations::Stop_Failing();
    if (allocations != nullptr) *allocations = failing_allocations::Made();
  };
  Input waiting(input);
  waiting.waits = {input.rfind("\n9 3 500\n") + 1, input.rfind("\n0\n") + 1};
  return Run_Once<failing_allocations::Exempt>({waiting}, setup, hooks);
}

// Cases with warnings, a long one among them, each count on a line of its
// own, whose numbers are kept.
std::string Cases_With_Count_Lines(std::vector<std::int64_t>& count_lines) {
  std::string input;
  std::int64_t line = 1;
  const auto add_case = [&](int students, int first_time) {
    count_lines.push_back(line);
    input += std::to_string(students) + " 3 500\n";
    ++line;
    for (int i = 0; i < students; ++i) {
      const int hhmm = (first_time + i * 7) % 2400;
      input += std::to_string(hhmm) + " " + std::to_string(i % 13) + (i % 5 == 4 ? "\n" : " ");
      line += i % 5 == 4;
    }
    input += "\n";
    ++line;
  };
  for (int c = 0; c < 6; ++c) add_case(3 + c * 4, 50 + c);
  add_case(kLongCaseFrom + 500, 61);
  for (int c = 0; c < 4; ++c) add_case(9, 70 + c);
  input += "0\n";
  return input;
}

// The lines written for each case, in order, its warnings first.
std::vector<std::vector<std::string>> Lines_By_Case(const std::string& out) {
  std::vector<std::vector<std::string>> cases(1);
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at) + 1;
    const std::string line = out.substr(at, end - at);
    at = end;
    if (line.rfind("Chosen ", 0) == 0) {
      cases[cases.size() - 2].push_back(line);
      continue;
    }
    cases.back().push_back(line);
    if (line.rfind("Case ", 0) == 0) cases.emplace_back();
  }
  cases.pop_back();
  return cases;
}

// Empty when the outcome is a sound one.
std::string Fault(const Outcome& got, const std::string& whole,
                  const std::vector<std::vector<std::string>>& by_case,
                  const std::vector<std::int64_t>& count_lines, std::int64_t final_line) {
  std::string before_last;
  for (std::size_t c = 0; c + 1 < by_case.size(); ++c) {
    for (const std::string& line : by_case[c]) before_last += line;
  }
  // What each wait must find written: every case before it.
  const std::string before_wait[] = {before_last, whole};
  for (std::size_t w = 0; w < got.written_at_waits.size(); ++w) {
    if (w >= 2 || got.written_at_waits[w] != before_wait[w]) {
      return "read on before every case was written: " + got.err;
    }
  }
  if (got.status == Exit_Status::Success) {
    return got.out == whole && got.err.empty() ? "" : "succeeded with other output";
  }
  if (got.status != Exit_Status::System_Failure) return "status " + std::to_string(int(got.status));
  if (got.err == "select-students: not enough memory\n") {
    return got.out.empty() ? "" : "no case named after output";
  }
  // Where a count was to be read, no case is named: the count may end the
  // run. The line is that of the case's count, or of the final one.
  static const std::regex kCountLine("select-students: line ([0-9]+): not enough memory\n");
  std::smatch at_count;
  if (std::regex_match(got.err, at_count, kCountLine)) {
    const std::int64_t line = std::stol(at_count[1]);
    std::size_t next = 0;  // the case whose count it is, from 0
    while (next < count_lines.size() && count_lines[next] != line) ++next;
    if (next == count_lines.size() && line != final_line) return "not a count's line: " + got.err;
    std::string expected;
    for (std::size_t c = 0; c < next; ++c) {
      for (const std::string& written : by_case[c]) expected += written;
    }
    return got.out == expected ? "" : "not the cases before the count: " + got.err;
  }
  static const std::regex kLine(
      "select-students: line ([0-9]+): not enough memory for case ([0-9]+)\n");
  std::smatch match;
  if (!std::regex_match(got.err, match, kLine)) return "error line '" + got.err + "'";
  const std::size_t number = std::stoul(match[2]);
  if (number < 1 || number > by_case.size()) return "no such case: " + got.err;
  if (std::stol(match[1]) != count_lines[number - 1]) return "wrong line: " + got.err;
  std::string expected;
  for (std::size_t c = 0; c + 1 < number; ++c) {
    for (const std::string& line : by_case[c]) expected += line;
  }
  if (got.out.compare(0, expected.size(), expected) != 0) return "earlier cases lost: " + got.err;
  // Only warnings of the broken case may follow.
  std::string rest = got.out.substr(expected.size());
  for (const std::string& line : by_case[number - 1]) {
    if (rest.empty() || line.rfind("Illegal time", 0) != 0) break;
    if (rest.compare(0, line.size(), line) != 0) return "a warning line garbled";
    rest.erase(0, line.size());
  }
  return rest.empty() ? "" : "more than the earlier cases: " + got.err;
}

TEST(Out_Of_Memory, Every_Failed_Allocation_Ends_Cleanly_On_Any_Thread) {
  std::vector<std::int64_t> count_lines;
  const std::string input = Cases_With_Count_Lines(count_lines);
  // The final count is the input's last line.
  const auto final_line = static_cast<std::int64_t>(std::count(input.begin(), input.end(), '\n'));
  // Small chunks, so that the threads start and every step runs many
  // times; both readings, and threads past the chunks in flight of few.
  Run_Setup from;
  from.read_block = 512;
  std::vector<Run_Setup> table = Product({{1, 3, 8}, {512}, {Reading::Stream}}, from);
  const std::vector<Run_Setup> at_offsets = Product({{1, 3}, {512}, {Reading::At_Offsets}}, from);
  table.insert(table.end(), at_offsets.begin(), at_offsets.end());
  for (const bool chosen : {false, true}) {
    Run_Setup plain = from;
    plain.chosen = chosen;
    const Outcome clean = Run_Failing(input, -1, plain);
    ASSERT_EQ(clean.status, Exit_Status::Success);
    const auto by_case = Lines_By_Case(clean.out);
    ASSERT_EQ(by_case.size(), count_lines.size());
    for (Run_Setup setup : table) {
      setup.chosen = chosen;
      long allocations = 0;
      const Outcome whole = Run_Failing(input, -1, setup, &allocations);
      EXPECT_EQ(whole.out, clean.out) << Name_Of(setup);
      // A stream is read at each of its waits, once.
      EXPECT_EQ(whole.written_at_waits.size(), setup.reading == Reading::Stream ? 2u : 0u)
          << Name_Of(setup);
      // With threads the count varies from run to run; past it, runs
      // mostly succeed.
      const long last = allocations + allocations / 4 + 8;
      int failed = 0;
      for (long k = 0; k <= last; ++k) {
        const Outcome got = Run_Failing(input, k, setup);
        failed += got.status != Exit_Status::Success;
        EXPECT_EQ(Fault(got, clean.out, by_case, count_lines, final_line), "")
            << "allocation " << k << " of " << allocations << ", " << Name_Of(setup);
      }
      // The injector must really have hit the run.
      EXPECT_GT(failed, 0) << Name_Of(setup);
    }
  }
}

// Only command lines that never read input: the run has its own tests.
TEST(Out_Of_Memory, Before_The_Run_Ends_With_Status_2) {
  std::vector<std::string> long_line = {"--version"};
  for (int i = 0; i < 100; ++i) long_line.push_back("file-" + std::to_string(i) + ".txt");
  const std::vector<std::vector<std::string>> command_lines = {{"--help"},
                                                               {"--chosen", "--version"},
                                                               {"-j", "2", "--bogus"},
                                                               {"x.txt", "--jobs=0"},
                                                               long_line};
  for (const std::vector<std::string>& arguments : command_lines) {
    std::vector<std::string> words = {"select-students"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Sinks that never allocate while armed.
    std::string out;
    std::string err;
    out.reserve(1 << 16);
    err.reserve(1 << 16);
    const Write_Function to_out = [&out](std::string_view bytes) {
      out.append(bytes.substr(0, out.capacity() - out.size()));
      return 0;
    };
    const Write_Function to_err = [&err](std::string_view bytes) {
      err.append(bytes.substr(0, err.capacity() - err.size()));
      return 0;
    };
    for (long limit = 0;; ++limit) {
      // Built anew for each run, as getopt_long reorders it.
      std::vector<char*> argv;
      argv.reserve(words.size() + 1);
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      out.clear();
      err.clear();
      failing_allocations::Fail_After(limit, true);
      const Exit_Status status = Main(static_cast<int>(words.size()), argv.data(), to_out, to_err);
      failing_allocations::Stop_Failing();
      if (failing_allocations::Failed() == 0) {
        // Enough memory at last: the answer of a run that never ran short.
        std::string whole_out;
        std::string whole_err;
        const Exit_Status whole_status =
            Main(static_cast<int>(words.size()), argv.data(), Write_To_String(whole_out),
                 Write_To_String(whole_err));
        EXPECT_EQ(status, whole_status) << words[1];
        EXPECT_EQ(out, whole_out) << words[1];
        EXPECT_EQ(err, whole_err) << words[1];
        EXPECT_GT(limit, 0) << words[1];
        break;
      }
      EXPECT_EQ(status, Exit_Status::System_Failure) << words[1] << ", limit " << limit;
      EXPECT_EQ(out, "") << words[1] << ", limit " << limit;
      EXPECT_EQ(err, "select-students: not enough memory\n") << words[1] << ", limit " << limit;
    }
  }
}

// Naming the inputs and sizing them up allocates too, before the run.
TEST(Out_Of_Memory, Naming_Many_Inputs_Ends_With_One_Line) {
  std::vector<std::string> words = {"select-students"};
  for (int i = 0; i < 200; ++i) words.push_back("/nonexistent/input-" + std::to_string(i));
  std::string err;
  err.reserve(1 << 16);
  const Write_Function to_err = [&err](std::string_view bytes) {
    err.append(bytes.substr(0, err.capacity() - err.size()));
    return 0;
  };
  const Write_Function to_out = [](std::string_view) { return 0; };
  for (long limit = 0;; ++limit) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    err.clear();
    failing_allocations::Fail_After(limit, true);
    const Exit_Status status = Main(static_cast<int>(words.size()), argv.data(), to_out, to_err);
    failing_allocations::Stop_Failing();
    // Out of memory or, at last, the first input that is not there.
    EXPECT_EQ(status, Exit_Status::System_Failure) << "limit " << limit;
    EXPECT_EQ(err.rfind("select-students: ", 0), 0u) << "limit " << limit;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "limit " << limit;
    if (failing_allocations::Failed() == 0) {
      EXPECT_EQ(err, "select-students: /nonexistent/input-0: No such file or directory\n");
      break;
    }
  }
}

}  // namespace
