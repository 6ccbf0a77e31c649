// The stream call of the C interface, through its public header, against
// the C++ call it stands on: the same bytes, status and report for every
// kind of input and output, and the struct's own refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

#if defined(SELECT_STUDENTS_FAILING_ALLOCATIONS)
#include "failing_allocations.hpp"
#endif

namespace {

using select_students::Run_Stream;
using select_students::Stream_Input;
using select_students::Stream_Options;
using select_students::Stream_Output;
using select_students::Stream_Result;

// The file is read in binary, so its bytes come back as they are stored. A path that cannot be
// opened gives an empty string, not a failure.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Must stay above kInputPath: objects in one file are initialised in order, and the path is built
// from this string.
const std::string kExamples = SELECT_STUDENTS_EXAMPLES;
const std::string kInputPath = kExamples + "/input.txt";

// Returning 0 tells the call that all the bytes were taken; a failing writer returns an errno
// value instead, as Fail_Writes does.
int Append(void* context, const char* bytes, std::size_t size) {
#if defined(SELECT_STUDENTS_FAILING_ALLOCATIONS)
  // The test's own sink, whose memory is not the call's.
  const failing_allocations::Exempt exempt;
#endif
  // The context must be the std::string that Bytes_To_Text stored; nothing checks the type behind
  // the void pointer.
  static_cast<std::string*>(context)->append(bytes, size);
  return 0;
}

// A struct that reads bytes and appends its output to *text, with room for
// the error line in *line.
select_students_stream Bytes_To_Text(std::string_view bytes, std::string* text,
                                     std::vector<char>* line) {
  // Fields not set below keep the initialiser's defaults: jobs 0, chosen 0 and first_case 1.
  select_students_stream stream = SELECT_STUDENTS_STREAM_INIT;
  stream.input = SELECT_STUDENTS_INPUT_BYTES;
  // The struct only points at the bytes, the text and the line buffer, so all three must outlive
  // the run, and the buffer must not be resized before it.
  stream.input_bytes = bytes.data();
  stream.input_byte_count = bytes.size();
  stream.output = SELECT_STUDENTS_OUTPUT_WRITE;
  stream.output_write = Append;
  stream.output_context = text;
  // The buffer holds no NUL until the call writes one, so error_line can be read as a C string
  // only after a call that ended it.
  line->assign(512, 'x');
  stream.error_line = line->data();
  stream.error_line_size = line->size();
  return stream;
}

// What a call gave: its status, output and report.
struct Outcome {
  int status;
  std::string output;
  // Kept as an int, so that the code from the C struct and the C++ enum's value can be compared.
  int failure;
  int error_number;
  std::string error_line;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest finds this by its name and argument type and prints a failed comparison in words,
// instead of as the struct's raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "status " << outcome.status << ", failure " << outcome.failure << ", errno "
       << outcome.error_number << ", line '" << outcome.error_line << "', output '"
       << outcome.output << "'";
}

// Runs the struct, whose output goes to *text, and checks that the
// reported length is the line's.
Outcome C_Outcome(select_students_stream& stream, const std::string& text) {
  // The run has to come before text is copied into the outcome: text refers to the string that the
  // run appends to.
  const int status = select_students_run(&stream);
  // A std::string must not be built from a null pointer, so a missing buffer counts as an empty
  // line.
  const std::string line = stream.error_line == nullptr ? "" : stream.error_line;
  // Holds only where the buffer takes the whole line. A cut line reports more than it holds, so
  // the test of small buffers calls select_students_run itself.
  EXPECT_EQ(stream.error_line_length, line.size());
  return {status, text, stream.failure, stream.error_number, line};
}

Outcome Cpp_Outcome(const Stream_Input& input, const Stream_Options& options) {
  std::string text;
  const Stream_Result result = Run_Stream(input, Stream_Output::Append_To(text), options);
  // The cast compares the C++ enum with the C constants by number, so the two sets must keep the
  // same values.
  return {result.exit_status, text, static_cast<int>(result.failure), result.error_number,
          result.error_line};
}

TEST(CStream, AnswersTheExampleAsTheProgram) {
  const std::string input = Contents(kInputPath);
  std::string text;
  std::vector<char> line;
  select_students_stream stream = Bytes_To_Text(input, &text, &line);
  const Outcome outcome = C_Outcome(stream, text);
  EXPECT_EQ(outcome, (Outcome{0, Contents(kExamples + "/expected-output.txt"),
                              SELECT_STUDENTS_FAILURE_NONE, 0, ""}));
}

// Bytes in and a callback out give what the C++ call gives, options and
// failures alike.
TEST(CStream, GivesWhatTheCppCallGives) {
  struct Case {
    const char* what;
    std::string input;
    int chosen;
    std::int64_t first_case;
    unsigned jobs;
  };
  const std::string example = Contents(kInputPath);
  // Counting from INT64_MAX - 1 leaves two case numbers, fewer than the example has cases, so the
  // numbers run out partway. The rows from 0 and -1 lie below the default first case, 1.
  const std::vector<Case> cases = {
      {"the example, chosen", example, 1, 1, 0},
      {"the example from case 41, one job", example, 0, 41, 1},
      {"the largest first case", example, 1, INT64_MAX, 2},
      {"warnings, then a token that is no integer", "2 10 5\n0975 1\n0999 2\n1 0 1\n09x5 1\n", 0, 1,
       0},
      {"a negative budget in case 2", "1 0 5\n0900 1\n1 0 -1\n0900 1\n0\n", 1, 7, 0},
      {"the input ends inside a case", "3 10 5\n0900 2\n", 0, 1, 0},
      {"no count at all", "", 0, 1, 0},
      {"case numbers that run out", example, 0, INT64_MAX - 1, 0},
      {"first case 0", example, 0, 0, 0},
      {"first case -1", example, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so that no row sees output or an error line left by the row
    // before.
    std::string text;
    std::vector<char> line;
    select_students_stream stream = Bytes_To_Text(c.input, &text, &line);
    stream.chosen = c.chosen;
    stream.first_case = c.first_case;
    stream.jobs = c.jobs;
    Stream_Options options;
    // The C field is an int and the C++ option a bool: nonzero turns it on.
    options.chosen = c.chosen != 0;
    options.first_case = c.first_case;
    options.jobs = c.jobs;
    // What to expect is not spelled out: both calls get the same bytes and options, so a reworded
    // message needs no change here as long as both give it.
    EXPECT_EQ(C_Outcome(stream, text), Cpp_Outcome(Stream_Input::Bytes(c.input), options))
        << c.what;
  }
}

// The table above has this case too, but checks only that the two calls agree. Here the status and
// the failure code themselves are fixed.
TEST(CStream, RefusesTheFirstCaseZeroAsAUsageError) {
  std::string text;
  std::vector<char> line;
  const std::string input = Contents(kInputPath);
  select_students_stream stream = Bytes_To_Text(input, &text, &line);
  stream.first_case = 0;
  EXPECT_EQ(select_students_run(&stream), 3);
  EXPECT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_BAD_OPTION);
  EXPECT_EQ(text, "");
  EXPECT_NE(std::string_view(stream.error_line).find("first case"), std::string_view::npos)
      << stream.error_line;
}

// A reader that hands out its bytes a few at a time.
struct Trickle {
  // What is still to be handed out. It is a view, so the string behind it must live as long as the
  // reader is used.
  std::string_view bytes;
  std::size_t most;
  int calls = 0;
};

// With most at 7, twenty bytes go out as 7, 7 and 6, and the next call returns 0, which ends the
// input.
std::ptrdiff_t Read_Trickle(void* context, char* buffer, std::size_t size) {
  auto& trickle = *static_cast<Trickle*>(context);
  ++trickle.calls;
  // Taking size into the minimum keeps the copy inside the caller's buffer, however large most is.
  const std::size_t given = std::min({size, trickle.most, trickle.bytes.size()});
  std::memcpy(buffer, trickle.bytes.data(), given);
  trickle.bytes.remove_prefix(given);
  return static_cast<std::ptrdiff_t>(given);
}

// A file of the text, open for reading, removed as it closes.
std::FILE* File_Of(std::string_view text) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return nullptr;
  std::fwrite(text.data(), 1, text.size(), file);
  // Needed before the descriptor is used: it flushes what stdio still holds and moves the offset
  // back to the start. Without it a read through fileno would begin after the text or miss some of
  // it.
  std::rewind(file);
  return file;
}

