#include "tokens/tokens.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using namespace select_students;

namespace {

// How an input is read: as a stream, or as a file is, at offsets.
enum class Reading { Stream, At_Offsets };
constexpr std::array kReadings = {Reading::Stream, Reading::At_Offsets};

const char* Name(Reading reading) { return reading == Reading::Stream ? "stream" : "at offsets"; }

// The input, or what read_at reads where that is given: at offsets, or as
// a stream from the start.
Opened_File Open_Memory(std::string_view input, Reading reading,
                        Read_At_Function read_at = nullptr) {
  Opened_File file = reading == Reading::At_Offsets
                         ? Open_Memory_As_File(input)
                         : Opened_File{Read_From_Memory(input), 0, nullptr};
  if (!read_at) return file;
  if (file.read_at) {
    file.read_at = std::move(read_at);
    return file;
  }
  // The position lives on the heap so that copies of the function share it.
  file.read = [read_at = std::move(read_at),
               position = std::make_shared<std::uint64_t>(0)](std::span<char> buffer) {
    const Read_Result got = read_at(buffer, *position);
    *position += got.count;
    return got;
  };
  return file;
}

// Renders every token of the inputs, read as one stream, as "value@line",
// "bad:TEXT@line" or, for a sign and digits beyond 32 bits,
// "range:TEXT@line", with "@NAME:line" for the inputs after the first,
// which are named 2, 3 and so on, and "end" or "failed" at the end. Reads
// in chunks of the given size, tokenized on the given target.
std::string Tokens(std::vector<Source> sources, std::size_t block,
                   Vector_Target target = Best_Vector_Target()) {
  std::vector<std::string> names;
  names.reserve(sources.size());
  for (const Source& source : sources) names.push_back(source.name);
  Chunk_Reader reader(std::move(sources), block);
  Chunk chunk;
  std::string shown;
  std::int64_t line = 1;
  const auto add = [&shown](const std::string& token) {
    if (!shown.empty()) shown += ' ';
    shown += token;
  };
  for (bool more = true; more;) {
    more = reader.Next(chunk);
    Tokenize_Chunk(chunk, target);
    if (chunk.source_starts) line = 1;
    const std::string& name = names.empty() ? "" : names[chunk.source];
    const auto at = [&](std::int64_t newlines) {
      return "@" + (name.empty() ? "" : name + ":") + std::to_string(line + newlines);
    };
    for (std::size_t i = 0; i < chunk.tokens.size(); ++i) {
      add(std::to_string(chunk.tokens[i]) + at(Newlines_Before(chunk, i)));
    }
    if (chunk.has_bad_token) {
      add((chunk.bad_token_out_of_range ? "range:" : "bad:") + std::string(chunk.bad_token.View()) +
          at(chunk.bad_token_line));
      return shown;
    }
    line += chunk.newlines;
    if (chunk.error != 0 || chunk.no_memory) {
      add("failed");
      return shown;
    }
  }
  add("end");
  return shown;
}

std::string Tokens(const std::vector<std::string_view>& inputs, std::size_t block, Reading reading,
                   Vector_Target target = Best_Vector_Target()) {
  std::vector<Source> sources;
  sources.reserve(inputs.size());
  for (const std::string_view input : inputs) {
    sources.push_back({sources.empty() ? "" : std::to_string(sources.size() + 1),
                       [input, reading] { return Open_Memory(input, reading); }});
  }
  return Tokens(std::move(sources), block, target);
}

std::string Tokens(std::string_view input, std::size_t block, Reading reading,
                   Vector_Target target = Best_Vector_Target()) {
  return Tokens(std::vector<std::string_view>{input}, block, reading, target);
}

struct Reader_Case {
  std::string input;
  std::string tokens;
};

TEST(Chunk_Reader, Reads_Tokens_The_Same_With_Any_Chunk_Size) {
  std::vector<Reader_Case> cases = {
      {"", "end"},
      {"0900 0005 +7 -30", "900@1 5@1 7@1 -30@1 end"},
      {"1\r\n2\t3\v4\f5\n", "1@1 2@2 3@2 4@2 5@2 end"},
      {"\n\n 42", "42@3 end"},
      {"1\n\n\n", "1@1 end"},
      {"2147483647 -2147483648", "2147483647@1 -2147483648@1 end"},
      {"2147483648", "range:2147483648@1"},
      {"-2147483649", "range:-2147483649@1"},
      {"99999999999999999999 1", "range:99999999999999999999@1"},
      {"000000000000000000000000000012", "12@1 end"},
      {std::string("7\0 8", 4), std::string("bad:7\0@1", 8)},
  };
  // Reading stops at the first token that is not an integer.
  for (const std::string bad : {"12abc", "0x10", "--5", "1e5", "-", "+", "5-", "99999999999x"}) {
    cases.push_back({"3\n" + bad + " 4", "3@1 bad:" + bad + "@2"});
  }
  for (const Reader_Case& c : cases) {
    for (const Reading reading : kReadings) {
      for (const std::size_t block : {1, 2, 3, 7, 65536}) {
        EXPECT_EQ(Tokens(c.input, block, reading), c.tokens)
            << "input '" << c.input << "' block " << block << " " << Name(reading);
      }
    }
  }
}

// A byte-order mark is skipped at the start of each input and nowhere else,
// whatever the sizes of the reads; the end of an input ends a token.
TEST(Chunk_Reader, Joins_Inputs_And_Skips_Their_Byte_Order_Marks) {
  struct Stream_Case {
    std::vector<std::string_view> inputs;
    std::string tokens;
  };
  const std::vector<Stream_Case> cases = {
      {{"\xEF\xBB\xBF"
        "12 3"},
       "12@1 3@1 end"},
      {{"\xEF\xBB\xBF"}, "end"},
      {{"\xEF\xBB"
        "7"},
       "bad:\xEF\xBB"
       "7@1"},
      {{"5 \xEF\xBB\xBF"}, "5@1 bad:\xEF\xBB\xBF@1"},
      {{"1", "2\n3"}, "1@1 2@2:1 3@2:2 end"},
      {{"4\n", "",
        "\xEF\xBB\xBF"
        "5\n\n"},
       "4@1 5@3:1 end"},
      {{"", ""}, "end"},
      {{}, "end"},
  };
  for (const Stream_Case& c : cases) {
    for (const Reading reading : kReadings) {
      for (const std::size_t block : {1, 2, 3, 7, 65536}) {
        EXPECT_EQ(Tokens(c.inputs, block, reading), c.tokens)
            << c.tokens << " block " << block << " " << Name(reading);
      }
    }
  }
}

// Tokens that go on into the next read are carried over to it, and the
// tokenizer goes on wherever it stopped, also after thousands of tokens.
TEST(Chunk_Reader, Reads_Across_Reads_And_Batches_The_Same_On_Every_Target) {
  std::string many;
  std::string many_tokens;
  for (int i = 0; i < 10000; ++i) {
    many += std::to_string(i * 7919 % 100000) + (i % 7 == 6 ? "\n" : " ");
    many_tokens += std::to_string(i * 7919 % 100000) + "@" + std::to_string(i / 7 + 1) + " ";
  }
  // Lines are counted again from marks a few KiB apart: runs of whitespace
  // longer than that, with newlines in them, leave marks with no token
  // between them.
  std::string gaps;
  std::string gaps_tokens;
  std::int64_t gaps_line = 1;
  for (int i = 0; i < 400; ++i) {
    gaps += std::to_string(i) + std::string(static_cast<std::size_t>(i % 3 + 1), '\n');
    gaps_tokens += std::to_string(i) + "@" + std::to_string(gaps_line) + " ";
    gaps_line += i % 3 + 1;
    if (i % 50 == 49) {
      gaps += std::string(5000, ' ') + "\n" + std::string(9000, '\t');
      ++gaps_line;
    }
  }
  const std::vector<Reader_Case> cases = {
      {std::string(62, ' ') + std::string(100, '0') + "12 -7\n5", "12@1 -7@1 5@2 end"},
      {std::string(63, '0') + "1 " + std::string(64, '0') + "2 " + std::string(65, '0') + "3",
       "1@1 2@1 3@1 end"},
      {"1 " + std::string(70, '0') + "x", "1@1 bad:" + std::string(49, '0') + "@1"},
      {many, many_tokens + "end"},
      {gaps, gaps_tokens + "end"},
  };
  for (const Vector_Target target : Usable_Vector_Targets()) {
    for (const Reading reading : kReadings) {
      for (const Reader_Case& c : cases) {
        for (const std::size_t block : {1, 3, 63, 64, 65, 200, 65536}) {
          EXPECT_EQ(Tokens(c.input, block, reading, target), c.tokens)
              << Vector_Target_Name(target) << " " << Name(reading) << " block " << block << " on '"
              << c.input.substr(0, 80) << "'";
        }
      }
    }
  }
}

// A sign and digits beyond 32 bits is told from an integer and from no
// number alike wherever reads and chunks cut it, on every target; the
// value alone decides, leading zeros aside.
TEST(Chunk_Reader, Tells_A_Number_Beyond_32_Bits_Wherever_The_Reads_Cut_It) {
  const std::string nines(300, '9');
  const std::vector<Reader_Case> cases = {
      {"5 99999999999 7", "5@1 range:99999999999@1"},
      {"5\n\n-2147483649\n", "5@1 range:-2147483649@3"},
      {"+2147483648", "range:+2147483648@1"},
      {"1 4294967296x 2", "1@1 bad:4294967296x@1"},
      {"2147483647 -2147483648 000000000002147483647 -0000000000000000000001",
       "2147483647@1 -2147483648@1 2147483647@1 -1@1 end"},
      {"8 " + nines, "8@1 range:" + nines.substr(0, 49) + "@1"},
      {"8 " + nines + "+ 1", "8@1 bad:" + nines.substr(0, 49) + "@1"},
      {std::string(5000, '0') + "99999999999 1", "range:" + std::string(49, '0') + "@1"},
      {"-" + std::string(5000, '0') + "2147483648 1", "-2147483648@1 1@1 end"},
      {"-" + std::string(5000, '0') + "2147483649 1", "range:-" + std::string(48, '0') + "@1"},
      {"3 1" + std::string(5000, '0') + " 4", "3@1 range:1" + std::string(48, '0') + "@1"},
      {"+" + std::string(5000, '0') + "2147483647 1", "2147483647@1 1@1 end"},
      // Far into a chunk, a short token that a read cuts.
      {std::string(60, ' ') + "12abc 4", "bad:12abc@1"},
      {std::string(60, ' ') + "-99999999999 4", "range:-99999999999@1"},
  };
  for (const Vector_Target target : Usable_Vector_Targets()) {
    for (const Reading reading : kReadings) {
      for (const Reader_Case& c : cases) {
        for (const std::size_t block : {1, 2, 3, 5, 11, 63, 64, 65, 4096, 4097, 65536}) {
          EXPECT_EQ(Tokens(c.input, block, reading, target), c.tokens)
              << Vector_Target_Name(target) << " " << Name(reading) << " block " << block << " on '"
              << c.input.substr(0, 80) << "'";
        }
      }
    }
  }
}

// One endless token must not take endless memory.
TEST(Chunk_Reader, Keeps_Only_The_Opening_Bytes_Of_A_Long_Bad_Token) {
  const std::string input = std::string(100000, 'x') + " 9";
  for (const Reading reading : kReadings) {
    for (const std::size_t block : {5, 65536}) {
      Chunk_Reader reader({{"", [&] { return Open_Memory(input, reading); }}}, block);
      Chunk chunk;
      EXPECT_TRUE(reader.Next(chunk));
      Tokenize_Chunk(chunk);
      EXPECT_LT(chunk.bytes.size(), block + 8192) << Name(reading);
      EXPECT_TRUE(chunk.has_bad_token);
      EXPECT_EQ(chunk.bad_token.View(), std::string(detail::kKeptBadTokenBytes, 'x'));
    }
  }
}

// A pipe hands over a little at a time: while more is ready the chunk goes
// on filling, and the end met on the way comes after its bytes.
TEST(Chunk_Reader, Fills_A_Chunk_While_A_Pipe_Has_More) {
  const std::string input = "1 0 5 0900 1 2 0 5 0800 1 0801 1 0";
  std::size_t given = 0;
  int reads = 0;
  const Read_Function trickle = [&](std::span<char> buffer) -> Read_Result {
    ++reads;
    const std::size_t count = std::min<std::size_t>({3, buffer.size(), input.size() - given});
    std::copy_n(input.data() + given, count, buffer.data());
    given += count;
    return {count, 0};
  };
  const auto ready = [&given, &input] { return given < input.size() + 1; };
  Chunk_Reader reader({{"", [&] { return Opened_File{trickle, 0, ready}; }}}, 1024);
  Chunk chunk;
  ASSERT_TRUE(reader.Next(chunk));
  // All but the last token, which the end of the input ends.
  EXPECT_EQ(std::string(chunk.bytes.data(), chunk.bytes.size()), input.substr(0, input.size() - 1));
  EXPECT_EQ(reads, 13);
  EXPECT_TRUE(reader.Next(chunk));
  EXPECT_EQ(std::string(chunk.bytes.data(), chunk.bytes.size()), "0");
  EXPECT_FALSE(reader.Next(chunk));
  EXPECT_TRUE(chunk.input_ends);
}

// A chunk used again for chunks of one size keeps the room the first one
// made, wherever the token cut at each one's start ends: growing it by the
// few bytes of a shorter cut is a fresh allocation, whose every page the
// system then faults in again.
TEST(Chunk_Reader, Keeps_A_Chunks_Room_For_Every_Chunk_Of_One_Size) {
  std::string input;
  for (int i = 1; input.size() < 8192; ++i) {
    input += std::to_string(i * 7919 % 100003) + (i % 5 == 0 ? "\n" : " ");
  }
  for (const Reading reading : kReadings) {
    Chunk_Reader reader({{"", [&] { return Open_Memory(input, reading); }}}, 5);
    Chunk chunk;
    reader.Next(chunk);
    Tokenize_Chunk(chunk);
    reader.Set_Chunk_Size(256);
    const char* bytes = nullptr;
    const std::int32_t* tokens = nullptr;
    int chunks = 0;
    for (bool more = true; more; ++chunks) {
      more = reader.Next(chunk);
      Tokenize_Chunk(chunk);
      if (bytes == nullptr) {
        bytes = chunk.bytes.data();
        tokens = chunk.tokens.data();
      }
      EXPECT_EQ(chunk.bytes.data(), bytes) << Name(reading) << " chunk " << chunks;
      EXPECT_EQ(chunk.tokens.data(), tokens) << Name(reading) << " chunk " << chunks;
    }
    EXPECT_GT(chunks, 20) << Name(reading);
  }
}

// On a terminal every read after the end waits for another end of input.
TEST(Chunk_Reader, Reads_An_Empty_Input_Once) {
  int reads = 0;
  const Read_Function empty = [&reads](std::span<char>) -> Read_Result {
    ++reads;
    return {0, 0};
  };
  char buffer[16];
  EXPECT_EQ(Skip_Byte_Order_Mark(empty)(buffer).count, 0u);
  EXPECT_EQ(reads, 1);
}

TEST(Chunk_Reader, Reports_A_Failed_Read_Even_Inside_A_Token) {
  int reads = 0;
  const Read_Function failing = [&](std::span<char> buffer) -> Read_Result {
    if (reads++ > 0) return {0, EIO};
    buffer[0] = '5';
    return {1, 0};
  };
  Chunk_Reader reader({{"", [&] { return Opened_File{failing, 0, nullptr}; }}}, 16);
  Chunk chunk;
  EXPECT_FALSE(reader.Next(chunk));
  EXPECT_EQ(chunk.error, EIO);
  EXPECT_TRUE(chunk.bytes.empty());
}

// A file read at offsets may have shrunk or grown since it was opened: its
// chunks still hold every byte it has when they are read, once.
TEST(Chunk_Reader, Reads_A_File_That_Shrank_Or_Grew_Since_It_Was_Opened) {
  const std::string input = "1 22 333\n4444 55555";
  for (const std::size_t size_then : {std::size_t{0}, std::size_t{5}, input.size() + 100}) {
    for (const std::size_t block : {1, 3, 7, 64}) {
      std::vector<Source> sources = {{"", [&] {
                                        Opened_File file = Open_Memory(input, Reading::At_Offsets);
                                        file.end = size_then;
                                        return file;
                                      }}};
      EXPECT_EQ(Tokens(std::move(sources), block), "1@1 22@1 333@1 4444@2 55555@2 end")
          << "size when opened " << size_then << " block " << block;
    }
  }
}

// Read at offsets, chunks fail wherever their reads reach the failure, in
// any order; what comes before it in the input is still read whole, and a
// token it cuts is not, as with a stream.
TEST(Chunk_Reader, Reads_Up_To_A_Failure_At_Offsets_As_In_A_Stream) {
  const std::string input = "1 22 333 4444 55555";
  for (const std::size_t fails_at : {std::size_t{0}, std::size_t{3}, std::size_t{9}}) {
    const Read_At_Function read_at = [&](std::span<char> buffer,
                                         std::uint64_t offset) -> Read_Result {
      const std::size_t before = offset < fails_at ? fails_at - offset : 0;
      const std::size_t count = std::min(buffer.size(), before);
      std::copy_n(input.data() + offset, count, buffer.data());
      return {count, count < buffer.size() ? EIO : 0};
    };
    const std::string expected = fails_at == 9   ? "1@1 22@1 333@1 failed"
                                 : fails_at == 3 ? "1@1 failed"
                                                 : "failed";
    for (const Reading reading : kReadings) {
      for (const std::size_t block : {1, 2, 5, 64}) {
        std::vector<Source> sources = {{"", [&] { return Open_Memory(input, reading, read_at); }}};
        EXPECT_EQ(Tokens(std::move(sources), block), expected)
            << "fails at " << fails_at << " block " << block << " " << Name(reading);
      }
    }
  }
}

// An input of head, then filler count times, then tail, read as a stream
// or at offsets, without holding it; read counts the bytes handed over.
Source Repeating(const std::string& head, char filler, std::uint64_t count, const std::string& tail,
                 Reading reading, std::uint64_t& read) {
  const std::uint64_t size = head.size() + count + tail.size();
  const Read_At_Function read_at = [=, &read](std::span<char> buffer, std::uint64_t offset) {
    const auto got = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), size - std::min(offset, size)));
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint64_t at = offset + i;
      buffer[i] = at < head.size()           ? head[at]
                  : at < head.size() + count ? filler
                                             : tail[at - head.size() - count];
    }
    read += got;
    return Read_Result{got, 0};
  };
  return {"", [=] {
            Opened_File file = Open_Memory("", reading, read_at);
            file.end = size;
            return file;
          }};
}

