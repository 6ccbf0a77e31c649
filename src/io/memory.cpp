// Hints about memory, where the system takes them.
#include <cstddef>
#include <cstdint>

#include "io/io.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace select_students {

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
