// How many threads a run takes, how many chunks it keeps in flight and how
// large they are, when its workers start and where the first begins, and
// whether its threads spare address space, from what it knows as it starts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "parallel/parallel.hpp"

namespace select_students {

namespace {

// Below this many bytes of regular files, starting threads costs more than
// they give.
constexpr std::uint64_t kParallelFrom = std::uint64_t{1} << 20;

// Two threads beat one once each waits for work without sleeping at once
// (Worker_Pool): pinned to two CPUs, 200,000 small cases took 0.027 s on two
// threads against 0.044 s on one, and 10,000,000 students 0.36 s against
// 0.57 s.
constexpr unsigned kFewestJobs = 2;

// Under a limit on address space each thread gets this much of it, for its
// stack, its chunks and its share of what the cases need.
constexpr std::uint64_t kAddressSpacePerThread = std::uint64_t{64} << 20;

// What one thread may need for a file of known size beyond its chunks, as
// a share of the size: a single case of wide times takes about 5/4 of its
// bytes (10,000,000 students, 168 MB, run in 199 MiB on one thread), and
// every further thread adds its chunks in flight and its stack, so a run
// that one thread completes just under the limit fails on more.
constexpr std::uint64_t kCaseShareNumerator = 5;
constexpr std::uint64_t kCaseShareDenominator = 4;

unsigned Threads_Under_Limit(std::uint64_t limit, std::optional<std::uint64_t> known_size,
                             unsigned threads) {
  std::uint64_t fit = limit / kAddressSpacePerThread;
  if (known_size) {
    // A file larger than the limit leaves one thread; so bounded, the share
    // cannot overflow.
    const std::uint64_t size = std::min(*known_size, limit);
    const std::uint64_t one_thread = size / kCaseShareDenominator * kCaseShareNumerator;
    fit = std::min(fit, 1 + (limit - std::min(limit, one_thread)) / kAddressSpacePerThread);
  }
  return static_cast<unsigned>(std::clamp<std::uint64_t>(fit, 1, threads));
}

// Chunks in flight: two per thread, and two more, keep many threads busy,
// and this many at most bound the memory in flight (about 1.5 MiB each)
// whatever the job count. Below kFewChunksBelow threads one per thread and
// two more are enough, and their memory stays closer to the caches: 2M
// students over 1,480 times took 0.0174 s so on two CPUs against 0.0187,
// and 0.0115 against 0.0127 on seven, where 200,000 small cases took
// 0.0107 s against 0.0117; at 15 small cases took 2% longer so, and 10M
// distinct times 4%.
constexpr std::size_t kMostChunksInFlight = 32;
constexpr unsigned kFewChunksBelow = 8;

// Chunks are small, so that on one thread a chunk's bytes and its values
// stay in the second-level cache while each step goes over them, and on
// many small inputs are shared out evenly: at 15 jobs 200,000 small cases
// took 0.0083 s so against 0.0116 s in chunks of 256 KiB. But while a long
// case is read whose parts would not join its list cheaply, chunks are as
// large as the caller asked: each part merges on its own and joins the list
// later, which larger parts repay where the list holds many times (5M
// students over 6,000 times: 0.028 s against 0.031 s) or merges none, or
// where there are few threads to share the parts out (2M students over
// 1,480 times: on two, 0.023 s against 0.021 s, on four 0.017 s against
// 0.0165 s; on 15, 0.010 s against 0.014 s).
constexpr std::size_t kSmallChunk = std::size_t{64} << 10;
constexpr unsigned kSmallPartsFrom = 8;

// The workers start once the first stage has made this many chunks and
// more are to come: an input of one or two chunks is answered sooner than
// a worker starts.
constexpr std::uint64_t kChunksBeforeWorkers = 2;

// The first worker is placed off its starter's CPU (First_Worker) where
// the run takes this many threads or fewer, or where other work keeps CPUs
// running as a run of the default count starts; elsewhere placing it
// changed nothing beyond what runs differ. In runs that took turns (the
// machine shared with other builds, 3 to 24 threads running by
// /proc/loadavg), pinned to two CPUs at -j 2, 200,000 small cases took
// 0.0123 s placed against 0.0148 s, 2,000,000 students 0.0127 s against
// 0.0141 s and 5,000,000 0.0171 s against 0.0190 s; beside 8 busy loops at
// the default the small cases took 0.0195 s against 0.0263 s. On 4 or 8
// pinned CPUs at as many jobs, and at the default on 15 idle ones, the two
// differed by 0.95 to 1.07 times either way.
constexpr unsigned kPlaceFirstWorkerUpTo = 2;

struct Threads_And_Load {
  unsigned threads = 1;
  bool others_running = false;  // by the count that the default reads
};

Threads_And_Load Threads_For(const Run_Facts& facts) {
  const bool by_default = facts.jobs == 0;
  Threads_And_Load got;
  unsigned threads = std::min(by_default ? std::max(facts.usable_cpus, 1u) : facts.jobs, kMostJobs);
  if (threads < kFewestJobs) return got;
  if (facts.known_size && *facts.known_size < kParallelFrom) return got;
  // A thread beyond the CPUs that other work leaves free shares a CPU with
  // it, and the steps in order wait for the slowest. Counted once, as the
  // run starts: the fewer threads then run as a fixed -j does. Beside 8
  // busy loops on 15 CPUs, 10,000,000 students took 0.156 s on 15 threads
  // and 0.126 s on 7, 200,000 small cases 0.022 s and 0.012 s; beside 4,
  // 0.122 s and 0.098 s on 11, and 0.012 s and 0.008 s. Keeping only that
  // many threads at work, all along, among 15 started, gained nothing.
  if (by_default && facts.cpus_taken_elsewhere) {
    if (const std::optional<unsigned> taken = facts.cpus_taken_elsewhere()) {
      threads -= std::min(threads - 1, *taken);
      got.others_running = *taken > 0;
    }
  }
  if (facts.address_space_limit) {
    threads = Threads_Under_Limit(*facts.address_space_limit, facts.known_size, threads);
  }
  got.threads = threads;
  return got;
}

}  // namespace

Run_Plan Plan_Run(const Run_Facts& facts) {
  Run_Plan plan;
  const Threads_And_Load threads = Threads_For(facts);
  plan.threads = threads.threads;
  plan.small_chunk = std::min(facts.read_block, kSmallChunk);
  plan.chunks_before_workers = kChunksBeforeWorkers;
  if (plan.threads == 1) {
    // One thread takes each chunk all the way through before the next, so
    // that its working set stays in cache, and takes a long case's parts
    // straight into its list.
    plan.chunks_in_flight = 1;
    plan.large_chunk = plan.small_chunk;
    return plan;
  }
  const std::size_t per_thread = plan.threads < kFewChunksBelow ? 1 : 2;
  plan.chunks_in_flight = std::min(per_thread * plan.threads + 2, kMostChunksInFlight);
  plan.large_chunk = facts.read_block;
  plan.small_parts_that_join_cheaply = plan.threads >= kSmallPartsFrom;
  plan.spare_address_space = facts.address_space_limit.has_value();
  if (plan.threads <= kPlaceFirstWorkerUpTo || threads.others_running) {
    plan.first_worker = First_Worker::Off_The_Starters_Cpu;
  }
  return plan;
}

}  // namespace select_students
