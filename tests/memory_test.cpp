#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "memory/memory.hpp"

using namespace select_students;

namespace {

constexpr std::size_t kLarge = std::size_t{16} << 20;

// The block's bytes are still there when it comes back: its pages were
// kept, not cleared again.
TEST(Reuse_Large_Blocks, Hands_The_Block_Freed_Last_To_The_Next_That_Fits) {
  const Reuse_Large_Blocks reuse;
  char* const first = static_cast<char*>(Allocate_Aligned(kLarge));
  std::memset(first, 7, kLarge);
  {
    // Only the outermost scope frees what is kept.
    const Reuse_Large_Blocks inner;
    Free_Aligned(first, kLarge);
  }
  // A little longer still fits the whole huge pages that the block took.
  char* const again = static_cast<char*>(Allocate_Aligned(kLarge + 8));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[kLarge - 1], 7);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again) % kByteAlignment, 0u);
  // Of two freed blocks the larger is kept.
  char* const larger = static_cast<char*>(Allocate_Aligned(2 * kLarge));
  larger[2 * kLarge - 1] = 9;
  Free_Aligned(larger, 2 * kLarge);
  Free_Aligned(again, kLarge + 8);
  char* const last = static_cast<char*>(Allocate_Aligned(kLarge));
  EXPECT_EQ(last, larger);
  EXPECT_EQ(last[2 * kLarge - 1], 9);
  Free_Aligned(last, kLarge);
}

// A small block never takes the kept one, which waits for the next large
// one.
TEST(Reuse_Large_Blocks, Hands_No_Kept_Block_To_A_Small_One) {
  const Reuse_Large_Blocks reuse;
  void* const large = Allocate_Aligned(kLarge);
  Free_Aligned(large, kLarge);
  void* const small = Allocate_Aligned(1000);
  EXPECT_NE(small, large);
  Free_Aligned(small, 1000);
  EXPECT_EQ(Allocate_Aligned(kLarge), large);
  Free_Aligned(large, kLarge);
}

}  // namespace
