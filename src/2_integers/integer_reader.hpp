// Turns bytes into signed 32-bit integers. Whitespace is space, tab, newline,
// vertical tab, form feed and carriage return; a token is a maximal run of
// other bytes, and it is an integer when it is an optional sign followed by
// decimal digits whose value fits in 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "1_bytes/input.hpp"

enum class Token_Kind {
  Integer,      // value holds it
  End,          // the input ended before another token
  Not_Integer,  // Integer_Reader::bad_token holds the token's opening bytes
  Read_Failed,  // Integer_Reader::error holds the errno value
  Stopped,      // before_wait refused to let the reader wait for input
};

struct Token {
  Token_Kind kind;
  std::int32_t value;
  std::int64_t line;  // 1-based line of the token, or of the end of input
};

struct Integer_Reader {
  Read_Function source;
  // Runs before every read of the source, that is whenever the program is
  // about to wait for input; returning false stops the reader.
  std::function<bool()> before_wait;
  std::vector<char> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  std::int64_t line = 1;
  bool ended = false;
  bool stopped = false;
  int error = 0;
  // The first bytes of the last token that was not an integer, for messages.
  std::string bad_token;
};

constexpr std::size_t kReadBlock = 256 * 1024;

// block_size is a parameter so that tests can split tokens across reads.
Integer_Reader Make_Integer_Reader(Read_Function source,
                                   std::function<bool()> before_wait,
                                   std::size_t block_size = kReadBlock);

Token Next_Integer(Integer_Reader& reader);
