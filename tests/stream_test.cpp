// The library's stream call and case reader, through the public header,
// against the built program run on the same bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "select_students/select_students.hpp"

namespace {

using select_students::Case_Reader;
using select_students::Run_Stream;
using select_students::Stream_Case;
using select_students::Stream_Input;
using select_students::Stream_Options;
using select_students::Stream_Output;
using select_students::Stream_Result;
using Failure = Stream_Result::Failure;

// Gives "" both for an empty file and for one that cannot be opened, so a comparison against it
// cannot tell the two apart.
std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A file that holds the bytes, removed with the object.
class Temporary_File {
 public:
  explicit Temporary_File(const std::string& bytes) {
    // mkstemp fills in the X's in place, so this must be a writable array, and path_ can take the
    // name only after the call.
    char path[] = "/tmp/select-students-stream-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // A short write counts as a failure too. The descriptor is closed before the result is looked
    // at, so it is released on both ways out.
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    path_ = path;
    if (!written) throw std::runtime_error("cannot write " + path_);
  }
  ~Temporary_File() { unlink(path_.c_str()); }
  // Two objects with the same path would each unlink it, and the first to go would take the file
  // from the other.
  Temporary_File(const Temporary_File&) = delete;
  Temporary_File& operator=(const Temporary_File&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// What one run leaves behind, in the same shape for the program and for the library, so that
// Expect_Same can compare them field by field.
struct Ran {
  std::string out;
  std::string err;
  int status;
};

// The program over the files, with the arguments before them.
Ran Run_Program(const std::string& args, const std::vector<std::string>& files) {
  // These two take the program's streams. They are removed when the function returns, after the
  // result below has read them.
  const Temporary_File out(""), err("");
  std::string command = std::string(SELECT_STUDENTS_BINARY) + " " + args;
  // Arguments and names reach the shell unquoted. A caller can therefore pass a redirection as a
  // "file", and a name with spaces would be split.
  for (const std::string& file : files) command += " " + file;
  command += " >" + out.Path() + " 2>" + err.Path();
  const int raw = std::system(command.c_str());
  // A status of -1 stands for a shell that did not exit normally, or for a command that system
  // could not start.
  return {Slurp(out.Path()), Slurp(err.Path()), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

// The library's error line takes the place of the program's standard error. Whatever was appended
// before a failure stays in out, so partial output is compared as well.
Ran Run_Library(const Stream_Input& input, const Stream_Options& options = {}) {
  std::string out;
  const Stream_Result result = Run_Stream(input, Stream_Output::Append_To(out), options);
  return {out, result.error_line, result.exit_status};
}

void Expect_Same(const Ran& library, const Ran& program) {
  EXPECT_EQ(library.out, program.out);
  EXPECT_EQ(library.err, program.err);
  EXPECT_EQ(library.status, program.status);
}

// Many small cases, a long one with parts in several chunks, illegal
// times among them, and the final count.
std::string Mixed_Stream() {
  std::string text;
  for (int c = 0; c < 300; ++c) {
    // Sizes run from 1 to 12 and start over, 25 rounds in the 300 cases.
    const int students = 1 + c % 12;
    text += std::to_string(students) + " " + std::to_string(c % 50) + " " +
            std::to_string(40 + c % 90) + "\n";
    for (int s = 0; s < students; ++s) {
      // Times stay below 2400 but the last two digits may pass 59: the first student of c = 2 gets
      // 74, which is no time of day. Costs run from 0 to 29.
      text +=
          std::to_string((c * 37 + s * 101) % 2400) + " " + std::to_string((c + s * 7) % 30) + "\n";
    }
  }
  constexpr int kLong = 30000;
  text += std::to_string(kLong) + " 15 100000\n";
  for (int s = 0; s < kLong; ++s) {
    // 7919 and 2400 have no common factor, so the times pass through all 2400 values before one
    // repeats. With 30000 students each value comes 12 or 13 times, legal or not.
    text += std::to_string((s * 7919) % 2400) + " " + std::to_string(s % 97) + "\n";
  }
  // The small case after the long one shows that reading goes on correctly behind it. The lone 0
  // is the final count and is no case of its own.
  text += "2 0 5\n1000 1 1001 2\n0\n";
  return text;
}

TEST(Stream, Writes_The_Programs_Bytes_From_Every_Kind_Of_Input) {
  const std::string text = Mixed_Stream();
  const Temporary_File file(text);
  // Each round runs the program once and then holds four kinds of input to that one result: bytes
  // in memory, a named file, a descriptor and a read function.
  for (const std::string args : {"", "--chosen", "--first-case=41 --chosen", "-j 1"}) {
    SCOPED_TRACE(args);
    const Ran program = Run_Program(args, {file.Path()});
    // Without this, a program that failed in the same way as the library would pass the
    // comparisons.
    ASSERT_EQ(program.status, 0);
    Stream_Options options;
    options.chosen = args.find("chosen") != std::string::npos;
    // These settings repeat by hand what args tells the program, so a new entry in the list needs
    // its counterpart here.
    options.first_case = args.find("first-case") != std::string::npos ? 41 : 1;
    options.jobs = args == "-j 1" ? 1 : 0;
    Expect_Same(Run_Library(Stream_Input::Bytes(text), options), program);
    Expect_Same(Run_Library(Stream_Input::Files({file.Path()}), options), program);
    // Opened anew in each round, because the call moves the offset: a descriptor kept from the
    // round before would start near the end of the file.
    const int fd = open(file.Path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Expect_Same(Run_Library(Stream_Input::Descriptor(fd), options), program);
    // Left just past the final count, before its newline, as the program
    // leaves its standard input, and open.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.size() - 1));
    close(fd);
    std::size_t at = 0;
    const auto read = [&](std::span<char> buffer) -> std::ptrdiff_t {
      // A few bytes at a time, so that tokens are cut between reads.
      const std::size_t count = std::min({buffer.size(), text.size() - at, std::size_t{7}});
      std::copy_n(text.data() + at, count, buffer.data());
      at += count;
      return static_cast<std::ptrdiff_t>(count);
    };
    Expect_Same(Run_Library(Stream_Input::Read_By(read), options), program);
  }
}

// The whole output is compared too, so the answers and warnings given before the bad token must
// also match.
TEST(Stream, Fails_As_The_Program_Fails) {
  const std::vector<std::string> inputs = {
      "1 0 10\n900 5\nx\n",                      // not an integer after a case
      "2 0 10\n900 5\n",                         // ends inside a case
      "1 0 10\n900 5\n1 0 -1\n900 1\n",          // a negative budget
      "2 0 10\n960 1\n900 5\n1 0 10\n900 -3\n",  // a negative cost in a later case
      "1 0 99999999999\n",                       // beyond 32 bits
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const Temporary_File file(input);
    // The second round shows that errors which name a case count from the first number: an input
    // that ends inside its first case ends inside case 7.
    for (const std::string args : {"", "--first-case=7"}) {
      Stream_Options options;
      options.first_case = args.empty() ? 1 : 7;
      const Ran program = Run_Program(args, {file.Path()});
      ASSERT_EQ(program.status, 1);
      // Named as the program names its files, and unnamed as it names its
      // standard input.
      Expect_Same(Run_Library(Stream_Input::Files({file.Path()}), options), program);
      Expect_Same(Run_Library(Stream_Input::Bytes(input), options),
                  Run_Program(args, {"<" + file.Path()}));
      std::string out;
      const Stream_Result result =
          Run_Stream(Stream_Input::Bytes(input), Stream_Output::Append_To(out), options);
      EXPECT_EQ(result.failure, Failure::Refused_Input);
      // The fault lies in the bytes and not in a system call, so there is no errno to report.
      EXPECT_EQ(result.error_number, 0);
    }
  }
}

TEST(Stream, Reports_What_Failed_In_Its_Own_Terms) {
  std::string out;
  const Stream_Result missing =
      Run_Stream(Stream_Input::Files({"/nonexistent/cases.txt"}), Stream_Output::Append_To(out));
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.failure, Failure::Unreadable);
  EXPECT_EQ(missing.error_number, ENOENT);
  EXPECT_EQ(missing.path, "/nonexistent/cases.txt");
  EXPECT_EQ(missing.error_line, Run_Program("", {"/nonexistent/cases.txt"}).err);

  const std::string text = "1 0 10\n900 5\n1 0 10\n900 5\n0\n";
  for (const bool throws : {false, true}) {
    // The writer reports failure in two ways: an errno value it returns is passed on as it is, and
    // an exception it throws is reported as EIO.
    const Stream_Result unwritable =
        Run_Stream(Stream_Input::Bytes(text), Stream_Output::Write_By([throws](std::string_view) {
                     if (throws) throw std::runtime_error("no room");
                     return ENOSPC;
                   }));
    EXPECT_EQ(unwritable.exit_status, 2);
    EXPECT_EQ(unwritable.failure, Failure::Unwritable);
    EXPECT_EQ(unwritable.error_number, throws ? EIO : ENOSPC);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The system's own message after it is left open.
    EXPECT_EQ(unwritable.error_line.rfind("select-students: write error: ", 0), 0u);
  }

  // A reader's failure, and counts that no read can give.
  const std::vector<std::pair<std::function<std::ptrdiff_t(std::span<char>)>, int>> readers = {
      {[](std::span<char>) -> std::ptrdiff_t { return -EACCES; }, EACCES},
      {[](std::span<char> buffer) { return static_cast<std::ptrdiff_t>(buffer.size() + 1); },
       EINVAL},
      {[](std::span<char>) { return std::numeric_limits<std::ptrdiff_t>::min(); }, EINVAL},
  };
  // A negative count is an errno with its sign turned, so -EACCES gives EACCES. One byte more than
  // the buffer holds is impossible, and the smallest ptrdiff_t has no positive counterpart, so
  // both give EINVAL.
  for (const auto& [read, error] : readers) {
    const Stream_Result unreadable =
        Run_Stream(Stream_Input::Read_By(read), Stream_Output::Append_To(out));
    EXPECT_EQ(unreadable.exit_status, 2);
    EXPECT_EQ(unreadable.failure, Failure::Unreadable);
    EXPECT_EQ(unreadable.error_number, error);
    EXPECT_EQ(unreadable.path, "");
  }

  for (const std::int64_t first : {std::int64_t{0}, std::int64_t{-5}}) {
    Stream_Options options;
    options.first_case = first;
    const Stream_Result refused =
        Run_Stream(Stream_Input::Bytes(text), Stream_Output::Append_To(out), options);
    EXPECT_EQ(refused.exit_status, 3);
    EXPECT_EQ(refused.failure, Failure::Bad_Option);
    EXPECT_EQ(refused.error_line, "select-students: invalid first case number '" +
                                      std::to_string(first) + "': give 1 to 9223372036854775807\n");
  }
  // The missing file, the failing readers and the refused options all append to this one string,
  // so one check covers them all.
  EXPECT_EQ(out, "");
}

TEST(Stream, Stops_When_The_Caller_Asks_And_Keeps_Whole_Lines) {
  // Cases without end: only a request to stop ends the call.
  const std::string one_case = "2 30 10\n900 4\n1000 5\n";
  for (const unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    std::size_t at = 0;
    // Fills the whole buffer each time and never returns 0. Since at lives outside the function, a
    // case cut at the end of one buffer goes on in the next.
    const auto read = [&](std::span<char> buffer) -> std::ptrdiff_t {
      for (std::size_t k = 0; k < buffer.size(); ++k, ++at)
        buffer[k] = one_case[at % one_case.size()];
      return static_cast<std::ptrdiff_t>(buffer.size());
    };
    std::string out;
    Stream_Options options;
    options.jobs = jobs;
    int asked = 0;
    // True at the fifth question only. A sixth would get false and raise the count, so the check
    // of asked below also proves that the call does not ask again once told to stop.
    options.interrupted = [&asked] { return ++asked == 5; };
    const Stream_Result result =
        Run_Stream(Stream_Input::Read_By(read), Stream_Output::Append_To(out), options);
    EXPECT_EQ(result.exit_status, 130);
    EXPECT_EQ(result.failure, Failure::Interrupted);
    EXPECT_EQ(result.error_line, "");
    EXPECT_EQ(asked, 5);
    // Every line written is whole, and the cases run in order from 1.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    std::istringstream lines(out);
    std::string line;
    for (long number = 1; std::getline(lines, line); ++number) {
      // Both students fit: 9:00 and 10:00 are 60 minutes apart where 30 are needed, and the costs
      // 4 + 5 = 9 stay within 10.
      ASSERT_EQ(line, "Case " + std::to_string(number) + ": 2");
    }
  }
}

// The cases as the reader hands them, written back as the program reads
// them, with times as minutes.
std::vector<Stream_Case> Read_All(Case_Reader& reader) {
  // An empty Next means either the end of the input or a failure; the caller asks Result
  // afterwards to learn which.
  std::vector<Stream_Case> cases;
  while (auto next = reader.Next()) cases.push_back(std::move(*next));
  return cases;
}

TEST(Case_Reader, Hands_Over_Every_Case_As_Read) {
  const std::string text = Mixed_Stream();
  Case_Reader reader(Stream_Input::Bytes(text), 10);
  const std::vector<Stream_Case> cases = Read_All(reader);
  EXPECT_EQ(reader.Result().exit_status, 0);
  EXPECT_EQ(reader.Result().failure, Failure::None);
  // 300 small cases, the long one and the last small one.
  ASSERT_EQ(cases.size(), 302u);
  // Parsed here by hand: every value in order.
  std::istringstream values(text);
  for (const Stream_Case& read : cases) {
    long count = 0, gap = 0, budget = 0;
    values >> count >> gap >> budget;
    // Stops the test on a mismatch, because the values are read in one pass and a wrong count
    // would shift every later comparison. Students with illegal times are counted too.
    ASSERT_EQ(read.students.size(), static_cast<std::size_t>(count)) << read.number;
    EXPECT_EQ(read.limits.gap, gap);
    EXPECT_EQ(read.limits.budget, budget);
    for (const auto& student : read.students) {
      std::int32_t hhmm = 0, cost = 0;
      values >> hhmm >> cost;
      ASSERT_EQ(student.time, select_students::Minutes_Of(hhmm));
      ASSERT_EQ(student.cost, cost);
    }
  }
  EXPECT_EQ(cases.front().number, 10);
  // 302 cases from number 10 on: 10 + 302 - 1 = 311.
  EXPECT_EQ(cases.back().number, 311);
  // The reader's students answer as the stream call does.
  std::string answers;
  for (const Stream_Case& read : cases) {
    answers += "Case " + std::to_string(read.number) + ": " +
               std::to_string(select_students::Largest_Selection(read.students, read.limits)) +
               "\n";
  }
  Stream_Options options;
  options.first_case = 10;
  const std::string out = Run_Library(Stream_Input::Bytes(text), options).out;
  std::string answered;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The stream call also writes lines about illegal times, which have no counterpart among the
    // answers built from the reader, so only the answer lines are kept.
    if (line.rfind("Case ", 0) == 0) answered += line + "\n";
  }
  EXPECT_EQ(answers, answered);
}

TEST(Case_Reader, Ends_With_The_Programs_Error_After_The_Cases_Before_It) {
  const std::vector<std::pair<std::string, std::size_t>> inputs = {
      {"1 0 10\n900 5\n2 0 10\n960 1\n900 -5\n", 1},
      {"1 0 10\n900 5\n1 0 10\n9x00 5\n", 1},
      {"1 0 10\n900 5\n5000 0 10\n900 5\n", 1},
      {"1 0 -10\n900 5\n", 0},
  };
  // The number beside each input is how many cases come out before the error. A case that breaks
  // partway, as at the cost -5 of a second student, is not handed over at all.
  for (const auto& [input, whole] : inputs) {
    SCOPED_TRACE(input);
    const Temporary_File file(input);
    // Read by path and not from memory, so that the error line names the file just as the
    // program's does.
    Case_Reader reader(Stream_Input::Files({file.Path()}));
    EXPECT_EQ(Read_All(reader).size(), whole);
    const Ran program = Run_Program("", {file.Path()});
    EXPECT_EQ(reader.Result().error_line, program.err);
    EXPECT_EQ(reader.Result().exit_status, program.status);
    EXPECT_EQ(reader.Result().failure, Failure::Refused_Input);
  }
  // The input holds a good case, yet a first number of 0 is refused and the very first Next gives
  // nothing.
  Case_Reader refused(Stream_Input::Bytes("1 0 1\n900 1\n"), 0);
  EXPECT_FALSE(refused.Next());
  EXPECT_EQ(refused.Result().exit_status, 3);
  EXPECT_EQ(refused.Result().failure, Failure::Bad_Option);
}

}  // namespace
