// The limits on this process's address space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "memory/memory.hpp"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace select_students {

std::optional<std::uint64_t> Address_Space_Limit() {
#if defined(_WIN32)
  return std::nullopt;
#else
  std::optional<std::uint64_t> limit;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit set{};
    // A query that fails counts as no limit, and so does RLIM_INFINITY, which callers would
    // otherwise take for a real number of bytes.
    if (getrlimit(resource, &set) != 0 || set.rlim_cur == RLIM_INFINITY) continue;
    const auto bytes = static_cast<std::uint64_t>(set.rlim_cur);
    // The first limit found stands until a smaller one follows: 4 GiB, then 1 GiB, leaves 1 GiB.
    limit = limit ? std::min(*limit, bytes) : bytes;
  }
  return limit;
#endif
}

}  // namespace select_students
