// What the block tokenizer's own files share; no other stage includes this.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tokens/tokens.hpp"

namespace select_students::detail {

// Whether the bytes, one whole token, are an integer; if so, value holds it.
bool Parse_Token(const char* begin, const char* end, std::int32_t& value);

// Why the bytes, one whole token that Parse_Token refused, are no 32-bit
// integer: Out_Of_Range for a sign and digits, else Not_Integer.
Block_Stop Why_Not_Integer(const char* begin, const char* end);

// Whether a token that the end of a block cuts short has to be read on
// before it can be told what it is: a sign alone, or a sign and digits,
// which the bytes to come make an integer, a number out of range or
// neither. Any other byte already makes it no number, and reading it
// further can stop.
bool Could_Go_On(const char* begin, const char* end);

// The tokenizers over bit masks, one per x86-64 target; only builds that
// have them define them, and only processors that run them may call them.
Block_Result Tokenize_Block_Sse42(const char* data, std::size_t size, bool last, std::int32_t* out,
                                  std::size_t capacity);
Block_Result Tokenize_Block_Avx2(const char* data, std::size_t size, bool last, std::int32_t* out,
                                 std::size_t capacity);

// One chunk of 64 bytes: bit i stands for byte i.
struct Chunk_Masks {
  std::uint64_t space;
  std::uint64_t newline;
  std::uint64_t other;  // neither whitespace nor a digit
};

// Eight bytes as one number, the first byte lowest on the little-endian
// machines that have the mask tokenizers.
inline std::uint64_t Load_Word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Digits '0' to '9' become 0 to 9; any other byte becomes 10 or more.
constexpr std::uint64_t kZeros = 0x3030303030303030;

// Sets the top bit of each byte that is not 0 to 9. Exact up to the first
// such byte; past it a carry may mark a digit too, which changes nothing,
// as the token is then not all digits anyway.
inline std::uint64_t Non_Digits(std::uint64_t digits) {
  return ((digits + 0x7676767676767676) | digits) & 0x8080808080808080;
}

// Eight digits 0 to 9, the most significant lowest, as one number: pairs,
// then the four pairs at once with two multiplications.
inline std::uint64_t Eight_Digits(std::uint64_t digits) {
  digits = digits * 10 + (digits >> 8);
  constexpr std::uint64_t kPairs = 0x000000FF000000FF;
  constexpr std::uint64_t kHighPairs = 100 + (std::uint64_t{1000000} << 32);
  constexpr std::uint64_t kLowPairs = 1 + (std::uint64_t{10000} << 32);
  return ((digits & kPairs) * kHighPairs + ((digits >> 16) & kPairs) * kLowPairs) >> 32;
}

}  // namespace select_students::detail
