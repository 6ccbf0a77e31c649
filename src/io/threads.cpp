/*
 * Counts the processors the caller may run on, from the affinity mask where the system gives one,
 * else from the hardware's count.
 */
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <bit>
#include <thread>

#include "io/io.hpp"

namespace select_students {

unsigned Usable_Cpus() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    // One bit per processor: a mask of 0b1011 gives 3.
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  // hardware_concurrency may answer 0 when it cannot tell; the result stays at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace select_students
