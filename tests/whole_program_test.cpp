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

// What one run left behind. When a helper fails before it can start the program, it puts its own
// message in err and -1 in status, so the caller's comparisons fail and show why.
struct Outcome {
  std::string out;
  std::string err;
  // The cases below expect 0 for success, 1 for bad input, 2 for a failed file, stream or
  // allocation and 3 for a usage error; -1 is outside the range of exit statuses.
  int status;
};

// A file that can't be opened reads as "", just like an empty one, so callers can't tell the two
// apart by the text alone.
std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Runs the program with the given arguments and shell redirections for its
// streams, after the given shell commands.
Outcome Run_Binary(const std::string& stdin_from, const std::string& stdout_to = "",
                   const std::string& before = "", const std::string& args = "") {
  // An array and not a pointer to the literal, because mkdtemp writes the unique name over the
  // X's. A folder for each run keeps runs at the same time from overwriting each other's output.
  char folder[] = "/tmp/select-students-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return {"", "mkdtemp failed", -1};
  const std::string dir = folder;
  const std::string out = stdout_to.empty() ? dir + "/out" : stdout_to;
  // The pieces are joined unquoted, so the shell splits args into words and runs whatever before
  // holds. The redirections bind to the last command: if before ends in a wrapper such as sh -c
  // '...', the program's path becomes the wrapper's $0 and the program inherits the wrapper's
  // streams.
  const std::string command = before + SELECT_STUDENTS_BINARY + " " + args + " <" + stdin_from +
                              " >" + out + " 2>" + dir + "/err";
  // Returns once the shell has ended, so the output files are complete when they are read below.
  const int raw = std::system(command.c_str());
  // Output sent elsewhere is not read back: /dev/full, for one, yields zero bytes without end.
  // Both files must be read before the folder is removed.
  Outcome outcome{stdout_to.empty() ? Slurp(out) : "", Slurp(dir + "/err"),
                  WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
  std::system(("rm -rf " + dir).c_str());
  return outcome;
}

// A new file that holds the input, for the caller to unlink; "" where it
// cannot be written.
std::string Input_File(const std::string& input) {
  char path[] = "/tmp/select-students-input-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  if (!written) {
    unlink(path);
    return "";
  }
  return path;
}

Outcome Run_On(const std::string& input, const std::string& before = "",
               const std::string& args = "") {
  const std::string path = Input_File(input);
  if (path.empty()) return {"", "cannot write input", -1};
  Outcome outcome = Run_Binary(path, "", before, args);
  unlink(path.c_str());
  return outcome;
}

// Filled by position, with status ahead of err, unlike in Outcome.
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
      {"1 0 5 2147483648 1", "", 1,
       "select-students: line 1: '2147483648' does not fit in 32 bits\n"},
      {"1 0 5 -2147483649 1", "", 1,
       "select-students: line 1: '-2147483649' does not fit in 32 bits\n"},
      {"1 0 5 99999999999999999999 1", "", 1,
       "select-students: line 1: '99999999999999999999' does not fit in 32 bits\n"},
      {"1 0\n+002147483648 1", "", 1,
       "select-students: line 2: '+002147483648' does not fit in 32 bits\n"},
      {"1 0 5 0900 " + std::string(300, '9') + " 1", "", 1,
       "select-students: line 1: '" + std::string(40, '9') + "...' does not fit in 32 bits\n"},
      {"1 0 5 0900 " + std::string(300, '9') + "x 1", "", 1,
       "select-students: line 1: '" + std::string(40, '9') + "...' is not an integer\n"},
      {"1 0 5 4294967296x", "", 1, "select-students: line 1: '4294967296x' is not an integer\n"},
      {"1 0 5 0900 -0000000000000000000001", "", 1,
       "select-students: line 1: cost -1 is negative\n"},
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
  // Needed besides the comparison above: with a wrong examples folder both texts would be empty
  // and equal, but the shell's failed redirection gives a nonzero status.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
}

TEST(Program, Reports_Stream_Failures_With_Status_2) {
  const Outcome unreadable = Run_Binary("/");
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, "select-students: read error: Is a directory\n");

  const std::string path = Input_File("1 0 5 0900 1 0");
  ASSERT_FALSE(path.empty());
  const Outcome full = Run_Binary(path, "/dev/full");
  unlink(path.c_str());
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "select-students: write error: No space left on device\n");
}