// A token that can no longer be a sign and digits ends the input once its
// message can be written, whatever follows it: endless bytes, through a
// stream or at offsets, are read only that far, and so is a token that
// begins the last chunk of a file that is larger than any would read whole.
TEST(Chunk_Reader, Stops_Reading_At_A_Token_That_Cannot_Become_An_Integer) {
  struct Endless_Case {
    std::string head;  // then the filler, for ever
    char filler;
    std::string tokens;
  };
  const std::string nuls(detail::kKeptBadTokenBytes, '\0');
  const std::vector<Endless_Case> cases = {
      {"", '\0', "bad:" + nuls + "@1"},
      {"1 2\n12", 'x', "1@1 2@1 bad:12" + std::string(47, 'x') + "@2"},
      {"1 -", '-', "1@1 bad:" + std::string(49, '-') + "@1"},
      {"1 " + std::string(60, '9'), 'x', "1@1 bad:" + std::string(49, '9') + "@1"},
  };
  // As good as endless: a reader that went on would read all of it.
  constexpr std::uint64_t kEndless = std::uint64_t{16} << 20;
  for (const Endless_Case& c : cases) {
    for (const Reading reading : kReadings) {
      for (const std::size_t block : {1, 7, 64, 65536}) {
        std::uint64_t read = 0;
        EXPECT_EQ(Tokens({Repeating(c.head, c.filler, kEndless, "", reading, read)}, block),
                  c.tokens)
            << Name(reading) << " block " << block << " on '" << c.head << "'";
        // A chunk reads its own bytes and a little past them, and a token
        // that goes on past that in pieces of 64 KiB.
        EXPECT_LE(read, 2 * block + (std::uint64_t{64} << 10) + 256)
            << Name(reading) << " block " << block << " on '" << c.head << "'";
      }
    }
  }
}

