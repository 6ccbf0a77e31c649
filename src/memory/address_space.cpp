// The limits on this process's address space, and the settings that make
// threads take less of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "memory/memory.hpp"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace select_students {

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
