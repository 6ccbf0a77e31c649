// Memory on cache lines, large blocks kept for reuse on a thread, and
// the hint that asks for huge pages.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "memory/memory.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace select_students {

namespace {

// Large blocks carry their room in a header before them, and their room is
// rounded up to whole huge pages, so that arrays of nearly the same length
// fit in each other's blocks.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeader = kByteAlignment;

struct Kept_Block {
  void* base = nullptr;
  std::size_t room = 0;
  int scopes = 0;  // Reuse_Large_Blocks alive on the thread
};
// Never given a destructor: under MinGW-w64's emulated TLS a thread_local's
// storage is freed before its destructor runs at thread exit.
static_assert(std::is_trivially_destructible_v<Kept_Block>);
thread_local Kept_Block kept;

void Free_Base(void* base) { ::operator delete (base, std::align_val_t{kByteAlignment}); }

}  // namespace

void* Allocate_Aligned(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new (bytes, std::align_val_t{kByteAlignment});
  if (bytes > static_cast<std::size_t>(-1) - kHeader - kHugePage) throw std::bad_alloc();
  const std::size_t room = (bytes + kHeader + kHugePage - 1) / kHugePage * kHugePage;
  void* base = nullptr;
  if (kept.base != nullptr && kept.room >= room) {
    base = std::exchange(kept.base, nullptr);
  } else {
    // A kept block too small goes first, so that it never adds to the peak.
    if (kept.base != nullptr) Free_Base(std::exchange(kept.base, nullptr));
    base = ::operator new (room, std::align_val_t{kByteAlignment});
    *static_cast<std::size_t*>(base) = room;
  }
  return static_cast<char*>(base) + kHeader;
}

void Free_Aligned(void* data, std::size_t bytes) {
  if (data == nullptr) return;
  if (bytes < kLargeBlock) {
    ::operator delete (data, std::align_val_t{kByteAlignment});
    return;
  }
  void* const base = static_cast<char*>(data) - kHeader;
  const std::size_t room = *static_cast<const std::size_t*>(base);
  if (kept.scopes == 0 || (kept.base != nullptr && kept.room >= room)) {
    Free_Base(base);
    return;
  }
  if (kept.base != nullptr) Free_Base(kept.base);
  kept = {base, room, kept.scopes};
}

Reuse_Large_Blocks::Reuse_Large_Blocks() { ++kept.scopes; }

Reuse_Large_Blocks::~Reuse_Large_Blocks() {
  if (--kept.scopes == 0 && kept.base != nullptr) Free_Base(std::exchange(kept.base, nullptr));
}

void Advise_Huge_Pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only whole huge pages inside the array can be backed by one, and the
  // advice must start on a page: round inwards to huge-page boundaries.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::size_t before = (kHugePage - begin % kHugePage) % kHugePage;
  if (bytes <= before) return;
  const std::size_t whole = (bytes - before) / kHugePage * kHugePage;
  // Advice that is refused changes nothing but the speed.
  if (whole > 0) madvise(static_cast<char*>(data) + before, whole, MADV_HUGEPAGE);
#endif
}

}  // namespace select_students