TEST(CStream, ReadsEveryKindOfInputAlike) {
  const std::string input = Contents(kInputPath);
  const std::string expected = Contents(kExamples + "/expected-output.txt");
  // The example cut after its third case, as two files: the second file's
  // numbers count on from the first's.
  const std::size_t cut = input.find("4 0 10");
  // Stops the test here if the example no longer has this line, as substr would throw at npos.
  ASSERT_NE(cut, std::string::npos);
  const std::string first_half = testing::TempDir() + "c_stream_first.txt";
  const std::string second_half = testing::TempDir() + "c_stream_second.txt";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the run opens it.
  std::ofstream(first_half, std::ios::binary) << input.substr(0, cut);
  std::ofstream(second_half, std::ios::binary) << input.substr(cut);
  // These pointers look into the two path strings, which must stay unchanged until the loop is
  // done.
  const char* const halves[] = {first_half.c_str(), second_half.c_str()};
  const char* const whole[] = {kInputPath.c_str()};
  std::FILE* file = File_Of(input);
  ASSERT_NE(file, nullptr);
  // Seven bytes a call lets a read end in the middle of a line or a number, which the answer must
  // not show.
  Trickle trickle{input, 7};

  struct Case {
    const char* what;
    int kind;
    int fd;
    const char* const* paths;
    std::size_t path_count;
    std::string_view bytes;
    Trickle* trickle;
    std::string_view output;
  };
  const Case cases[] = {
      {"one file", SELECT_STUDENTS_INPUT_FILES, -1, whole, 1, {}, nullptr, expected},
      {"two files", SELECT_STUDENTS_INPUT_FILES, -1, halves, 2, {}, nullptr, expected},
      {"no file", SELECT_STUDENTS_INPUT_FILES, -1, nullptr, 0, {}, nullptr, ""},
      {"a descriptor", SELECT_STUDENTS_INPUT_FD, fileno(file), nullptr, 0, {}, nullptr, expected},
      {"bytes", SELECT_STUDENTS_INPUT_BYTES, -1, nullptr, 0, input, nullptr, expected},
      {"a reader", SELECT_STUDENTS_INPUT_READ, -1, nullptr, 0, {}, &trickle, expected},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<char> line;
    select_students_stream stream = Bytes_To_Text(c.bytes, &text, &line);
    // Replaces the kind that Bytes_To_Text set. The fields of the other kinds are filled in as
    // well, and only those that belong to this kind may count.
    stream.input = c.kind;
    stream.input_paths = c.paths;
    stream.input_path_count = c.path_count;
    stream.input_fd = c.fd;
    // Set in every row, though only the reader's row has a context: a call of it for another kind
    // would go through a null pointer.
    stream.input_read = Read_Trickle;
    stream.input_context = c.trickle;
    EXPECT_EQ(C_Outcome(stream, text),
              (Outcome{0, std::string(c.output), SELECT_STUDENTS_FAILURE_NONE, 0, ""}))
        << c.what;
  }
  // Shows that the input really came in small pieces. Twenty bytes take three calls, and 20 / 7 is
  // 2; for an exact multiple of seven it takes the call that returns 0 to pass.
  EXPECT_GT(trickle.calls, static_cast<int>(input.size() / 7));
  // Closed only after the loop, as the descriptor's row reads from it and closing removes the
  // file.
  std::fclose(file);
  std::remove(first_half.c_str());
  std::remove(second_half.c_str());
}

