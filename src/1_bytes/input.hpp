// Where the program's bytes come from: a file descriptor, or memory so that
// tests and fuzzers can drive the whole program in-process.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

// The outcome of one read: the number of bytes placed, 0 at the end of the
// input; or, when error is not 0, the errno value of a failed read.
struct Read_Result {
  std::size_t count;
  int error;
};

// Places at least one byte into the buffer unless the input has ended or
// failed. May block.
using Read_Function = std::function<Read_Result(std::span<char> buffer)>;

Read_Function Read_From_Fd(int fd);

// The bytes must outlive the returned function.
Read_Function Read_From_Memory(std::string_view bytes);
