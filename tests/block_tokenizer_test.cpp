#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tokens/tokens.hpp"

using namespace select_students;

namespace {

struct Tokenized {
  Block_Result result;
  std::vector<std::int32_t> tokens;
};

// The capacity reaches the tokenizer as the size of the output vector, so a small one forces a
// full stop.
Tokenized Tokenize(std::string_view bytes, bool last, std::size_t capacity, Vector_Target target) {
  Tokenized tokenized{{}, std::vector<std::int32_t>(capacity)};
  tokenized.result = Tokenize_Block(bytes, last, tokenized.tokens, target);
  // Drops the unused zeros at the tail, so that Shown prints only tokens that were written and
  // tokens.size() equals result.tokens.
  tokenized.tokens.resize(tokenized.result.tokens);
  return tokenized;
}

// "value ... | stop end newlines"
std::string Shown(const Tokenized& tokenized) {
  static constexpr const char* kStops[] = {"finished", "unfinished", "not-integer", "full",
                                           "out-of-range"};
  std::string shown;
  for (const std::int32_t value : tokenized.tokens) shown += std::to_string(value) + " ";
  const Block_Result& result = tokenized.result;
  return shown + "| " + kStops[static_cast<int>(result.stop)] + " " + std::to_string(result.end) +
         " " + std::to_string(result.newlines);
}

struct Block_Case {
  std::string bytes;
  bool last;
  std::size_t capacity;
  std::string shown;
};

TEST(Block_Tokenizer, Reads_Every_Token_On_Every_Target) {
  const std::string padding(100, ' ');
  const std::vector<Block_Case> cases = {
      {"", true, 8, "| finished 0 0"},
      {"0900 0005 +7 -30 -0", true, 8, "900 5 7 -30 0 | finished 19 0"},
      {"1\n2\t3\v4\f5\r\n6\n", false, 8, "1 2 3 4 5 6 | finished 13 3"},
      {"2147483647 -2147483648", true, 8, "2147483647 -2147483648 | finished 22 0"},
      {"1 2147483648 3", true, 8, "1 | out-of-range 2 0"},
      {"-2147483649", true, 8, "| out-of-range 0 0"},
      {"+2147483648", true, 8, "| out-of-range 0 0"},
      {"9999999999999999 1", true, 8, "| out-of-range 0 0"},
      {std::string(300, '9') + " 1", true, 8, "| out-of-range 0 0"},
      {"99999999999x 1", true, 8, "| not-integer 0 0"},
      {"-00000000000000000000001 -000000000000000000002147483648", true, 8,
       "-1 -2147483648 | finished 56 0"},
      {"0000000002147483647 0000000000000012 00000000000000123", true, 8,
       "2147483647 12 123 | finished 54 0"},
      {"000000000000000000000000000012 7", true, 8, "12 7 | finished 32 0"},
      {"12abc", true, 8, "| not-integer 0 0"},
      {"-+1 +-1 1-", true, 8, "| not-integer 0 0"},
      {"\n\n5 - +", true, 8, "5 | not-integer 4 2"},
      {std::string("7\0 8", 4), true, 8, "| not-integer 0 0"},
      {"8 \xff", true, 8, "8 | not-integer 2 0"},
      // A token that reaches the end of a block that is not the last may go on.
      {"12 34", false, 8, "12 | unfinished 3 0"},
      {"12 34", true, 8, "12 34 | finished 5 0"},
      // So may a sign and digits out of range, which a byte to come could
      // still make no number at all; anything else is no number already.
      {"12 3x", false, 8, "12 | not-integer 3 0"},
      {"12 -", false, 8, "12 | unfinished 3 0"},
      {"12 --", false, 8, "12 | not-integer 3 0"},
      {"+", false, 8, "| unfinished 0 0"},
      {"-2147483648", false, 8, "| unfinished 0 0"},
      {"2147483648", false, 8, "| unfinished 0 0"},
      {"2147483648x", false, 8, "| not-integer 0 0"},
      {"00000000000000000000000000000002147483647", false, 8, "| unfinished 0 0"},
      {"-21474836480", false, 8, "| unfinished 0 0"},
      {std::string(70, '0') + "12345678901", false, 8, "| unfinished 0 0"},
      {"1 " + std::string(300, '9'), false, 8, "1 | unfinished 2 0"},
      {std::string(200, '\0'), false, 8, "| not-integer 0 0"},
      {"\n", false, 8, "| finished 1 1"},
      // The stopping point of a full output is the next token's first byte.
      {"1 2\n 3", true, 2, "1 2 | full 5 1"},
      {" 7", true, 0, "| full 1 0"},
      {"  ", true, 0, "| finished 2 0"},
      {"1 2 ", true, 2, "1 2 | finished 4 0"},
      // Past the first 128 bytes, and tokens across every 64-byte boundary.
      {padding + "\n123456789 5", true, 8, "123456789 5 | finished 112 1"},
      {padding + "\n123456789 5", false, 8, "123456789 | unfinished 111 1"},
      {std::string(60, ' ') + "12345678 -5 " + std::string(60, '\n') + "+17", true, 8,
       "12345678 -5 17 | finished 135 60"},
      {std::string(62, ' ') + "1234567890123456", true, 8, "| out-of-range 62 0"},
      {std::string(62, ' ') + "12345678901234x6", true, 8, "| not-integer 62 0"},
      {std::string(60, ' ') + "7 4294967296", true, 8, "7 | out-of-range 62 0"},
      {std::string(62, ' ') + "0000001234567890 1", true, 8, "1234567890 1 | finished 80 0"},
      {std::string(62, ' ') + std::string(70, '0') + "1 2", true, 8, "1 2 | finished 135 0"},
  };
  for (const Vector_Target target : Usable_Vector_Targets()) {
    for (const Block_Case& c : cases) {
      EXPECT_EQ(Shown(Tokenize(c.bytes, c.last, c.capacity, target)), c.shown)
          << Vector_Target_Name(target) << " on '" << c.bytes << "'";
    }
  }
}

// Bytes drawn to make every kind of token, at every offset, in blocks of
// every length around the sizes that the vector targets work in.
std::string Random_Block(std::mt19937& random) {
  // Repeated characters are drawn more often, which favours leading zeros and runs of whitespace.
  static constexpr char kBytes[] = "0123456789000000000       \n\n\t\r-+x\xff";
  std::uniform_int_distribution<std::size_t> length(0, 300);
  // The upper bound is inclusive and sizeof counts the terminating NUL, so NUL bytes are drawn
  // too.
  std::uniform_int_distribution<std::size_t> byte(0, sizeof kBytes - 1);
  std::string block(length(random), ' ');
  for (char& c : block) c = kBytes[byte(random)];
  return block;
}

TEST(Block_Tokenizer, Agrees_With_The_Scalar_Target_Also_When_Resumed) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string block = Random_Block(random);
    const bool last = round % 2 == 0;
    // A token takes at least one byte, so block.size() is room for all of them; a capacity of 3
    // makes full stops common. Rounds modulo 2 and 3 pair both capacities with both values of
    // last.
    const std::size_t capacity = round % 3 == 0 ? 3 : block.size();
    const Tokenized expected = Tokenize(block, last, capacity, Vector_Target::Scalar);
    for (const Vector_Target target : Usable_Vector_Targets()) {
      const Tokenized got = Tokenize(block, last, capacity, target);
      ASSERT_EQ(Shown(got), Shown(expected))
          << Vector_Target_Name(target) << " on '" << block << "'";
    }
    // Going on from a full output's stopping point reads the same tokens as
    // one call with room for all of them.
    if (expected.result.stop == Block_Stop::Full) {
      const Tokenized all = Tokenize(block, last, block.size(), Vector_Target::Scalar);
      // The rest starts at a token's first byte, so its offsets and counts begin again from zero
      // and must be added. For "1 2 3 4", the first call stops full at 6 with 3 tokens, and the
      // rest adds 1 token and an end of 1, giving 4 and 7.
      const Tokenized rest = Tokenize(std::string_view(block).substr(expected.result.end), last,
                                      block.size(), Best_Vector_Target());
      ASSERT_EQ(all.result.tokens, expected.result.tokens + rest.result.tokens) << block;
      ASSERT_EQ(all.result.end, expected.result.end + rest.result.end);
      ASSERT_EQ(all.result.newlines, expected.result.newlines + rest.result.newlines);
      // The token counts were asserted to add up above, which keeps the index into all.tokens in
      // range.
      for (std::size_t i = 0; i < rest.tokens.size(); ++i) {
        ASSERT_EQ(all.tokens[expected.tokens.size() + i], rest.tokens[i])
            << "'" << block << "' " << Shown(expected) << " / " << Shown(rest) << " / "
            << Shown(all);
      }
    }
  }
}