TEST(CStream, WritesToADescriptor) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string input = Contents(kInputPath);
  std::string unused;
  std::vector<char> line;
  select_students_stream stream = Bytes_To_Text(input, &unused, &line);
  stream.output = SELECT_STUDENTS_OUTPUT_FD;
  stream.output_fd = fileno(file);
  // A null writer is refused when the output is a callback, but must not matter when it is a
  // descriptor.
  stream.output_write = nullptr;
  EXPECT_EQ(select_students_run(&stream), 0);
  // The run wrote through the descriptor and left its offset at the end, so stdio has to go back
  // to the start before it reads.
  std::rewind(file);
  std::string written;
  // The variable is an int, so that EOF stays distinct from a byte of value 0xff.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) written += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ(written, Contents(kExamples + "/expected-output.txt"));
}

// A writer reports failure as a positive errno value, since 0 is its success.
int Fail_Writes(void*, const char*, std::size_t) { return ENOSPC; }

// A reader reports failure as a negated errno value, since 0 and above are counts of bytes.
std::ptrdiff_t Fail_Reads(void*, char*, std::size_t) { return -EIO; }

// Claims one byte more than the buffer holds without writing any. The call has to refuse the count
// itself, which the table expects as EINVAL.
std::ptrdiff_t Overfill(void*, char*, std::size_t size) {
  return static_cast<std::ptrdiff_t>(size) + 1;
}

