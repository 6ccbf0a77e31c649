// The whole program over any byte source and sinks, so that tests and
// fuzzers can run it in-process.
#pragma once

#include <cstddef>

#include "1_bytes/input.hpp"
#include "1_bytes/output.hpp"
#include "2_integers/integer_reader.hpp"
#include "3_case/read_case.hpp"

// Reads cases from input until a student count of 0 or less or the end of
// the input, writes their lines to output and any error line to errors, and
// returns the exit status. Output is flushed before every wait for input,
// before an error line and at the end.
int Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                std::size_t read_block = kReadBlock);
