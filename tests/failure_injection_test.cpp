// Streams that fail after every possible number of bytes, and memory that
// runs out after every possible number of allocations: each run must end
// with one error line and status 2, keeping what it wrote before in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.hpp"

using namespace select_students;

// ThreadSanitizer's runtime brings its own operator new, which cannot be
// replaced beside it.
#if defined(__SANITIZE_THREAD__)
#define SELECT_STUDENTS_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SELECT_STUDENTS_OWN_NEW 0
#endif
#endif
#ifndef SELECT_STUDENTS_OWN_NEW
#define SELECT_STUDENTS_OWN_NEW 1
#endif

namespace {

// While armed, the allocation that finds none left, and every one after it,
// fails.
long allocations_left = -1;  // negative: disarmed
long failed_allocations = 0;

#if SELECT_STUDENTS_OWN_NEW
void* Allocate(std::size_t size) {
  if (allocations_left == 0) {
    ++failed_allocations;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
#endif

}  // namespace

#if SELECT_STUDENTS_OWN_NEW
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#endif

namespace {

// Two cases, a warning and no final 0, so that reading runs to the end.
constexpr std::string_view kInput = "3 10 5 0900 2 0905 1 0920 3\n1 30 100 0975 50\n";
constexpr std::string_view kOutput = "Case 1: 2\nIllegal time975\nCase 2: 1\n";

Write_Function Failing_After(std::size_t limit, std::string& written) {
  return [limit, &written](std::string_view bytes) -> int {
    const std::size_t room = limit - std::min(limit, written.size());
    written.append(bytes.substr(0, room));
    return bytes.size() > room ? EIO : 0;
  };
}

Read_Function Failing_After(std::size_t limit) {
  return [limit, given = std::size_t{0}](std::span<char> buffer) mutable -> Read_Result {
    if (given == limit) return {0, EIO};
    const std::size_t count = std::min(buffer.size(), limit - given);
    std::copy_n(kInput.data() + given, count, buffer.data());
    given += count;
    return {count, 0};
  };
}

TEST(Failure_Injection, Every_Failed_Write_Ends_With_Status_2) {
  for (const std::size_t block : {std::size_t{4}, kReadBlock}) {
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
      EXPECT_EQ(out, kOutput.substr(0, out.size()));
    }
  }
}

// Only command lines that never read input: the run has its own tests.
TEST(Failure_Injection, Running_Out_Of_Memory_Before_The_Run_Ends_With_Status_2) {
  if (!SELECT_STUDENTS_OWN_NEW) GTEST_SKIP() << "operator new cannot be replaced here";
  std::vector<std::string> long_line = {"--version"};
  for (int i = 0; i < 100; ++i) long_line.push_back("file-" + std::to_string(i) + ".txt");
  const std::vector<std::vector<std::string>> command_lines = {{"--help"},
                                                               {"--chosen", "--version"},
                                                               {"-j", "2", "--bogus"},
                                                               {"x.txt", "--jobs=0"},
                                                               long_line};
  for (const std::vector<std::string>& arguments : command_lines) {
    std::vector<std::string> words = {"select-students"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Sinks that never allocate while armed.
    std::string out;
    std::string err;
    out.reserve(1 << 16);
    err.reserve(1 << 16);
    const Write_Function to_out = [&out](std::string_view bytes) {
      out.append(bytes.substr(0, out.capacity() - out.size()));
      return 0;
    };
    const Write_Function to_err = [&err](std::string_view bytes) {
      err.append(bytes.substr(0, err.capacity() - err.size()));
      return 0;
    };
    for (long limit = 0;; ++limit) {
      // Built anew for each run, as getopt_long reorders it.
      std::vector<char*> argv;
      argv.reserve(words.size() + 1);
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      out.clear();
      err.clear();
      failed_allocations = 0;
      allocations_left = limit;
      const Exit_Status status = Main(static_cast<int>(words.size()), argv.data(), to_out, to_err);
      allocations_left = -1;
      if (failed_allocations == 0) {
        // Enough memory at last: the answer of a run that never ran short.
        std::string whole_out;
        std::string whole_err;
        const Exit_Status whole_status =
            Main(static_cast<int>(words.size()), argv.data(), Write_To_String(whole_out),
                 Write_To_String(whole_err));
        EXPECT_EQ(status, whole_status) << words[1];
        EXPECT_EQ(out, whole_out) << words[1];
        EXPECT_EQ(err, whole_err) << words[1];
        EXPECT_GT(limit, 0) << words[1];
        break;
      }
      EXPECT_EQ(status, Exit_Status::System_Failure) << words[1] << ", limit " << limit;
      EXPECT_EQ(out, "") << words[1] << ", limit " << limit;
      EXPECT_EQ(err, "select-students: not enough memory\n") << words[1] << ", limit " << limit;
    }
  }
}

}  // namespace
