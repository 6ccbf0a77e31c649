// The whole program over any byte source and sinks, so that tests and
// fuzzers can run it in-process.
#pragma once

#include <cstddef>

#include "io/io.hpp"
#include "tokens/tokens.hpp"

namespace select_students {

enum class Exit_Status {
  Success = 0,         // the run ended at a count of 0 or less, or at the end of the input
  Refused_Input = 1,   // the input is not a valid stream of cases
  System_Failure = 2,  // reading, writing or memory failed
};

// Reads cases from input until a student count of 0 or less or the end of
// the input, writes their lines to output and any error line to errors, and
// returns the exit status. Output is flushed before every wait for input,
// before an error line and at the end.
Exit_Status Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                        std::size_t read_block = kReadBlock);

}  // namespace select_students
