// The block tokenizer: the integers of a block of bytes, on any target
// that this build has and this processor runs, and the rules of whitespace
// and of a 32-bit value that every reader of tokens shares.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace select_students {

// The integers of a block of bytes at once. It is a pure function of the
// bytes, so that blocks can be read on many threads. It keeps no line for
// each integer, which only an error needs: the lines are counted again,
// from a mark near the integer, when one does.

// Why the tokenizer stopped. Every token before the stopping point was
// written out, in order.
enum class Block_Stop {
  Finished,      // every token of the block was written
  Unfinished,    // the token at the stopping point reaches the end of a block
                 // that is not the last, so it may go on in the next one, and
                 // what it holds so far is a sign, or a sign and digits
  Not_Integer,   // the token at the stopping point is not a sign and digits,
                 // or, cut short by the end of a block, can no longer become one
  Full,          // the output had no room for the token at the stopping point
  Out_Of_Range,  // the token at the stopping point is a sign and digits whose
                 // value lies outside 32 bits
};

struct Block_Result {
  std::size_t tokens;      // written to the output
  std::size_t end;         // the stopping point: the block's size, or a token's first byte
  std::uint32_t newlines;  // newlines before end
  Block_Stop stop;

  friend bool operator==(const Block_Result&, const Block_Result&) = default;
};

// The ways the tokenizer can run; which of them a build has depends on the
// machine it is built for, and which it uses on the processor it runs on.
enum class Vector_Target {
  Scalar,  // portable C++
  Sse42,   // x86-64 with SSE4.2 and POPCNT
  Avx2,    // x86-64 with AVX2, BMI1, BMI2 and POPCNT
};

// The block, under 4 GiB, must begin at a token's first byte or at
// whitespace. When last is set, the block ends the input, and so does its
// last token. Room for (size + 1) / 2 tokens always finishes a block.
Block_Result Tokenize_Block(std::string_view bytes, bool last, std::span<std::int32_t> out,
                            Vector_Target target);

// The fastest target that this build has and this processor runs.
Vector_Target Best_Vector_Target();

// Every target that this build has and this processor runs, the scalar one
// first.
std::span<const Vector_Target> Usable_Vector_Targets();

// "scalar", "sse4.2" or "avx2".
const char* Vector_Target_Name(Vector_Target target);

// The name of the target that the reader uses here, for --version.
inline const char* Vector_Target_Name() { return Vector_Target_Name(Best_Vector_Target()); }

namespace detail {

constexpr std::array<bool, 256> Make_Space_Table() {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSpace = Make_Space_Table();

inline bool Is_Space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// Digits accumulate saturating at this: far from overflow, yet every
// magnitude past 2^31, the largest allowed, stays apart from 2^31.
constexpr std::uint64_t kMagnitudeCap = (std::uint64_t{1} << 31) + 1;

inline std::uint64_t Add_Digit(std::uint64_t magnitude, unsigned digit) {
  return std::min(magnitude * 10 + digit, kMagnitudeCap);
}

// Whether the sign and magnitude of a token make a 32-bit integer; if so,
// value holds it.
inline bool To_Integer(bool negative, std::uint64_t magnitude, std::int32_t& value) {
  if (magnitude > (negative ? kMagnitudeCap - 1 : kMagnitudeCap - 2)) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

}  // namespace detail

}  // namespace select_students
