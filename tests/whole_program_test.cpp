// The built program, run as a user runs it: bytes on standard input, lines
// on standard output and standard error, and an exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs the program with the given shell redirections for its streams, after
// the given shell commands.
Outcome Run_Binary(const std::string& stdin_from, const std::string& stdout_to = "",
                   const std::string& before = "") {
  char folder[] = "/tmp/select-students-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {"", "mkdtemp failed", -1};
  const std::string dir = folder;
  const std::string out = stdout_to.empty() ? dir + "/out" : stdout_to;
  const std::string command =
      before + SELECT_STUDENTS_BINARY + " <" + stdin_from + " >" + out + " 2>" + dir + "/err";
  const int raw = std::system(command.c_str());
  Outcome outcome{stdout_to.empty() ? Slurp(out) : "", Slurp(dir + "/err"),
                  WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  std::system(("rm -rf " + dir).c_str());
  return outcome;
}

Outcome Run_On(const std::string& input, const std::string& before = "") {
  char path[] = "/tmp/select-students-input-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    return {"", "cannot write input", -1};
  }
  close(fd);
  Outcome outcome = Run_Binary(path, "", before);
  unlink(path);
  return outcome;
}

struct Program_Case {
  std::string input;
  std::string out;
  int status;
  std::string err;
};

TEST(Program, Follows_The_Contract) {
  const std::vector<Program_Case> cases = {
      {"3 10 5 0900 2 0905 1 0920 3 1 30 100 0975 50 0", "Case 1: 2\nIllegal time975\nCase 2: 1\n",
       0, ""},
      {"", "", 0, ""},
      {"0 1 2 3", "", 0, ""},
      {"-4", "", 0, ""},
      {"1 0 5 0100 1", "Case 1: 1\n", 0, ""},  // the end of input stands for a final 0
      {"1 0 5 0100 1 0 garbage", "Case 1: 1\n", 0, ""},
      {"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0", "Case 1: 1\nCase 2: 1\nCase 3: 1\n", 0, ""},
      {"2 0 10 0960 1 1000 1 0", "Illegal time960\nCase 1: 1\n", 0, ""},
      {"2 0 10 2400 1 -30 1 0", "Case 1: 2\n", 0, ""},
      {"2 0 10 -0075 1 -0199 1 0", "Case 1: 2\n", 0, ""},
      {"2 0 10 0900 1 0900 1 0", "Case 1: 1\n", 0, ""},
      {"1\r\n0 5\r\n0900 1\r\n0\r\n", "Case 1: 1\n", 0, ""},
      {"3 -5 10 0900 0 0900 0 0901 0 0", "Case 1: 3\n", 0, ""},
      {"2 2147483647 10 0100 1 0200 1 0", "Case 1: 1\n", 0, ""},
      {"2 0 2147483647 0100 2147483647 0200 0 0", "Case 1: 2\n", 0, ""},
      {"1 0 5 0900 1\n2 0\n5\n\n12abc 1", "Case 1: 1\n", 1,
       "select-students: line 5: '12abc' is not an integer\n"},
      {"0x10", "", 1, "select-students: line 1: '0x10' is not an integer\n"},
      {"1 --5", "", 1, "select-students: line 1: '--5' is not an integer\n"},
      {"1 0 1e5", "", 1, "select-students: line 1: '1e5' is not an integer\n"},
      {"1 0 5 2147483648 1", "", 1, "select-students: line 1: '2147483648' is not an integer\n"},
      {"1 0 5 -2147483649 1", "", 1, "select-students: line 1: '-2147483649' is not an integer\n"},
      {"1 0 5 99999999999999999999 1", "", 1,
       "select-students: line 1: '99999999999999999999' is not an integer\n"},
      {"1 0\n-1 0900 1", "", 1, "select-students: line 2: budget -1 is negative\n"},
      {"1 0 5\n\n0900 -3", "", 1, "select-students: line 3: cost -3 is negative\n"},
      {"1 0 5 0900 1 1 0 5 0975 1 2 0 5\n0900 1\n", "Case 1: 1\nIllegal time975\nCase 2: 1\n", 1,
       "select-students: line 2: the input ends inside case 3\n"},
      {"1 0", "", 1, "select-students: line 1: the input ends inside case 1\n"},
      {"2000000000 0 5 0900 1", "", 1, "select-students: line 1: the input ends inside case 1\n"},
      // A bad token is shown harmless: escaped, and cut short after 40 bytes.
      {"1 0 5 \x1b[2J 1", "", 1, "select-students: line 1: '\\x1b[2J' is not an integer\n"},
      {"1 0 5 it's\\ 1", "", 1, "select-students: line 1: 'it\\x27s\\x5c' is not an integer\n"},
      {"1 0 5 " + std::string(40, '7') + "x 1", "", 1,
       "select-students: line 1: '" + std::string(40, '7') + "...' is not an integer\n"},
      {"1 0 5 " + std::string(39, '7') + "x 1", "", 1,
       "select-students: line 1: '" + std::string(39, '7') + "x' is not an integer\n"},
      // Warning lines of a case that then fails stay on the output.
      {"2 0 5 0975 1 0900 x", "Illegal time975\n", 1,
       "select-students: line 1: 'x' is not an integer\n"},
  };
  for (const Program_Case& c : cases) {
    const Outcome outcome = Run_On(c.input);
    EXPECT_EQ(outcome.out, c.out) << "input: " << c.input;
    EXPECT_EQ(outcome.status, c.status) << "input: " << c.input;
    EXPECT_EQ(outcome.err, c.err) << "input: " << c.input;
  }
}

TEST(Program, Answers_The_Bundled_Example_Byte_For_Byte) {
  const Outcome outcome = Run_Binary(std::string(SELECT_STUDENTS_EXAMPLES) + "/input.txt");
  EXPECT_EQ(outcome.out, Slurp(std::string(SELECT_STUDENTS_EXAMPLES) + "/expected-output.txt"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(Program, Reports_Stream_Failures_With_Status_2) {
  const Outcome unreadable = Run_Binary("/");
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, "select-students: read error: Is a directory\n");

  char path[] = "/tmp/select-students-input-XXXXXX";
  const int fd = mkstemp(path);
  const std::string input = "1 0 5 0900 1 0";
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  const Outcome full = Run_Binary(path, "/dev/full");
  unlink(path);
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "select-students: write error: No space left on device\n");
}

TEST(Program, Reports_Running_Out_Of_Memory) {
#ifdef SELECT_STUDENTS_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  // A long case reserves room for millions of students at once; under a
  // small address-space limit that fails, and must fail cleanly.
  const Outcome outcome = Run_On("1 0 5 0900 1\n5000000 0 5 0900 1 0901 1", "ulimit -v 30000; ");
  EXPECT_EQ(outcome.out, "Case 1: 1\n");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "select-students: line 2: not enough memory for case 2\n");
}

}  // namespace
