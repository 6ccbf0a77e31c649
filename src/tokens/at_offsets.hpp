// What a chunk read at offsets carries besides its bytes: where its source
// ends, as far as any chunk has found, and the bytes dropped from its last
// token.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace select_students {

// Where a source read at offsets ends: the lowest offset at which a read of
// it came back short, found by the reads of any of its chunks, on any
// thread. A source that shrinks while it is read is read as one thread
// reading it in order would: it ends there, even for a chunk read before.
class Source_End {
 public:
  void Found(std::uint64_t end) {
    std::uint64_t at = at_.load(std::memory_order_relaxed);
    while (end < at && !at_.compare_exchange_weak(at, end, std::memory_order_relaxed)) {
    }
  }
  // The offset, or the largest there is while none is found.
  std::uint64_t At() const { return at_.load(std::memory_order_relaxed); }
  std::optional<std::uint64_t> At_If_Found() const {
    const std::uint64_t at = At();
    return at == kNone ? std::nullopt : std::optional(at);
  }

 private:
  static constexpr std::uint64_t kNone = static_cast<std::uint64_t>(-1);
  std::atomic<std::uint64_t> at_{kNone};
};

// Bytes of a long token that were dropped as it was read, at that index of
// the bytes that hold the rest.
struct Dropped_Bytes {
  std::size_t at;
  std::size_t count;
};

}  // namespace select_students
