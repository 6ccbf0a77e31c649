// The whole program over any byte sources and sinks, so that tests and
// fuzzers can run it in-process, and the command line that sets it up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cases/cases.hpp"
#include "io/io.hpp"
#include "tokens/tokens.hpp"

namespace select_students {

enum class Exit_Status {
  Success = 0,         // the run ended at a count of 0 or less, or at the end of the input
  Refused_Input = 1,   // the input is not a valid stream of cases
  System_Failure = 2,  // opening, reading or writing failed, or memory ran out
  Usage_Error = 3,     // the command line is wrong
};

struct Run_Options {
  std::size_t read_block = kReadBlock;  // a parameter so that tests can split tokens
  // Threads to answer with; 1 starts no thread of its own.
  unsigned jobs = 1;
  // When every input is a regular file: their total size.
  std::optional<std::uint64_t> known_size;
  // After each answer line, a line naming the students of one best selection.
  bool chosen = false;
};

// Reads cases from the inputs, in order, until a student count of 0 or less
// or the end of the last input, writes their lines to output and any error
// line to errors, and returns the exit status. Output is flushed before
// every wait for input, before an error line and at the end.
Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options = {});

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

// Runs the program as main does, over the given streams: parses the command
// line, then answers --help, --version or the cases.
Exit_Status Main(int argc, char** argv, const Write_Function& output, const Write_Function& errors);

// The parts of a run that its two ways of running share.
namespace detail {

bool Flush_Or_Report(Output& out, const Write_Function& errors);

// Writes out what is queued, then the error, and returns its status.
Exit_Status Report(Output& out, const Write_Function& errors, const Input_Error& error);

// Orders the case and queues its answer line, and with indexed records the
// line naming the chosen students.
template <class Record>
void Answer_Read_Case(Output& out, std::int64_t case_number, Basic_Case<Record>& read);

// Reads, frames and answers on options.jobs threads, with output and errors
// byte for byte those of one thread.
Exit_Status Run_In_Parallel(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                            const Run_Options& options);

}  // namespace detail

}  // namespace select_students