// Blocks of short tokens and whitespace alone, whose chunks' values come
// from vector registers and go out eight at a time: chunks of few to 32
// tokens, and outputs that fill up anywhere among them, where writing in
// batches would pass the room.
TEST(Block_Tokenizer, Reads_Short_Tokens_As_The_Scalar_Target_Does_However_Full) {
  std::mt19937 random(3);
  for (int round = 0; round < 4000; ++round) {
    std::uniform_int_distribution<int> digits(1, 4);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> spaces(1, round % 4 == 0 ? 1 : 6);
    std::uniform_int_distribution<int> newline(0, 4);
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 600)(random);
    std::string block;
    while (block.size() < length) {
      for (int k = digits(random); k > 0; --k) block += static_cast<char>('0' + digit(random));
      for (int k = spaces(random); k > 0; --k) block += newline(random) == 0 ? '\n' : ' ';
    }
    const bool last = round % 2 == 0;
    const std::size_t all =
        Tokenize(block, last, block.size(), Vector_Target::Scalar).result.tokens;
    const std::size_t capacity =
        round % 3 == 0 ? block.size() : std::uniform_int_distribution<std::size_t>(0, all)(random);
    const Tokenized expected = Tokenize(block, last, capacity, Vector_Target::Scalar);
    for (const Vector_Target target : Usable_Vector_Targets()) {
      ASSERT_EQ(Shown(Tokenize(block, last, capacity, target)), Shown(expected))
          << Vector_Target_Name(target) << " capacity " << capacity << " on '" << block << "'";
    }
  }
}

}  // namespace
