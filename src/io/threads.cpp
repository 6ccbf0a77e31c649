#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <optional>
#include <thread>

#include "io/io.hpp"

namespace select_students {

unsigned Usable_Cpus() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
#elif defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<unsigned> Cpus_Taken_Elsewhere([[maybe_unused]] unsigned own_running) {
#ifdef __linux__
  const unsigned usable = Usable_Cpus();
  if (sysconf(_SC_NPROCESSORS_ONLN) != static_cast<long>(usable)) return std::nullopt;
  // The fourth field, "running/all", sums every CPU's run queue now.
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 128> text{};
  const ssize_t got = read(fd, text.data(), text.size() - 1);
  close(fd);
  unsigned running = 0;
  if (got <= 0 || std::sscanf(text.data(), "%*s %*s %*s %u/", &running) != 1) return std::nullopt;
  return std::min(usable, running - std::min(running, own_running));
#else
  return std::nullopt;
#endif
}

}  // namespace select_students