// A token of a sign and digits is read to its end, which alone tells an
// integer, a number beyond 32 bits and no number apart, however long it
// runs: it keeps its opening bytes for its message and, past them, no more
// than its value needs.
TEST(Chunk_Reader, Reads_A_Sign_And_Digits_To_Its_End_In_Bounded_Memory) {
  struct Long_Case {
    std::string head;  // then the filler, kLong times, then the tail
    char filler;
    std::string tail;
    std::string tokens;
  };
  const std::string zeros(49, '0');
  const std::vector<Long_Case> cases = {
      {"1 " + std::string(60, '0'), '7', "", "1@1 range:" + zeros + "@1"},
      {"1 " + std::string(60, '0'), '7', "x 5", "1@1 bad:" + zeros + "@1"},
      {"-214748364", '8', "\n5", "range:-214748364" + std::string(39, '8') + "@1"},
      {"-", '0', "2147483648 3", "-2147483648@1 3@1 end"},
      {"+", '0', "2147483648\n3", "range:+" + std::string(48, '0') + "@1"},
      {"4\n", '0', "99999999999 5", "4@1 range:" + zeros + "@2"},
      {"5 9", '0', "", "5@1 range:9" + std::string(48, '0') + "@1"},
  };
  constexpr std::uint64_t kLong = 200000;
  for (const Long_Case& c : cases) {
    for (const Reading reading : kReadings) {
      for (const std::size_t block : {1, 7, 64, 65536}) {
        std::uint64_t read = 0;
        EXPECT_EQ(Tokens({Repeating(c.head, c.filler, kLong, c.tail, reading, read)}, block),
                  c.tokens)
            << Name(reading) << " block " << block << " on '" << c.head << "'";
        // No chunk holds more than a few KiB of the token and a read's
        // bytes, which at offsets are 64 KiB at a time along a long token.
        const std::size_t most =
            block + 8192 + (reading == Reading::At_Offsets ? std::size_t{64} << 10 : 0);
        Chunk_Reader reader({Repeating(c.head, c.filler, kLong, c.tail, reading, read)}, block);
        Chunk chunk;
        for (bool more = true; more;) {
          more = reader.Next(chunk);
          Tokenize_Chunk(chunk);
          ASSERT_LT(chunk.bytes.size(), most)
              << Name(reading) << " block " << block << " on '" << c.head << "'";
          if (chunk.has_bad_token) break;
        }
      }
    }
  }
}

