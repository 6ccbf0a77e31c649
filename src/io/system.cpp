#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#endif

#include <bit>
#include <cstring>
#include <thread>

#include "io/io.hpp"

namespace select_students {

#ifdef _WIN32

std::optional<std::uint64_t> Regular_File_Size(const std::string& path) {
  struct _stat64 status {};
  if (_stat64(path.c_str(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> Regular_File_Size(int fd) {
  struct _stat64 status {};
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

unsigned Usable_Cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned Cpu_Place() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  const DWORD current = GetCurrentProcessorNumber();
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || current >= 64) return 0;
  const DWORD_PTR before = (DWORD_PTR{1} << current) - 1;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process & before)));
}

void Start_At_Cpu_Place(unsigned place, bool keep) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return;
  const auto count = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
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
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return;
  const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), process);
  kept_[0] = before;
  restore_ = before != 0 && before != process;
}

Unbound_Thread::~Unbound_Thread() {
  if (restore_) SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(kept_[0]));
}

void Run_On_Any_Cpu() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    SetThreadAffinityMask(GetCurrentThread(), process);
  }
}

bool Reads_Never_Wait(int fd) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

void Widen_Pipe(int /*fd*/) {}

bool Input_Ready(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // A console cannot be asked; treating it as not ready only flushes early.
  if (GetFileType(handle) == FILE_TYPE_CHAR) return false;
  if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  // A broken pipe reads at once too: it reads its end.
  return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
}

#else

std::optional<std::uint64_t> Regular_File_Size(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> Regular_File_Size(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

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
  static_assert(sizeof kept_ >= sizeof(cpu_set_t));
  cpu_set_t kept;
  CPU_ZERO(&kept);
  if (sched_getaffinity(0, sizeof kept, &kept) != 0) return;
  if (CPU_EQUAL(&kept, &Process_Cpus())) return;
  std::memcpy(kept_, &kept, sizeof kept);
  restore_ = true;
  Run_On_Any_Cpu();
#endif
}

Unbound_Thread::~Unbound_Thread() {
#ifdef __linux__
  if (!restore_) return;
  cpu_set_t kept;
  std::memcpy(&kept, kept_, sizeof kept);
  sched_setaffinity(0, sizeof kept, &kept);
#endif
}

bool Reads_Never_Wait(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void Widen_Pipe([[maybe_unused]] int fd) {
#if defined(F_SETPIPE_SZ)
  // A pipe holds 64 KiB by default, so the writer and the reader take turns
  // every 64 KiB; a larger one lets each run longer. Refused where the
  // system caps pipes lower, which changes nothing but the speed.
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
}

bool Input_Ready(int fd) {
  pollfd request{fd, POLLIN, 0};
  return poll(&request, 1, 0) != 0;  // an error, too, is best found by reading
}

#endif

}  // namespace select_students