// Negated, this is INT_MAX, the largest value that error_number can carry, so it must come through
// unchanged.
std::ptrdiff_t Fail_Most(void*, char*, std::size_t) { return -INT_MAX; }

// The negation of PTRDIFF_MIN does not fit in a ptrdiff_t, so a plain minus would overflow. The
// table expects EINVAL in its place.
std::ptrdiff_t Fail_Beyond_Int(void*, char*, std::size_t) { return PTRDIFF_MIN; }

TEST(CStream, ReportsAFailedReadOrWrite) {
  const std::string input = Contents(kInputPath);
  struct Case {
    const char* what;
    std::ptrdiff_t (*read)(void*, char*, std::size_t);
    int (*write)(void*, const char*, std::size_t);
    int failure;
    int error_number;
    std::string_view line;
  };
  const Case cases[] = {
      {"a failed write", nullptr, Fail_Writes, SELECT_STUDENTS_FAILURE_UNWRITABLE, ENOSPC,
       "write error: "},
      {"a failed read", Fail_Reads, Append, SELECT_STUDENTS_FAILURE_UNREADABLE, EIO,
       "read error: "},
      {"a reader that gives more than its buffer holds", Overfill, Append,
       SELECT_STUDENTS_FAILURE_UNREADABLE, EINVAL, "read error: "},
      {"the largest errno value", Fail_Most, Append, SELECT_STUDENTS_FAILURE_UNREADABLE, INT_MAX,
       "read error: "},
      {"an errno value beyond an int", Fail_Beyond_Int, Append, SELECT_STUDENTS_FAILURE_UNREADABLE,
       EINVAL, "read error: "},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<char> line;
    select_students_stream stream = Bytes_To_Text(input, &text, &line);
    // A row without a reader keeps the example's bytes as its input, so that the writer is what
    // fails.
    if (c.read != nullptr) {
      stream.input = SELECT_STUDENTS_INPUT_READ;
      stream.input_read = c.read;
    }
    stream.output_write = c.write;
    EXPECT_EQ(select_students_run(&stream), 2) << c.what;
    EXPECT_EQ(stream.failure, c.failure) << c.what;
    EXPECT_EQ(stream.error_number, c.error_number) << c.what;
    // The text is taken from strerror at run time, as its wording differs between platforms, above
    // all for a number that names no error.
    EXPECT_EQ(stream.error_line,
              "select-students: " + std::string(c.line) + std::strerror(c.error_number) + "\n")
        << c.what;
    EXPECT_EQ(text, "") << c.what;
  }
}

