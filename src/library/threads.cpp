// The threads on which the library runs one case's passes: none unless the
// caller asks for more than one job and the case is long enough to repay
// starting them, and all of them joined before the call returns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "cases/rules.hpp"
#include "library/library.hpp"
#include "memory/memory.hpp"
#include "parallel/parallel.hpp"

namespace select_students::detail {

namespace {

// Below this many students a case's passes take about as long as starting
// threads and handing them work, and often less: on distinct times, with
// the machine shared, 524,288 students took 6.4 ms on one thread, 5.7 ms
// on two, 5.8 ms on four and 6.7 ms on eight; 262,144 took 4 to 10% less
// on four threads, 131,072 9% more. Only long cases come so far.
constexpr std::size_t kThreadsFrom = std::size_t{1} << 19;
static_assert(kThreadsFrom > static_cast<std::size_t>(kLongCaseFrom));

// The address space this process has mapped now, where the system says.
std::optional<std::uint64_t> Address_Space_In_Use() {
#if defined(__linux__)
  std::FILE* const statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return std::nullopt;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long page = sysconf(_SC_PAGESIZE);
  if (!read || page <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#else
  return std::nullopt;
#endif
}

}  // namespace

std::optional<std::uint64_t> Address_Space_Left() {
  std::optional<std::uint64_t> limit = Address_Space_Limit();
  if (!limit) return limit;
  const std::uint64_t in_use = Address_Space_In_Use().value_or(0);
  return *limit - std::min(*limit, in_use);
}

Case_Threads::Case_Threads(std::size_t students, std::size_t bytes_per_student, unsigned jobs) {
  if (jobs == 1 || students < kThreadsFrom) return;
  Run_Facts facts = jobs == 0 ? Default_Job_Facts() : Run_Facts{};
  if (jobs != 0) facts.jobs = jobs;
  // The plan weighs a run's memory by its input's size; the library's
  // counterpart is what the case takes while the call runs, and as much
  // again, so that a call as large still fits after this one beside the
  // heaps that its threads keep.
  facts.known_size = 2 * static_cast<std::uint64_t>(students) * bytes_per_student;
  // The plan's rule takes fewer threads under a limit; the library leaves
  // the process's thread and heap settings as the caller made them.
  facts.address_space_limit = Address_Space_Left();
  const Run_Plan plan = Plan_Run(facts);
  if (plan.threads <= 1) return;
  pool_ = std::make_unique<Worker_Pool>(plan.threads, plan.first_worker);
  pool_->Start();
  parallel_ = Parallel_For(*pool_);
}

Case_Threads::~Case_Threads() = default;

}  // namespace select_students::detail
