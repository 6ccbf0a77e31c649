// Built only with the sanitizers on, to show that they are: each fault below
// must end the process with the sanitizer's report.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

TEST(Sanitizers, Stop_A_Heap_Overflow) {
  EXPECT_DEATH(
      {
        const std::unique_ptr<volatile char[]> bytes(new volatile char[4]);
        bytes[4] = 1;
      },
      "heap-buffer-overflow");
}

TEST(Sanitizers, Stop_A_Signed_Overflow) {
  EXPECT_DEATH(
      {
        volatile int large = INT_MAX;
        large = large + 1;
      },
      "signed integer overflow");
}

}  // namespace