TEST(CStream, ReportsAMissingFile) {
  // Cases without the final count, so that the next file is opened.
  const std::string input = Contents(kInputPath);
  const std::string cases = testing::TempDir() + "c_stream_cases.txt";
  // Cuts at the last "0\n", which is the final count's line, so the first file ends between two
  // cases.
  std::ofstream(cases, std::ios::binary) << input.substr(0, input.rfind("0\n"));
  const std::string missing = testing::TempDir() + "c_stream_missing.txt";
  // A file left under this name by something else would let the open succeed.
  std::remove(missing.c_str());
  const char* const paths[] = {cases.c_str(), missing.c_str()};
  std::string text;
  std::vector<char> line;
  select_students_stream stream = Bytes_To_Text("", &text, &line);
  stream.input = SELECT_STUDENTS_INPUT_FILES;
  stream.input_paths = paths;
  stream.input_path_count = 2;
  EXPECT_EQ(select_students_run(&stream), 2);
  EXPECT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_UNREADABLE);
  EXPECT_EQ(stream.error_number, ENOENT);
  EXPECT_EQ(stream.error_line, "select-students: " + missing + ": " + std::strerror(ENOENT) + "\n");
  // The first file's cases stay answered, as the program leaves them.
  EXPECT_EQ(text, Contents(kExamples + "/expected-output.txt"));
  std::remove(cases.c_str());
}

// A buffer too small for the line holds as much of it as it can and a NUL,
// and the whole length is reported; nothing past the size is written.
TEST(CStream, CutsTheErrorLineToTheBuffer) {
  // The third number is the case's budget, and a negative one is refused, which gives an error
  // line to cut.
  const std::string input = "1 0 -5\n0900 1\n";
  const std::string whole = Cpp_Outcome(Stream_Input::Bytes(input), {}).error_line;
  // Makes sure that size 20 really cuts the line.
  ASSERT_GT(whole.size(), 20U);
  // The sizes stand around each edge: no room, room for the NUL alone, one character, a cut line,
  // one byte short of the line with its NUL, an exact fit, and a byte to spare.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{20},
                                 whole.size(), whole.size() + 1, whole.size() + 2}) {
    std::string text;
    std::vector<char> unused;
    select_students_stream stream = Bytes_To_Text(input, &text, &unused);
    // One byte more than the call is told of, so that a write past the size would replace the last
    // '#'.
    std::vector<char> buffer(size + 1, '#');
    stream.error_line = buffer.data();
    stream.error_line_size = size;
    EXPECT_EQ(select_students_run(&stream), 1);
    EXPECT_EQ(stream.error_line_length, whole.size()) << size;
    // Size 20 keeps 19 characters, then the NUL, then the one '#' past the size. Size 0 keeps
    // nothing, not even a NUL, so its only '#' must survive.
    const std::size_t kept = size == 0 ? 0 : std::min(size - 1, whole.size());
    std::string expected = whole.substr(0, kept);
    if (size > 0) expected += '\0';
    expected.append(buffer.size() - expected.size(), '#');
    // Built with its length, since a C string would end at the NUL and hide the bytes after it.
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected) << size;
  }
  // No buffer at all: the length alone.
  std::string text;
  std::vector<char> unused;
  select_students_stream stream = Bytes_To_Text(input, &text, &unused);
  stream.error_line = nullptr;
  // A size without a buffer must not lead to a write: the null pointer decides.
  stream.error_line_size = 100;
  EXPECT_EQ(select_students_run(&stream), 1);
  EXPECT_EQ(stream.error_line_length, whole.size());
  EXPECT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_REFUSED_INPUT);
}

int Count_Writes(void* context, const char*, std::size_t) {
  ++*static_cast<int*>(context);
  return 0;
}

