// The whole program over any byte sources and sinks, so that tests and
// fuzzers can run it in-process, and the command line that sets it up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cases/cases.hpp"
#include "io/io.hpp"
#include "parallel/parallel.hpp"
#include "tokens/tokens.hpp"

namespace select_students {

enum class Exit_Status {
  Success = 0,         // the run ended at a count of 0 or less, or at the end of the input
  Refused_Input = 1,   // the input is not a valid stream of cases
  System_Failure = 2,  // opening, reading or writing failed, or memory ran out
  Usage_Error = 3,     // the command line is wrong
  Interrupted = 130,   // a caller of the library asked the run to stop, as a shell tells Ctrl-C
};

// What ended a run early, for callers that report it in their own terms.
struct Run_Report {
  std::optional<Input_Error> error;  // where the input, reading or memory failed
  int write_error = 0;               // the errno value of a failed write
};

struct Run_Options {
  std::size_t read_block = kReadBlock;  // a parameter so that tests can split tokens
  // Threads to answer with; 1 starts no thread of its own. With adapt_jobs
  // (no -j given), fewer where other work takes CPUs as the run starts, of
  // jobs or, with 0, of every CPU this process may use.
  unsigned jobs = 1;
  bool adapt_jobs = false;
  // When every input is a regular file: their total size.
  std::optional<std::uint64_t> known_size;
  // After each answer line, a line naming the students of one best selection.
  bool chosen = false;
  // The number of the first case, from 1 to kLastCase, so that the outputs
  // of inputs of whole cases, answered apart, join as one run's would.
  std::int64_t first_case = 1;
  // Where set, the run writes no case once it is true, and returns
  // Interrupted.
  const std::atomic<bool>* stop = nullptr;
  // Where set, filled with what ended the run early.
  Run_Report* report = nullptr;
  // Whether the process exits once the run returns, as the program's does:
  // its workers are then left for the exit to end.
  bool process_exits_after = false;
};

// Reads cases from the inputs, in order, until a student count of 0 or less
// or the end of the last input, writes their lines to output and any error
// line to errors, and returns the exit status. Output is flushed before
// every wait for input, before an error line and at the end.
Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options = {});

// The plan of a run with these options on this system, as it stands now;
// or with the address space limited to the given room instead, where the
// run shares its process with memory mapped before it.
Run_Plan Plan_For(const Run_Options& options);
Run_Plan Plan_For(const Run_Options& options, std::optional<std::uint64_t> address_space_limit);

// The same by a plan made beforehand.
Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options,
                        const Run_Plan& plan);

// The same over one unnamed input.
Exit_Status Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                        std::size_t read_block = kReadBlock);

// What the command line asks for.
struct Command_Line {
  enum class Action { Run, Help, Version, Usage_Error } action = Action::Run;
  Run_Options options;
  std::vector<std::string> files;  // "-" is standard input; none means it alone
  std::string error;               // for Usage_Error: what is wrong
};

// argv[0] is skipped. Never prints.
Command_Line Parse_Command_Line(int argc, char** argv);

// The texts for --help and --version.
std::string Usage_Text();
std::string Version_Text();

// The sources that the files name.
std::vector<Source> Sources_Of(const std::vector<std::string>& files);

// The total size of the files, where every one is a regular file ("-" is
// standard input); none means standard input alone.
std::optional<std::uint64_t> Known_Size_Of(const std::vector<std::string>& files);

// Runs the program as main does, over the given streams: parses the command
// line, then answers --help, --version or the cases.
Exit_Status Main(int argc, char** argv, const Write_Function& output, const Write_Function& errors);

namespace detail {

// What the answer step makes of a batch. Its lines gather in out's queue
// until the batch is written; a line that memory cannot be found for is
// lost alone, never the lines before it.
template <class Record>
struct Answered {
  Output out{nullptr, {}, 0, kNeverWrite};
  // The long cases that became whole, each answered when the batch is
  // written after text_before bytes of the queue.
  struct Long_Case_Answer {
    std::size_t text_before;
    std::shared_ptr<Long_Case<Record>> whole;
  };
  std::vector<Long_Case_Answer> long_cases;
  std::optional<Input_Error> error;  // where answering stopped
  Basic_Case<Record> current;        // a small case, its memory kept from case to case
};

// Answers the batch's items in order, up to the first failure. The chunk is
// the one it was framed from, whose values its items may lie in. Never
// throws.
template <class Record>
void Answer_Batch(const Basic_Batch<Record>& batch, const Chunk& chunk, Answered<Record>& into);

// Orders the case and puts its lines, with the passes over a long list
// shared out through parallel. Throws std::bad_alloc when memory runs out
// and std::logic_error when a selection does not match its answer.
template <class Record>
void Answer_Case(Output& out, std::int64_t case_number, Basic_Case<Record>& read,
                 const Parallel_For& parallel);

// Runs answer, and makes running out of memory, or a selection that does not
// match its answer, the error of the case that place() then names.
template <class Answer, class Place>
std::optional<Input_Error> Failure_Of(Answer&& answer, Place&& place) {
  try {
    answer();
  } catch (const std::bad_alloc&) {
    return Case_Error(Input_Fault::No_Memory, place());
  } catch (const std::logic_error&) {
    return Case_Error(Input_Fault::Internal, place());
  }
  return std::nullopt;
}

}  // namespace detail

}  // namespace select_students
