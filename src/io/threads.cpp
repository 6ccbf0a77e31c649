#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "io/io.hpp"

namespace select_students {

// Where threads run.
#ifdef _WIN32

namespace {
// The CPUs this process may use, one bit each; 0 when that cannot be told.
// Setting a thread's CPUs leaves the process's as they are.
DWORD_PTR Process_Cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? process : 0;
}

unsigned Count_Of(DWORD_PTR cpus) {
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(cpus)));
}
}  // namespace

unsigned Usable_Cpus() {
  if (const DWORD_PTR process = Process_Cpus(); process != 0) return Count_Of(process);
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Cpu_Place() {
  const DWORD current = GetCurrentProcessorNumber();
  if (current >= 64) return 0;
  return Count_Of(Process_Cpus() & ((DWORD_PTR{1} << current) - 1));
}

void Start_At_Cpu_Place(unsigned place, bool keep) {
  const DWORD_PTR process = Process_Cpus();
  const unsigned count = Count_Of(process);
  if (count < 2) return;
  unsigned left = place % count;
  for (unsigned cpu = 0; cpu < 64; ++cpu) {
    if (((process >> cpu) & 1) == 0 || left-- != 0) continue;
    // Either call may be refused, which changes nothing but the speed.
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu);
    if (!keep) SetThreadAffinityMask(GetCurrentThread(), process);
    return;
  }
}

Unbound_Thread::Unbound_Thread() {
  const DWORD_PTR process = Process_Cpus();
  if (process == 0) return;
  const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), process);
  if (Count_Of(before) == 1 && before != process) {
    kept_to_ = std::countr_zero(static_cast<unsigned long long>(before));
  }
}

Unbound_Thread::~Unbound_Thread() {
  if (kept_to_ >= 0) SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << kept_to_);
}

void Run_On_Any_Cpu() {
  if (const DWORD_PTR process = Process_Cpus(); process != 0) {
    SetThreadAffinityMask(GetCurrentThread(), process);
  }
}

#else

#ifdef __linux__
namespace {
// The CPUs this process may use, as the first thread to ask found them,
// before any thread was kept to one; empty when that cannot be told.
const cpu_set_t& Process_Cpus() {
  static const cpu_set_t cpus = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
  }();
  return cpus;
}

// The CPU at the place among those set, modulo their count; -1 if none.
int Cpu_At(const cpu_set_t& set, unsigned place) {
  const auto count = static_cast<unsigned>(CPU_COUNT(&set));
  if (count == 0) return -1;
  unsigned left = place % count;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set) && left-- == 0) return cpu;
  }
  return -1;
}
}  // namespace
#endif

unsigned Usable_Cpus() {
#ifdef __linux__
  if (const int count = CPU_COUNT(&Process_Cpus()); count > 0) return static_cast<unsigned>(count);
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Cpu_Place() {
#ifdef __linux__
  const cpu_set_t& set = Process_Cpus();
  const int current = sched_getcpu();
  if (current < 0) return 0;
  unsigned place = 0;
  for (int cpu = 0; cpu < current && cpu < CPU_SETSIZE; ++cpu) {
    place += CPU_ISSET(cpu, &set) ? 1 : 0;
  }
  return place;
#else
  return 0;
#endif
}

void Start_At_Cpu_Place([[maybe_unused]] unsigned place, [[maybe_unused]] bool keep) {
#ifdef __linux__
  const cpu_set_t& allowed = Process_Cpus();
  if (CPU_COUNT(&allowed) < 2) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(Cpu_At(allowed, place), &one);
  // Either call may be refused, which changes nothing but the speed.
  if (sched_setaffinity(0, sizeof one, &one) == 0 && !keep) Run_On_Any_Cpu();
#endif
}

void Run_On_Any_Cpu() {
#ifdef __linux__
  const cpu_set_t& allowed = Process_Cpus();
  if (CPU_COUNT(&allowed) > 0) sched_setaffinity(0, sizeof allowed, &allowed);
#endif
}

Unbound_Thread::Unbound_Thread() {
#ifdef __linux__
  cpu_set_t kept;
  CPU_ZERO(&kept);
  if (sched_getaffinity(0, sizeof kept, &kept) != 0 || CPU_COUNT(&kept) != 1 ||
      CPU_COUNT(&Process_Cpus()) < 2) {
    return;
  }
  kept_to_ = Cpu_At(kept, 0);
  Run_On_Any_Cpu();
#endif
}

Unbound_Thread::~Unbound_Thread() {
#ifdef __linux__
  if (kept_to_ < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(kept_to_, &one);
  sched_setaffinity(0, sizeof one, &one);
#endif
}

#endif

void Parallel_For::operator()(std::size_t count, const Body& body) const {
  if (threads_ <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  // After a failure the bodies left are skipped.
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        body(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  // A thread kept to one CPU would start its helpers there; freed, it
  // lets the system spread them as it does any thread's. 10^7 students at
  // 15 jobs took 0.25 s with the helpers started where it is kept, 0.18 s
  // so, as before threads were kept.
  const Unbound_Thread unbound;
  std::vector<std::thread> helpers;
  try {
    const std::size_t wanted = std::min<std::size_t>(threads_, count) - 1;
    helpers.reserve(wanted);
    while (helpers.size() < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace select_students
