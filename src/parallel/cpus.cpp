// The CPUs this process may run on, how many of them other work keeps
// running, and where the pool's first worker begins.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

#include "parallel/parallel.hpp"
#include "parallel/placement.hpp"

namespace select_students {

#ifdef __linux__
namespace {

// The CPUs that this process may run on; nothing where the system does not
// say.
std::optional<cpu_set_t> Affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 0) return std::nullopt;
  return set;
}

}  // namespace
#endif

unsigned Usable_Cpus() {
#ifdef _WIN32
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
#elif defined(__linux__)
  if (const std::optional<cpu_set_t> set = Affinity())
    return static_cast<unsigned>(CPU_COUNT(&*set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

#ifdef __linux__
struct First_Thread_Placement::Cpus {
  cpu_set_t all;  // the process's
};
#else
struct First_Thread_Placement::Cpus {};
#endif

First_Thread_Placement::First_Thread_Placement() {
#ifdef __linux__
  const std::optional<cpu_set_t> all = Affinity();
  if (all && CPU_COUNT(&*all) > 1) {
    try {
      cpus_ = std::make_unique<Cpus>(Cpus{*all});
    } catch (const std::bad_alloc&) {
      // Then the thread is only not moved.
    }
  }
#endif
}

First_Thread_Placement::~First_Thread_Placement() = default;

void First_Thread_Placement::Place([[maybe_unused]] std::thread& first) {
#ifdef __linux__
  const int here = sched_getcpu();
  if (cpus_ && here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &cpus_->all)) {
    cpu_set_t away = cpus_->all;
    CPU_CLR(here, &away);
    // A hint: where it fails, the thread stays where the system put it.
    pthread_setaffinity_np(first.native_handle(), sizeof away, &away);
  }
#endif
  placed_.store(true, std::memory_order_release);
  placed_.notify_one();
}

void First_Thread_Placement::Begin() {
  placed_.wait(false, std::memory_order_acquire);
#ifdef __linux__
  if (cpus_) sched_setaffinity(0, sizeof cpus_->all, &cpus_->all);
#endif
}

std::optional<unsigned> Others_Running(std::string_view loadavg) {
  // "0.52 0.58 0.59 3/1043 12345": three averages, then running/all.
  std::size_t field = 0;
  for (int i = 0; i < 3; ++i) {
    field = loadavg.find_first_not_of(' ', field);
    field = loadavg.find(' ', field);
    if (field == std::string_view::npos) return std::nullopt;
  }
  field = loadavg.find_first_not_of(' ', field);
  if (field == std::string_view::npos) return std::nullopt;
  const char* const begin = loadavg.data() + field;
  const char* const end = loadavg.data() + loadavg.size();
  unsigned running = 0;
  const auto [stop, error] = std::from_chars(begin, end, running);
  if (error != std::errc() || stop == end || *stop != '/') return std::nullopt;
  return running - std::min(running, 1u);
}

std::optional<unsigned> Cpus_Taken_Elsewhere() {
#ifdef __linux__
  const unsigned usable = Usable_Cpus();
  if (sysconf(_SC_NPROCESSORS_ONLN) != static_cast<long>(usable)) return std::nullopt;
  // The averages lag by a minute; this count is every run queue now.
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 128> text{};
  const ssize_t got = read(fd, text.data(), text.size());
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::optional<unsigned> others =
      Others_Running(std::string_view(text.data(), static_cast<std::size_t>(got)));
  if (!others) return std::nullopt;
  return std::min(usable, *others);
#else
  return std::nullopt;
#endif
}

Run_Facts Default_Job_Facts(unsigned cpus) {
  Run_Facts facts;
  facts.jobs = 0;
  facts.usable_cpus = cpus == 0 ? Usable_Cpus() : cpus;
  facts.cpus_taken_elsewhere = Cpus_Taken_Elsewhere;
  return facts;
}

}  // namespace select_students
