// Streams that fail after every possible number of bytes: each run must end
// with one error line and status 2, keeping what it wrote before in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "driver/driver.hpp"

using namespace select_students;

namespace {

// Two cases, a warning and no final 0, so that reading runs to the end.
constexpr std::string_view kInput = "3 10 5 0900 2 0905 1 0920 3\n1 30 100 0975 50\n";
constexpr std::string_view kOutput = "Case 1: 2\nIllegal time975\nCase 2: 1\n";

// A write that crosses the limit keeps the part that fits and then fails: with limit 12 and 10
// bytes written, 5 more add 2 and give EIO. The lambda holds a reference, so the string must
// outlive it.
Write_Function Failing_After(std::size_t limit, std::string& written) {
  return [limit, &written](std::string_view bytes) -> int {
    const std::size_t room = limit - std::min(limit, written.size());
    written.append(bytes.substr(0, room));
    return bytes.size() > room ? EIO : 0;
  };
}

Read_Function Failing_After(std::size_t limit) {
  return [limit, given = std::size_t{0}](std::span<char> buffer) mutable -> Read_Result {
    // The error comes on the read after the last allowed byte, so even a limit of the whole input
    // ends in EIO, not in an end of input. A limit must not exceed the size of kInput, since the
    // copy below takes its bytes from there.
    if (given == limit) return {0, EIO};
    const std::size_t count = std::min(buffer.size(), limit - given);
    std::copy_n(kInput.data() + given, count, buffer.data());
    given += count;
    return {count, 0};
  };
}

TEST(Failure_Injection, Every_Failed_Write_Ends_With_Status_2) {
  for (const std::size_t block : {std::size_t{4}, kReadBlock}) {
    // The last limit fits the whole output and is the one run that must succeed.
    for (std::size_t limit = 0; limit <= kOutput.size(); ++limit) {
      std::string written;
      std::string err;
      const Exit_Status status = Run_Program(
          Read_From_Memory(kInput), Failing_After(limit, written), Write_To_String(err), block);
      EXPECT_EQ(written, kOutput.substr(0, limit));
      if (limit == kOutput.size()) {
        EXPECT_EQ(status, Exit_Status::Success);
        EXPECT_EQ(err, "");
      } else {
        EXPECT_EQ(status, Exit_Status::System_Failure) << "limit " << limit << " block " << block;
        EXPECT_EQ(err, "select-students: write error: Input/output error\n");
      }
    }
  }
}

TEST(Failure_Injection, Every_Failed_Read_Ends_With_Status_2) {
  for (const std::size_t block : {std::size_t{4}, kReadBlock}) {
    for (std::size_t limit = 0; limit <= kInput.size(); ++limit) {
      std::string out;
      std::string err;
      const Exit_Status status =
          Run_Program(Failing_After(limit), Write_To_String(out), Write_To_String(err), block);
      EXPECT_EQ(status, Exit_Status::System_Failure) << "limit " << limit << " block " << block;
      EXPECT_EQ(err, "select-students: read error: Input/output error\n");
      // How much is written before the failure may vary with limit and block, so any prefix will
      // do, even an empty one; bytes beyond the full output would still differ.
      EXPECT_EQ(out, kOutput.substr(0, out.size()));
    }
  }
}

}  // namespace
