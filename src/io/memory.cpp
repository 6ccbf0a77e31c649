// Hints about memory, where the system takes them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/io.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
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

std::optional<std::uint64_t> Address_Space_Limit() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::optional<std::uint64_t> limit;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit set{};
    if (getrlimit(resource, &set) != 0 || set.rlim_cur == RLIM_INFINITY) continue;
    const auto bytes = static_cast<std::uint64_t>(set.rlim_cur);
    limit = limit ? std::min(*limit, bytes) : bytes;
  }
  return limit;
#endif
}

void Spare_Address_Space_For_Threads() {
#if defined(__GLIBC__)
  // Each thread's arena reserves 64 MiB of address space up front; past the
  // limit glibc falls back to a system call per allocation.
  mallopt(M_ARENA_MAX, 1);
  // A thread's stack is as large as the main one's limit, 8 MiB as a rule;
  // the threads' deepest calls need a few dozen KiB.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0) {
      pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
  }
#endif
}

}  // namespace select_students
