#include "tokens/tokens.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace select_students;

namespace {

// Renders every token of the inputs, read as one stream, as "value@line",
// "bad:TEXT@line", "end@line" and so on, with "@NAME:line" for the inputs
// after the first, which are named 2, 3 and so on. Reads in blocks of the
// given size.
std::string Tokens(const std::vector<std::string_view>& inputs, std::size_t block,
                   Vector_Target target = Best_Vector_Target()) {
  std::vector<Source> sources;
  for (const std::string_view input : inputs) {
    const std::string name = sources.empty() ? "" : std::to_string(sources.size() + 1);
    sources.push_back({name, [input] { return Opened_File{Read_From_Memory(input), 0, nullptr}; }});
  }
  Token_Stream stream = Make_Token_Stream(std::move(sources), nullptr, block);
  stream.reader.target = target;
  const Integer_Reader& reader = stream.reader;
  std::string shown;
  for (;;) {
    const Token token = Next_Integer(stream);
    if (!shown.empty()) shown += ' ';
    const std::string& name = Source_Name(stream);
    const std::string at = "@" + (name.empty() ? "" : name + ":") + std::to_string(token.line);
    switch (token.kind) {
      case Token_Kind::Integer:
        shown += std::to_string(token.value) + at;
        break;
      case Token_Kind::Not_Integer:
        shown += "bad:" + reader.bad_token + at;
        break;
      case Token_Kind::End:
        return shown += "end" + at;
      default:
        return shown + "other";
    }
  }
}

std::string Tokens(std::string_view input, std::size_t block,
                   Vector_Target target = Best_Vector_Target()) {
  return Tokens(std::vector<std::string_view>{input}, block, target);
}

struct Reader_Case {
  std::string input;
  std::string tokens;
};

TEST(Integer_Reader, Reads_Tokens_The_Same_With_Any_Block_Size) {
  const std::vector<Reader_Case> cases = {
      {"", "end@1"},
      {"0900 0005 +7 -30", "900@1 5@1 7@1 -30@1 end@1"},
      // The end of the input lies on the line of its last byte.
      {"1\r\n2\t3\v4\f5\n", "1@1 2@2 3@2 4@2 5@2 end@2"},
      {"\n\n 42", "42@3 end@3"},
      {"1\n\n\n", "1@1 end@3"},
      {"\n", "end@1"},
      {"2147483647 -2147483648", "2147483647@1 -2147483648@1 end@1"},
      {"2147483648", "bad:2147483648@1 end@1"},
      {"-2147483649", "bad:-2147483649@1 end@1"},
      {"99999999999999999999 1", "bad:99999999999999999999@1 1@1 end@1"},
      {"000000000000000000000000000012", "12@1 end@1"},
      {"12abc 0x10 --5 1e5 - + 5- 3",
       "bad:12abc@1 bad:0x10@1 bad:--5@1 bad:1e5@1 bad:-@1 bad:+@1 "
       "bad:5-@1 3@1 end@1"},
      {std::string("7\0 8", 4), std::string("bad:7\0@1 8@1 end@1", 18)},
  };
  for (const Reader_Case& c : cases) {
    for (const std::size_t block : {1, 2, 3, 7, 65536}) {
      EXPECT_EQ(Tokens(c.input, block), c.tokens) << "input '" << c.input << "' block " << block;
    }
  }
}

// A byte-order mark is skipped at the start of each input and nowhere else,
// whatever the sizes of the reads; the end of an input ends a token.
TEST(Token_Stream, Joins_Inputs_And_Skips_Their_Byte_Order_Marks) {
  struct Stream_Case {
    std::vector<std::string_view> inputs;
    std::string tokens;
  };
  const std::vector<Stream_Case> cases = {
      {{"\xEF\xBB\xBF"
        "12 3"},
       "12@1 3@1 end@1"},
      {{"\xEF\xBB\xBF"}, "end@1"},
      {{"\xEF\xBB"
        "7"},
       "bad:\xEF\xBB"
       "7@1 end@1"},
      {{"5 \xEF\xBB\xBF"}, "5@1 bad:\xEF\xBB\xBF@1 end@1"},
      {{"1", "2\n3"}, "1@1 2@2:1 3@2:2 end@2:2"},
      {{"4\n", "",
        "\xEF\xBB\xBF"
        "5\n\n"},
       "4@1 5@3:1 end@3:2"},
      {{"", ""}, "end@2:1"},
  };
  for (const Stream_Case& c : cases) {
    for (const std::size_t block : {1, 2, 3, 7, 65536}) {
      EXPECT_EQ(Tokens(c.inputs, block), c.tokens) << c.tokens << " block " << block;
    }
  }
}

// Tokens that go on into the next read are carried over to it, or read the
// careful way when they are too long for that; and the reader goes on
// wherever the block tokenizer stopped, also after thousands of tokens.
TEST(Integer_Reader, Reads_Across_Reads_And_Batches_The_Same_On_Every_Target) {
  std::string many;
  std::string many_tokens;
  for (int i = 0; i < 10000; ++i) {
    many += std::to_string(i * 7919 % 100000) + (i % 7 == 6 ? "\n" : " ");
    many_tokens += std::to_string(i * 7919 % 100000) + "@" + std::to_string(i / 7 + 1) + " ";
  }
  const std::vector<Reader_Case> cases = {
      {std::string(62, ' ') + std::string(100, '0') + "12 -7\n5", "12@1 -7@1 5@2 end@2"},
      {std::string(63, '0') + "1 " + std::string(64, '0') + "2 " + std::string(65, '0') + "3",
       "1@1 2@1 3@1 end@1"},
      {"12345678901 " + std::string(70, '0') + "x",
       "bad:12345678901@1 bad:" + std::string(49, '0') + "@1 end@1"},
      {many, many_tokens + "end@1429"},
  };
  for (const Vector_Target target : Usable_Vector_Targets()) {
    for (const Reader_Case& c : cases) {
      for (const std::size_t block : {1, 3, 63, 64, 65, 200, 65536}) {
        EXPECT_EQ(Tokens(c.input, block, target), c.tokens)
            << Vector_Target_Name(target) << " block " << block << " on '" << c.input.substr(0, 80)
            << "'";
      }
    }
  }
}

TEST(Integer_Reader, Keeps_Only_The_Opening_Bytes_Of_A_Long_Bad_Token) {
  const std::string input = std::string(100000, 'x') + " 9";
  for (const std::size_t block : {5, 65536}) {
    Integer_Reader reader = Make_Integer_Reader(Read_From_Memory(input), nullptr, block);
    EXPECT_EQ(Next_Integer(reader).kind, Token_Kind::Not_Integer);
    EXPECT_LT(reader.bad_token.size(), 64u);
    EXPECT_EQ(Next_Integer(reader).value, 9);
  }
}

TEST(Integer_Reader, Asks_Before_Every_Wait_And_Stops_When_Refused) {
  int waits = 0;
  Integer_Reader reader = Make_Integer_Reader(
      Read_From_Memory("11 22 33"), [&] { return ++waits < 3; }, 3);
  EXPECT_EQ(Next_Integer(reader).value, 11);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(Next_Integer(reader).value, 22);
  EXPECT_EQ(Next_Integer(reader).kind, Token_Kind::Stopped);
}

TEST(Integer_Reader, Reports_A_Failed_Read_Even_Inside_A_Token) {
  int reads = 0;
  const Read_Function failing = [&](std::span<char> buffer) -> Read_Result {
    if (reads++ > 0) return {0, EIO};
    buffer[0] = '5';
    return {1, 0};
  };
  Integer_Reader reader = Make_Integer_Reader(failing, nullptr, 16);
  EXPECT_EQ(Next_Integer(reader).kind, Token_Kind::Read_Failed);
  EXPECT_EQ(reader.error, EIO);
}

}  // namespace