// Read at offsets, each token knows where it ends in its input, whatever
// the chunks, a byte-order mark and long runs of leading zeros that are
// dropped as they are read; once the run ends, each input that others may
// read is left where reading stopped: after the token that stopped it, at
// its end where it was read to its end, as found where nothing was used.
TEST(Chunk_Reader, Leaves_Inputs_Just_After_The_Last_Token_Used) {
  const std::string zeros(9000, '0');
  const std::vector<std::string> inputs = {
      "\xEF\xBB\xBF"
      "12 34\n" +
          zeros + "5 " + zeros + "6 7",
      "8 " + zeros + "9\n10",
      "11 12",
  };
  for (const std::size_t block : {1, 5, 64, 4096, 65536}) {
    for (std::size_t stop_source = 0; stop_source < inputs.size(); ++stop_source) {
      std::vector<std::uint64_t> left(inputs.size(), 999999);
      std::vector<Source> sources;
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        sources.push_back({"", [&, i] {
                             Opened_File file = Open_Memory_As_File(inputs[i]);
                             // Found a byte in, as after a script read one.
                             file.start = i == 2 ? 1 : 0;
                             file.leave_at = [&left, i](std::uint64_t offset) { left[i] = offset; };
                             return file;
                           }});
      }
      Chunk_Reader reader(std::move(sources), block);
      Chunk chunk;
      std::optional<Read_Stop> stop;
      std::size_t tokens = 0;  // of the source that stops
      for (bool more = true; more;) {
        more = reader.Next(chunk);
        Tokenize_Chunk(chunk);
        for (std::size_t i = 0; i < chunk.tokens.size(); ++i) {
          const std::optional<std::uint64_t> after = Offset_After(chunk, i);
          ASSERT_TRUE(after.has_value());
          const std::string& input = inputs[chunk.source];
          // The token's last digit, then whitespace or the end.
          ASSERT_TRUE(*after <= input.size() && input[*after - 1] == '0' + chunk.tokens[i] % 10)
              << "block " << block << " token " << chunk.tokens[i] << " at " << *after;
          ASSERT_TRUE(*after == input.size() || detail::Is_Space(input[*after]));
          // The second token of each input stops the run there.
          if (chunk.source == stop_source && ++tokens == 2 && !stop) {
            stop = Read_Stop{chunk.source, *after};
          }
        }
      }
      reader.Leave_Inputs(stop);
      const std::vector<std::uint64_t> expected =
          stop_source == 0   ? std::vector<std::uint64_t>{8, 0, 1}
          : stop_source == 1 ? std::vector<std::uint64_t>{inputs[0].size(), 9003, 1}
                             : std::vector<std::uint64_t>{inputs[0].size(), inputs[1].size(), 5};
      EXPECT_EQ(left, expected) << "block " << block << " stopping in " << stop_source;
    }
  }
}