// Returns 0, the end of the input, after counting the call.
std::ptrdiff_t Count_Reads(void* context, char*, std::size_t) {
  ++*static_cast<int*>(context);
  return 0;
}

// A struct whose fields name no input or output is refused with status 3
// and a line that says which field, before anything is read or written.
TEST(CStream, RefusesFieldsOutOfRange) {
  // Serves two rows: read from its start, the null is path 1; read from its second element, the
  // null is path 0.
  const char* const null_path[] = {"-", nullptr};
  struct Case {
    const char* what;
    // A plain function pointer, which only a lambda without captures converts to, so the paths
    // come in as an argument.
    void (*spoil)(select_students_stream&, const char* const* paths);
    std::string_view line;
  };
  const Case cases[] = {
      {"input kind 0", [](select_students_stream& s, const char* const*) { s.input = 0; },
       "invalid input kind 0: give 1 to 4"},
      {"input kind 5", [](select_students_stream& s, const char* const*) { s.input = 5; },
       "invalid input kind 5: give 1 to 4"},
      {"input kind -1", [](select_students_stream& s, const char* const*) { s.input = -1; },
       "invalid input kind -1: give 1 to 4"},
      {"output kind 0", [](select_students_stream& s, const char* const*) { s.output = 0; },
       "invalid output kind 0: give 1 to 2"},
      {"output kind 3", [](select_students_stream& s, const char* const*) { s.output = 3; },
       "invalid output kind 3: give 1 to 2"},
      {"null paths",
       [](select_students_stream& s, const char* const*) {
         s.input = SELECT_STUDENTS_INPUT_FILES;
         s.input_path_count = 1;
       },
       "input_paths is null"},
      {"a null path after another",
       [](select_students_stream& s, const char* const* paths) {
         s.input = SELECT_STUDENTS_INPUT_FILES;
         s.input_paths = paths;
         s.input_path_count = 2;
       },
       "input_paths[1] is null"},
      {"a null first path",
       [](select_students_stream& s, const char* const* paths) {
         s.input = SELECT_STUDENTS_INPUT_FILES;
         s.input_paths = paths + 1;
         s.input_path_count = 1;
       },
       "input_paths[0] is null"},
      {"null bytes, one of them",
       [](select_students_stream& s, const char* const*) {
         // The count has to be above zero: null with no bytes is accepted, as
         // TakesEmptyBytesWithoutAPointer checks.
         s.input_bytes = nullptr;
         s.input_byte_count = 1;
       },
       "input_bytes is null"},
      {"no reader",
       [](select_students_stream& s, const char* const*) {
         s.input = SELECT_STUDENTS_INPUT_READ;
         s.input_read = nullptr;
       },
       "input_read is null"},
      {"no writer", [](select_students_stream& s, const char* const*) { s.output_write = nullptr; },
       "output_write is null"},
  };
  for (const Case& c : cases) {
    int reads = 0;
    int writes = 0;
    std::vector<char> line;
    std::string unused;
    select_students_stream stream = Bytes_To_Text("1 0 1\n0900 1\n", &unused, &line);
    stream.input_read = Count_Reads;
    stream.input_context = &reads;
    stream.output_write = Count_Writes;
    stream.output_context = &writes;
    // Comes after the counters are set up, as a row may replace the fields they use: the one
    // without a writer would otherwise get Count_Writes back.
    c.spoil(stream, null_path);
    EXPECT_EQ(select_students_run(&stream), 3) << c.what;
    EXPECT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_BAD_OPTION) << c.what;
    EXPECT_EQ(stream.error_line, "select-students: " + std::string(c.line) + "\n") << c.what;
    EXPECT_EQ(reads + writes, 0) << c.what;
  }
}