TEST(Program, Reports_Running_Out_Of_Memory) {
#ifdef SELECT_STUDENTS_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  // Through a pipe a long case reserves room for millions of students at
  // once; under a small address-space limit that fails, and must fail
  // cleanly.
  const std::string input = "1 0 5 0900 1\n5000000 0 5 0900 1 0901 1";
  const Outcome piped = Run_On(input, "ulimit -v 30000; sh -c 'cat | \"$0\"' ");
  EXPECT_EQ(piped.out, "Case 1: 1\n");
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.err, "select-students: line 2: not enough memory for case 2\n");
  // The case is named by its number from the first one given.
  const Outcome numbered =
      Run_On(input, "ulimit -v 30000; sh -c 'cat | \"$0\" \"$@\"' ", "--first-case=41");
  EXPECT_EQ(numbered.out, "Case 41: 1\n");
  EXPECT_EQ(numbered.status, 2);
  EXPECT_EQ(numbered.err, "select-students: line 2: not enough memory for case 42\n");
  // From a file, whose size bounds the students it holds, the room is
  // only what the file can fill.
  const Outcome from_file = Run_On(input, "ulimit -v 30000; ");
  EXPECT_EQ(from_file.out, "Case 1: 1\n");
  EXPECT_EQ(from_file.status, 1);
  EXPECT_EQ(from_file.err, "select-students: line 2: the input ends inside case 2\n");
}

// A script may read the head of a file itself and hand the rest to the
// program on the same standard input, which it reads from there on.
TEST(Program, Reads_Standard_Input_From_Where_It_Stands) {
  // With bs=1, dd takes exactly the five bytes of "junk" and its newline and leaves the shared
  // file position right after them. exec then runs the program on the same open file, with "$@"
  // passing on any arguments.
  const std::string skip_head =
      "sh -c 'dd bs=1 count=5 of=/dev/null 2>/dev/null; exec \"$0\" \"$@\"' ";
  const Outcome outcome = Run_On("junk\n1 0 5 0900 1\n2 0 x", skip_head);
  EXPECT_EQ(outcome.out, "Case 1: 1\n");
  // Lines are counted from where the program began reading: this is the third line of the file but
  // the second it saw.
  EXPECT_EQ(outcome.err, "select-students: line 2: 'x' is not an integer\n");
  EXPECT_EQ(outcome.status, 1);
}

// A token that can never be an integer fails the run at once, after the
// answers before it, however much input follows.
TEST(Program, Fails_At_Once_On_Endless_Input_That_Is_No_Integer) {
  std::string shown = "'";
  for (int i = 0; i < 40; ++i) shown += "\\x00";
  shown += "...' is not an integer\n";
  const Outcome file = Run_Binary("/dev/null", "", "timeout 20 ", "/dev/zero");
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "select-students: /dev/zero:1: " + shown);
  const Outcome piped = Run_Binary(
      "/dev/null", "", "sh -c '(printf \"1 0 5 0900 1 \"; cat /dev/zero) | timeout 20 \"$0\"' ");
  EXPECT_EQ(piped.out, "Case 1: 1\n");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "select-students: line 1: " + shown);
}

// As head(1) does, the program leaves a file on its standard input just
// after the final count, however far it read ahead and on any number of
// threads, for whoever reads it next; also where a script read its head.
TEST(Program, Leaves_Standard_Input_Just_After_The_Final_Count) {
  std::string many;  // long enough for threads to start
  for (int i = 0; i < 100000; ++i) many += "2 5 10 0900 1 0910 2\n";
  struct Leave_Case {
    std::string input;
    std::string before;  // shell commands on the same standard input
    std::string args;
    std::string rest;  // what the next reader gets
  };
  const std::string skip_four = "dd bs=1 count=4 of=/dev/null 2>/dev/null; ";
  const std::vector<Leave_Case> cases = {
      {"1 0 5 0900 1 0\nrest\n", "", "", "\nrest\n"},
      {"1 0 5 0900 1 -0007 1 2 3", "", "-j 1", " 1 2 3"},
      {"junk1 0 5 0900 1 0 tail", skip_four, "", " tail"},
      {"\xEF\xBB\xBF"
       "0\n",
       "", "", "\n"},
      {many + "0 after", "", "-j 4", " after"},
      {many + "0 after", "", "-j 1", " after"},
      {"rest" + many + "-1\n", skip_four, "", "\n"},
      // The end of the input is as far as it goes.
      {"1 0 5 0900 1\n", "", "", ""},
  };
  for (const Leave_Case& c : cases) {
    const std::string path = Input_File(c.input);
    ASSERT_FALSE(path.empty());
    const std::string rest = path + ".rest";
    std::string command = "{ " + c.before + SELECT_STUDENTS_BINARY + " " + c.args +
                          " >/dev/null; cat >" + rest + "; } <";
    command += path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(Slurp(rest), c.rest) << "input " << c.input.substr(0, 40) << " " << c.args;
    unlink(path.c_str());
    unlink(rest.c_str());
  }
}