// The tokens of the input read at offsets in chunks of the given size, as
// Tokens renders them, where the file is cut short after some chunks are
// read: either those well past the cut, or all but the one that holds the
// cut, which then finds the end inside chunks read before. The others are
// read after it, last first.
std::string Tokens_Of_Shrinking(const std::string& original, std::size_t block, std::size_t cut,
                                bool most_before) {
  std::size_t size = original.size();
  const Read_At_Function read_at = [&](std::span<char> buffer, std::uint64_t offset) {
    const std::size_t from = std::min<std::size_t>(offset, size);
    const std::size_t count = std::min(buffer.size(), size - from);
    std::copy_n(original.data() + from, count, buffer.data());
    return Read_Result{count, 0};
  };
  std::vector<Source> sources = {
      {"", [&] { return Open_Memory(original, Reading::At_Offsets, read_at); }}};
  Chunk_Reader reader(std::move(sources), block);
  std::vector<Chunk> chunks(1);
  while (reader.Next(chunks.back())) chunks.emplace_back();
  std::vector<std::size_t> after_cut;
  for (std::size_t i = chunks.size(); i-- > 0;) {
    const bool holds_cut = chunks[i].placed.read_begin <= cut && cut < chunks[i].placed.read_end;
    if (most_before ? !holds_cut : chunks[i].placed.read_begin > cut + 64) {
      Tokenize_Chunk(chunks[i]);
    } else {
      after_cut.push_back(i);
    }
  }
  size = cut;
  for (const std::size_t i : after_cut) Tokenize_Chunk(chunks[i]);
  std::string shown;
  std::int64_t line = 1;
  for (Chunk& chunk : chunks) {
    Cut_At_Source_End(chunk);
    for (std::size_t t = 0; t < chunk.tokens.size(); ++t) {
      shown += std::to_string(chunk.tokens[t]) + "@" +
               std::to_string(line + Newlines_Before(chunk, t)) + " ";
    }
    if (chunk.has_bad_token) {
      return shown + (chunk.bad_token_out_of_range ? "range:" : "bad:") +
             std::string(chunk.bad_token.View()) + "@" +
             std::to_string(line + chunk.bad_token_line);
    }
    line += chunk.newlines;
  }
  return shown + "end";
}