TEST(CStream, TakesEmptyBytesWithoutAPointer) {
  std::string text;
  std::vector<char> line;
  select_students_stream stream = Bytes_To_Text("", &text, &line);
  // Bytes_To_Text stored the literal's address, so the null has to be set afterwards.
  stream.input_bytes = nullptr;
  EXPECT_EQ(C_Outcome(stream, text), Cpp_Outcome(Stream_Input::Bytes(""), {}));
}

TEST(CStream, RefusesAStructTooSmallOrMissing) {
  EXPECT_EQ(select_students_run(nullptr), 3);

  // Zeroed whole, size too: refused, with no room for a report.
  select_students_stream zeroed;
  std::memset(&zeroed, 0, sizeof zeroed);
  // With size 0 the call cannot count on any field being there, so the status is the only answer
  // to check.
  EXPECT_EQ(select_students_run(&zeroed), 3);

  // Zeroed but for its size and a buffer: no input is named.
  std::vector<char> line(200, 'x');
  zeroed.size = sizeof zeroed;
  zeroed.error_line = line.data();
  zeroed.error_line_size = line.size();
  EXPECT_EQ(select_students_run(&zeroed), 3);
  EXPECT_EQ(zeroed.failure, SELECT_STUDENTS_FAILURE_BAD_OPTION);
  EXPECT_STREQ(zeroed.error_line, "select-students: invalid input kind 0: give 1 to 4\n");

  // Too small for this version, but with room for the report: told why,
  // and nothing past its size is read or written.
  const std::size_t sizes[] = {offsetof(select_students_stream, input),
                               sizeof(select_students_stream) - 1};
  for (const std::size_t size : sizes) {
    int writes = 0;
    std::string unused;
    // Refills line with 512 bytes, which may move it, so zeroed.error_line must not be used from
    // here on.
    select_students_stream small = Bytes_To_Text("1 0 1\n0900 1\n", &unused, &line);
    small.output_write = Count_Writes;
    small.output_context = &writes;
    small.size = size;
    EXPECT_EQ(select_students_run(&small), 3) << size;
    EXPECT_EQ(small.failure, SELECT_STUDENTS_FAILURE_BAD_OPTION) << size;
    EXPECT_EQ(small.error_line, "select-students: invalid stream size " + std::to_string(size) +
                                    ": give at least " +
                                    std::to_string(sizeof(select_students_stream)) + "\n");
    EXPECT_EQ(writes, 0);
  }

  // Too small even for the report: nothing is written.
  std::string unused;
  select_students_stream tiny = Bytes_To_Text("", &unused, &line);
  // The struct ends before error_number, so the report does not fit as a whole and no part of it
  // may be written.
  tiny.size = offsetof(select_students_stream, error_number);
  // Marks that a report would overwrite, so that finding them unchanged shows that nothing was
  // written.
  tiny.failure = -7;
  tiny.error_line_length = 99;
  line[0] = 'x';
  EXPECT_EQ(select_students_run(&tiny), 3);
  EXPECT_EQ(tiny.failure, -7);
  EXPECT_EQ(tiny.error_line_length, 99U);
  EXPECT_EQ(line[0], 'x');
}

TEST(CStream, TheInitialiserAsksForTheDefaults) {
  const select_students_stream stream = SELECT_STUDENTS_STREAM_INIT;
  EXPECT_EQ(stream.size, sizeof stream);
  // Zero names no kind of input or output, so a caller who forgets to choose one is refused.
  EXPECT_EQ(stream.input, 0);
  EXPECT_EQ(stream.output, 0);
  // Zero would be standard input, a real descriptor; -1 is none.
  EXPECT_EQ(stream.input_fd, -1);
  EXPECT_EQ(stream.output_fd, -1);
  EXPECT_EQ(stream.jobs, 0U);
  EXPECT_EQ(stream.chosen, 0);
  EXPECT_EQ(stream.first_case, 1);
  EXPECT_EQ(stream.interrupted, nullptr);
}

