// Memory for the program's arrays: allocation on cache lines, large blocks
// kept for reuse, huge-page hints, and the limits on the address space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace select_students {

// Memory for bytes that the kernel copies in or out, starting on a cache
// line: read(2) into a buffer 16 bytes off one runs at a quarter of the
// speed, because the copy can no longer move whole lines. A vector that
// grows leaves its new elements as they are, for arrays that are always
// written before they are read: read(2)'s buffers, the tokens, the
// search's entries.
constexpr std::size_t kByteAlignment = 64;

// Memory of that many bytes on a cache line, and its release, which must be
// given the same size. Blocks of kLargeBlock bytes or more may come from one
// freed while a Reuse_Large_Blocks lived on the thread.
constexpr std::size_t kLargeBlock = std::size_t{8} << 20;
void* Allocate_Aligned(std::size_t bytes);
void Free_Aligned(void* data, std::size_t bytes);

// While one lives on a thread, the largest block of kLargeBlock bytes or
// more freed there is kept, and the next that it can hold is given it, with
// its pages already there: the system clears every fresh page, which took a
// quarter of one core's time on 10,000,000 students, whose sort's spare list
// can hold the search's values. The kept block is freed when the outermost
// one goes.
class Reuse_Large_Blocks {
 public:
  Reuse_Large_Blocks();
  ~Reuse_Large_Blocks();
  Reuse_Large_Blocks(const Reuse_Large_Blocks&) = delete;
  Reuse_Large_Blocks& operator=(const Reuse_Large_Blocks&) = delete;
};

template <class T>
struct Aligned_Allocator {
  using value_type = T;
  Aligned_Allocator() = default;
  template <class U>
  explicit Aligned_Allocator(const Aligned_Allocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(Allocate_Aligned(count * sizeof(T))); }
  void deallocate(T* data, std::size_t count) { Free_Aligned(data, count * sizeof(T)); }
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
  friend bool operator==(const Aligned_Allocator&, const Aligned_Allocator&) { return true; }
};

using Byte_Vector = std::vector<char, Aligned_Allocator<char>>;

// Asks the system to back a large array with huge pages, which spares most
// of the page faults of filling it; the array's pages must not have been
// touched yet. A hint: it may do nothing, and does where the system has no
// such hint (on Windows, large pages need a privilege that programs seldom
// have, so there is no counterpart).
void Advise_Huge_Pages(void* data, std::size_t bytes);

// The smaller of the limits on this process's address space and data, or
// nothing when neither is set or the system has none.
std::optional<std::uint64_t> Address_Space_Limit();

// Makes threads started from now on take less address space, where the
// system would reserve a heap and a full-sized stack for each; for runs
// under a limit on it.
void Spare_Address_Space_For_Threads();

// Makes the heap grow, and large blocks come from it, in fewer changes to
// the process's mappings, which wait for each other and stall the page
// faults of every thread; for runs on more than one thread that are not
// short of address space.
void Grow_Heaps_For_Threads();

}  // namespace select_students