// A file that shrinks while its chunks are read, in any order, is read as
// one thread would read it: to where a read first found it ending, and no
// further, even where a chunk past that was read before it shrank.
TEST(Chunk_Reader, Reads_A_File_That_Shrinks_As_One_Thread_Would) {
  std::string numbers;
  for (int i = 0; i < 300; ++i) numbers += std::to_string(i * 37 % 1000) + (i % 9 ? " " : "\n");
  // Tokens whose zeros are dropped as they are read, which a cut can fall in.
  const std::string padded = "7 " + std::string(6000, '0') + "42\n" + std::string(5000, '0') +
                             "5 -" + std::string(4500, '0');
  // And a number beyond 32 bits, whose digits past its eleventh significant
  // one are dropped too.
  const std::string wide = "7\n-" + std::string(5000, '0') + "1234567890" + std::string(5000, '3');
  for (const std::string& original : {numbers, padded, wide}) {
    for (const std::size_t block : {7, 64, 500}) {
      for (std::size_t cut = 0; cut < original.size(); cut += 97) {
        for (const bool most_before : {false, true}) {
          EXPECT_EQ(Tokens_Of_Shrinking(original, block, cut, most_before),
                    Tokens(original.substr(0, cut), block, Reading::Stream))
              << "block " << block << " cut at " << cut << (most_before ? ", most before" : "");
        }
      }
    }
  }
}

