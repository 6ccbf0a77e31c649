// The whole program in-process, where a test controls every read and write.
#include "7_driver/run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Hands out one chunk per read and records what had been written by then.
struct Chunked_Input {
  std::vector<std::string> chunks;
  const std::string* written;
  std::vector<std::string> written_before_read;
  std::size_t next = 0;
};

Read_Function Read_Chunks(Chunked_Input& input) {
  return [&input](std::span<char> buffer) -> Read_Result {
    input.written_before_read.push_back(*input.written);
    if (input.next == input.chunks.size()) return {0, 0};
    const std::string& chunk = input.chunks[input.next++];
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return {chunk.size(), 0};
  };
}

TEST(Run, Writes_Every_Answer_Before_It_Waits_For_More_Input) {
  std::string out;
  std::string err;
  Chunked_Input input{{"1 0 5 0900 1\n", "2 0 5 0975 1 0800 1\n", "0\n"}, &out, {}};
  EXPECT_EQ(Run_Program(Read_Chunks(input), Write_To_String(out), Write_To_String(err)), kSuccess);
  const std::vector<std::string> expected = {
      "", "Case 1: 1\n", "Case 1: 1\nIllegal time975\nCase 2: 2\n"};
  EXPECT_EQ(input.written_before_read, expected);
  EXPECT_EQ(err, "");
}

TEST(Run, Never_Reports_A_Failed_Write_As_Success) {
  std::string err;
  const Write_Function failing = [](std::string_view) { return ENOSPC; };
  EXPECT_EQ(Run_Program(Read_From_Memory("1 0 5 0900 1 0"), failing, Write_To_String(err)),
            kSystemFailure);
  EXPECT_EQ(err, "select-students: write error: No space left on device\n");
}

TEST(Run, Keeps_Earlier_Answers_When_The_Input_Fails) {
  std::string out;
  std::string err;
  bool first = true;
  const Read_Function failing = [&first](std::span<char> buffer) -> Read_Result {
    if (!first) return {0, EIO};
    first = false;
    const std::string_view chunk = "1 0 5 0900 1 1 0";
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return {chunk.size(), 0};
  };
  EXPECT_EQ(Run_Program(failing, Write_To_String(out), Write_To_String(err)), kSystemFailure);
  EXPECT_EQ(out, "Case 1: 1\n");
  EXPECT_EQ(err, "select-students: read error: Input/output error\n");
}

}  // namespace
