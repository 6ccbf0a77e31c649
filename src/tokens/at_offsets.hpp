// What a chunk read at offsets carries besides its bytes: where it lies in
// its source, where the source ends, as far as any chunk has found, and the
// bytes dropped from its last token.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "io/io.hpp"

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

// Where a chunk of a source read at offsets lies, for Tokenize_Chunk to
// read it on any thread, and what reading it found.
struct Placement {
  // Where the reader left the bytes to be read at their offsets, on any
  // thread, by Tokenize_Chunk: the stretch from read_begin to read_end, cut
  // at whitespace. A token cut by read_begin belongs to the chunk before,
  // and one cut by read_end to this one. The source's last chunk reads on
  // to wherever it really ends.
  std::shared_ptr<const Read_At_Function> read_at;
  std::uint64_t read_begin = 0;
  std::uint64_t read_end = 0;
  bool reads_to_end = false;
  // Once the chunk is read: where its source ends, as far as any chunk has
  // found, the offset of its first byte, and the bytes dropped from its
  // last token, a long sign and digits, in order.
  std::shared_ptr<Source_End> source_end;
  std::uint64_t offset = 0;
  std::vector<Dropped_Bytes> dropped;
};

}  // namespace select_students