// Pipes that are always ready and hand over at most step bytes a read: a
// chunk fills while they have more, whatever a read leaves of it, and each
// pipe is read once after its end, as a terminal there would wait, and
// every byte of the next one still comes.
TEST(Chunk_Reader, Fills_Chunks_From_Pipes_Up_To_Each_End) {
  const std::vector<std::string> inputs = {"10 20 30 40 50 60\n", "70 80 90"};
  for (const std::size_t step : {1, 2, 3}) {
    for (const std::size_t block : {1, 2, 3, 6, 8, 64}) {
      std::vector<std::size_t> given(inputs.size(), 0);
      std::vector<int> reads_past_end(inputs.size(), 0);
      std::vector<Source> sources;
      for (std::size_t k = 0; k < inputs.size(); ++k) {
        const Read_Function pipe = [&, k](std::span<char> buffer) -> Read_Result {
          const std::size_t count = std::min({step, buffer.size(), inputs[k].size() - given[k]});
          std::copy_n(inputs[k].data() + given[k], count, buffer.data());
          given[k] += count;
          if (count == 0) ++reads_past_end[k];
          return {count, 0};
        };
        sources.push_back({"", [pipe] { return Opened_File{pipe, 0, [] { return true; }}; }});
      }
      Chunk_Reader reader(std::move(sources), block);
      Chunk chunk;
      std::string tokens;
      std::string first;
      for (bool more = true; more;) {
        more = reader.Next(chunk);
        Tokenize_Chunk(chunk);
        if (first.empty()) first.assign(chunk.bytes.data(), chunk.bytes.size());
        for (const std::int32_t token : chunk.tokens) tokens += std::to_string(token) + " ";
      }
      const std::string run = "step " + std::to_string(step) + " block " + std::to_string(block);
      EXPECT_EQ(tokens, "10 20 30 40 50 60 70 80 90 ") << run;
      EXPECT_EQ(reads_past_end, (std::vector<int>{1, 1})) << run;
      // A chunk ends at the last whitespace of what it holds.
      const std::string filled = inputs[0].substr(0, std::max<std::size_t>(block, 3));
      EXPECT_EQ(first, filled.substr(0, filled.find_last_of(" \n") + 1)) << run;
    }
  }
}

}  // namespace