// Like Program_Case, with status ahead of err, but with the command line in front.
struct Command_Case {
  std::string args;
  std::string input;  // standard input
  std::string out;
  int status;
  std::string err;
};

// FILE operands and options, run in a folder of small files.
TEST(Program, Reads_Its_Files_And_Options_Like_A_Filter) {
  char folder[] = "/tmp/select-students-files-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const auto put = [&dir](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  put("one.txt", "1 0 5\n0900 1\n");
  put("marked.txt",
      "\xEF\xBB\xBF"
      "1 0 5 0975 1\n");
  put("bad.txt", "1 0 5\n\n0900 x\n");
  put("wide.txt", "1 0 5\n\n0900 99999999999\n");
  put("count.txt", "1");  // the end of a file ends a number
  put("rest.txt", "0 5 0900 1");
  put("cut.txt", "2 0 5\n0900 1\n");
  put("empty.txt", "");
  const std::string usage = "Try 'select-students --help' for more information.\n";
  const auto refused_first = [&usage](const std::string& number) {
    return "select-students: invalid first case number '" + number +
           "': give 1 to 9223372036854775807\n" + usage;
  };
  const std::vector<Command_Case> cases = {
      {"one.txt one.txt", "", "Case 1: 1\nCase 2: 1\n", 0, ""},
      {"one.txt - one.txt", "1 0 5 0100 7 ", "Case 1: 1\nCase 2: 0\nCase 3: 1\n", 0, ""},
      {"",
       "\xEF\xBB\xBF"
       "1 0 5 0900 1",
       "Case 1: 1\n", 0, ""},
      {"marked.txt", "", "Illegal time975\nCase 1: 1\n", 0, ""},
      {"one.txt -", "1 0 5 \xEF\xBB\xBF", "Case 1: 1\n", 1,
       "select-students: line 1: '\\xef\\xbb\\xbf' is not an integer\n"},
      {"count.txt rest.txt", "", "Case 1: 1\n", 0, ""},
      {"empty.txt one.txt empty.txt", "", "Case 1: 1\n", 0, ""},
      {"one.txt bad.txt", "", "Case 1: 1\n", 1,
       "select-students: bad.txt:3: 'x' is not an integer\n"},
      {"-j 4 one.txt wide.txt", "", "Case 1: 1\n", 1,
       "select-students: wide.txt:3: '99999999999' does not fit in 32 bits\n"},
      {"one.txt cut.txt", "", "Case 1: 1\n", 1,
       "select-students: cut.txt:2: the input ends inside case 2\n"},
      {"one.txt missing.txt one.txt", "", "Case 1: 1\n", 2,
       "select-students: missing.txt: No such file or directory\n"},
      {"one.txt .", "", "Case 1: 1\n", 2, "select-students: .: Is a directory\n"},
      {"-- -", "1 0 5 0900 1", "Case 1: 1\n", 0, ""},

      {"--bogus one.txt", "", "", 3, "select-students: unrecognized option '--bogus'\n" + usage},
      {"one.txt -x", "", "", 3, "select-students: invalid option -- 'x'\n" + usage},
      {"-j 3 one.txt --jobs=2 one.txt", "", "Case 1: 1\nCase 2: 1\n", 0, ""},
      {"-j0 one.txt", "", "", 3,
       "select-students: invalid number of jobs '0': give 1 to 1024\n" + usage},
      {"--jobs=2x", "", "", 3,
       "select-students: invalid number of jobs '2x': give 1 to 1024\n" + usage},
      {"one.txt -j", "", "", 3, "select-students: option requires an argument -- 'j'\n" + usage},
      {"--jobs", "", "", 3, "select-students: option '--jobs' requires an argument\n" + usage},
      // Each selection here is the only best one.
      {"--chosen", "3 10 4 0900 2 0905 1 0920 3 1 0 0 0900 1 2 0 9 0900 4 0900 3",
       "Case 1: 2\nChosen 1: 2 3\nCase 2: 0\nChosen 2:\nCase 3: 1\nChosen 3: 2\n", 0, ""},
      {"--chosen -j 2 one.txt", "", "Case 1: 1\nChosen 1: 1\n", 0, ""},
      // Cases numbered from a first number, to the last one that 64 bits
      // hold; past it a case stops the run at its count.
      {"--first-case=41 one.txt - one.txt", "1 0 5 0100 7", "Case 41: 1\nCase 42: 0\nCase 43: 1\n",
       0, ""},
      {"--first-case=1 -j1 one.txt", "", "Case 1: 1\n", 0, ""},
      {"one.txt --fi 007 -j 2 cut.txt", "", "Case 7: 1\n", 1,
       "select-students: cut.txt:2: the input ends inside case 8\n"},
      {"--chosen --first-case 9223372036854775807 one.txt", "",
       "Case 9223372036854775807: 1\nChosen 9223372036854775807: 1\n", 0, ""},
      {"--first-case=9223372036854775806 one.txt one.txt one.txt", "",
       "Case 9223372036854775806: 1\nCase 9223372036854775807: 1\n", 1,
       "select-students: one.txt:1: case numbers end at 9223372036854775807\n"},
      {"--first-case=0 one.txt", "", "", 3, refused_first("0")},
      {"--first-case=9223372036854775808", "", "", 3, refused_first("9223372036854775808")},
      {"--first-case -3", "", "", 3, refused_first("-3")},
      {"--first-case=", "", "", 3, refused_first("")},
      {"--first-case=+5", "", "", 3, refused_first("+5")},
      {"--first-case=5x", "", "", 3, refused_first("5x")},
      {"--first-case=one", "", "", 3, refused_first("one")},
      {"--first-case ' 5'", "", "", 3, refused_first(" 5")},
      {"one.txt --first-case", "", "", 3,
       "select-students: option '--first-case' requires an argument\n" + usage},
      {"--help=yes", "", "", 3,
       "select-students: option '--help' doesn't allow an argument\n" + usage},
      // A refused option is named by its letter, by its full long name or,
      // when unknown, as written: also inside a cluster of short options.
      {"--jobs=3 -xy", "", "", 3, "select-students: invalid option -- 'x'\n" + usage},
      {"--chosen -hy one.txt", "", "", 3, "select-students: invalid option -- 'h'\n" + usage},
      {"-j3 -c", "", "", 3, "select-students: invalid option -- 'c'\n" + usage},
      {"--he=1", "", "", 3, "select-students: option '--help' doesn't allow an argument\n" + usage},
      {"--ch=", "", "", 3,
       "select-students: option '--chosen' doesn't allow an argument\n" + usage},
      {"--jo", "", "", 3, "select-students: option '--jobs' requires an argument\n" + usage},
      {"--bogus=1", "", "", 3, "select-students: unrecognized option '--bogus=1'\n" + usage},
      // A usage error anywhere wins over --help and --version.
      {"--help --bogus", "", "", 3, "select-students: unrecognized option '--bogus'\n" + usage},
      {"--version one.txt -x", "", "", 3, "select-students: invalid option -- 'x'\n" + usage},
      {"--help -j 0", "", "", 3,
       "select-students: invalid number of jobs '0': give 1 to 1024\n" + usage},
      {"--version --jobs", "", "", 3,
       "select-students: option '--jobs' requires an argument\n" + usage},
      {"one.txt -- --help", "", "Case 1: 1\n", 2,
       "select-students: --help: No such file or directory\n"},
  };
  for (const Command_Case& c : cases) {
    const Outcome outcome = Run_On(c.input, "cd " + dir + " && ", c.args);
    EXPECT_EQ(outcome.out, c.out) << "args: " << c.args;
    EXPECT_EQ(outcome.err, c.err) << "args: " << c.args;
    EXPECT_EQ(outcome.status, c.status) << "args: " << c.args;
  }
  const Outcome version = Run_On("", "", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1),
            "select-students " SELECT_STUDENTS_VERSION "\n");
  EXPECT_NE(version.out.find("\ntokenizer: "), std::string::npos);
  const Outcome help = Run_On("", "", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: select-students [OPTION]... [FILE]...\n", 0), 0u);
  // For a terminal of 80 columns, which would wrap a longer line.
  std::istringstream help_lines(help.out);
  for (std::string text; std::getline(help_lines, text);) EXPECT_LE(text.size(), 80u) << text;
  // Of --help and --version the first answers, once the whole command line
  // is found good, and no FILE is read.
  const std::vector<std::pair<std::string, std::string>> first_answers = {
      {"--help --version", help.out},
      {"-j 3 --chosen --version --help missing.txt", version.out},
      {"missing.txt --help -j2", help.out},
  };
  for (const auto& [args, out] : first_answers) {
    const Outcome outcome = Run_On("", "cd " + dir + " && ", args);
    EXPECT_EQ(outcome.out, out) << "args: " << args;
    EXPECT_EQ(outcome.err, "") << "args: " << args;
    EXPECT_EQ(outcome.status, 0) << "args: " << args;
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