// Cases without end, so that only the interruption ends the call.
std::ptrdiff_t Endless_Cases(void* context, char* buffer, std::size_t size) {
  static constexpr std::string_view kCase = "1 0 1\n0900 1\n";
  // The place in the case's 13 bytes is kept between calls. After a buffer of 20 bytes it is 7,
  // and the next buffer goes on from there, so the cases join without a gap.
  std::size_t& at = *static_cast<std::size_t*>(context);
  for (std::size_t i = 0; i < size; ++i, at = (at + 1) % kCase.size()) buffer[i] = kCase[at];
  return static_cast<std::ptrdiff_t>(size);
}

int Interrupt_After(void* context) {
  // Starting from 3, the first three asks leave 2, 1 and 0 and answer no; the fourth leaves -1 and
  // answers yes, as does each later one. The counter is atomic, so that asks from several threads
  // would still count right.
  return --*static_cast<std::atomic<int>*>(context) < 0 ? 1 : 0;
}

TEST(CStream, StopsWhenInterrupted) {
  std::string text;
  std::vector<char> line;
  select_students_stream stream = Bytes_To_Text("", &text, &line);
  stream.input = SELECT_STUDENTS_INPUT_READ;
  stream.input_read = Endless_Cases;
  std::size_t at = 0;
  stream.input_context = &at;
  std::atomic<int> asks_left = 3;
  stream.interrupted = Interrupt_After;
  stream.interrupted_context = &asks_left;
  // By the shell's convention 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(select_students_run(&stream), 130);
  EXPECT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_INTERRUPTED);
  // A value below zero shows that some ask was answered yes, so the call did not stop for another
  // reason.
  EXPECT_LT(asks_left.load(), 0);
  // Whole lines only: what was written ends with a case's line.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
}

#if defined(SELECT_STUDENTS_FAILING_ALLOCATIONS)
// Memory running out anywhere, as the call's arguments are built or as the
// stream is answered, ends the call with status 2 and its report, and no
// exception reaches C.
TEST(CStream, ReportsMemoryRunningOut) {
  const std::string expected = Contents(kExamples + "/expected-output.txt");
  const char* const paths[] = {kInputPath.c_str()};
  // Each round lets one more allocation succeed before the failure, until a round ends with none
  // failing, so the failure is tried at one place after another.
  for (long k = 0;; ++k) {
    ASSERT_LT(k, 10000) << "too many allocations";
    std::string text;
    std::vector<char> line;
    select_students_stream stream = Bytes_To_Text("", &text, &line);
    stream.input = SELECT_STUDENTS_INPUT_FILES;
    stream.input_paths = paths;
    stream.input_path_count = 1;
    stream.jobs = 1;
    // Set last, after the strings and the buffer are made, so that the test's own allocations use
    // up none of the k.
    failing_allocations::Fail_After(k);
    const int status = select_students_run(&stream);
    // Read before Stop_Failing, and failing is stopped before any check, as GoogleTest allocates
    // memory for its own messages.
    const bool failure_came = failing_allocations::Failed() > 0;
    failing_allocations::Stop_Failing();
    if (!failure_came) {
      // A first round without a failure would mean that the failing allocator is not in use, and
      // the test would have shown nothing.
      EXPECT_GT(k, 0) << "no allocation failed";
      EXPECT_EQ(status, 0);
      EXPECT_EQ(text, expected);
      return;
    }
    ASSERT_EQ(status, 2) << "allocation " << k;
    ASSERT_EQ(stream.failure, SELECT_STUDENTS_FAILURE_NO_MEMORY) << "allocation " << k;
    // Running out of memory is told by the failure code alone; no errno value goes with it.
    ASSERT_EQ(stream.error_number, 0) << "allocation " << k;
    ASSERT_NE(std::string_view(stream.error_line).find("not enough memory"), std::string::npos)
        << "allocation " << k << ": " << stream.error_line;
    ASSERT_EQ(stream.error_line_length, std::strlen(stream.error_line));
  }
}
#endif

}  // namespace
