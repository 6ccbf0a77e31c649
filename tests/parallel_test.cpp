// The pool of workers and its fork-joins, the CPUs counted and taken
// elsewhere, the first thread's placement, and the threads a run starts.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cases/cases.hpp"
#include "driver/driver.hpp"
#include "parallel/parallel.hpp"
#include "parallel/placement.hpp"
#include "program_harness.hpp"

using namespace select_students;

namespace {

#ifdef __linux__
std::size_t Threads_Of_This_Process() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// The most threads this process had while it ran the input.
std::size_t Most_Threads_During(const std::string& input, const harness::Run_Setup& setup) {
  std::size_t most = 0;
  harness::Hooks hooks;
  hooks.on_read = [&most] { most = std::max(most, Threads_Of_This_Process()); };
  EXPECT_EQ(harness::Run_Once({harness::Input(input)}, setup, hooks).status, Exit_Status::Success);
  return most;
}

// -j N runs on the calling thread and N - 1 workers, also past the chunks
// in flight (32): 40 jobs start 39 workers on any machine.
TEST(Parallel_Run, Runs_On_As_Many_Threads_As_Jobs) {
  const std::string input = harness::Random_Cases(5, 2000, 12);
  {
    // ThreadSanitizer starts a thread of its own with the first one started.
    Worker_Pool first(2);
    first.Start();
  }
  const std::size_t before = Threads_Of_This_Process();
  for (const unsigned jobs : {2u, 40u}) {
    harness::Run_Setup setup;
    setup.jobs = jobs;
    setup.read_block = 4096;
    EXPECT_EQ(Most_Threads_During(input, setup) - before + 1, jobs);
    EXPECT_EQ(Threads_Of_This_Process(), before) << "the workers end with the run";
  }
}

// The default job count starts no worker for a CPU that other work keeps
// running as the run starts, here a thread spinning on every CPU but one.
TEST(Parallel_Run, Leaves_The_Cpus_That_Other_Work_Takes) {
  const unsigned cpus = Usable_Cpus();
  if (cpus < 2 || sysconf(_SC_NPROCESSORS_ONLN) != static_cast<long>(cpus)) {
    GTEST_SKIP() << "this process may run on one CPU, or on only some of them";
  }
  ASSERT_TRUE(Cpus_Taken_Elsewhere()) << "where every CPU may be used, they are counted";
  const std::string input = harness::Random_Cases(5, 2000, 12);
  // The spinners are the first threads started, ThreadSanitizer's own with
  // them, before the count.
  std::atomic<bool> stop{false};
  std::atomic<unsigned> spinning{0};
  std::vector<std::thread> spinners;
  for (unsigned i = 0; i + 1 < cpus; ++i) {
    spinners.emplace_back([&] {
      spinning.fetch_add(1);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  while (spinning.load() + 1 < cpus) std::this_thread::yield();
  const std::size_t before = Threads_Of_This_Process();
  harness::Run_Setup setup;
  setup.jobs = 0;  // the default, which counts the CPUs taken
  setup.read_block = 4096;
  const std::size_t most = Most_Threads_During(input, setup);
  stop.store(true);
  for (std::thread& spinner : spinners) spinner.join();
  EXPECT_EQ(most, before) << "one thread is left free, for the calling one";
}

// The threads that run or wait for a CPU in /proc/loadavg's text, which a
// read may cut short anywhere, less the reader.
TEST(Others_Running, Reads_The_Fourth_Field_Before_Its_Slash) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::optional<unsigned> others;
  } cases[] = {
      {"0.52 0.58 0.59 3/1043 12345\n", 2},
      {"12.00  9.10 8.00   15/2000 1", 14},
      {"1 2 3 4/5 6", 3},
      {"0.52 0.58 0.59 1/1043 12345", 0},  // only the reader
      {"0.52 0.58 0.59 0/1043 12345", 0},
      {"0.52 0.58 0.59 3", std::nullopt},                       // no slash
      {"0.52 0.58 0.59 3/1043"sv.substr(0, 16), std::nullopt},  // cut before it
      {"0.52 0.58 0.59 /1043 12345", std::nullopt},             // no count
      {"0.52 0.58 3/1043 12345", std::nullopt},                 // the third average missing
      {"0.52 0.58 0.59 4294967296/5 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Others_Running(c.text), c.others) << c.text;
}

// The process's CPUs, or nothing where it may use only one.
std::optional<cpu_set_t> Cpus_To_Move_Between() {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) return std::nullopt;
  return all;
}

int Lowest_Cpu(const cpu_set_t& cpus) {
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) return cpu;
  }
  return -1;
}

cpu_set_t Only(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return one;
}

// The CPUs that the first thread may run on once placed by a starter on
// CPU starter, and once begun. The placement is made before the starter
// is kept to its CPU, as the pool's is made before it starts threads.
struct Placed_And_Begun {
  cpu_set_t placed;
  cpu_set_t begun;
};
Placed_And_Begun Place_From(First_Thread_Placement& placement, int starter) {
  Placed_And_Begun cpus{};
  std::thread([&] {
    const cpu_set_t here = Only(starter);
    ASSERT_EQ(sched_setaffinity(0, sizeof here, &here), 0);
    std::atomic<bool> go{false};
    std::thread first([&] {
      go.wait(false);
      placement.Begin();
      sched_getaffinity(0, sizeof cpus.begun, &cpus.begun);
    });
    placement.Place(first);
    pthread_getaffinity_np(first.native_handle(), sizeof cpus.placed, &cpus.placed);
    go.store(true);
    go.notify_one();
    first.join();
  }).join();
  return cpus;
}

// Moved off the starter's CPU, to the process's others, until it begins:
// a worker left on fewer CPUs than the process may use holds the run to
// them, and one moved onto a CPU the process may not use is not placed.
TEST(First_Thread_Placement, Moves_The_Thread_To_The_Other_Cpus_Until_It_Begins) {
  const std::optional<cpu_set_t> all = Cpus_To_Move_Between();
  if (!all) GTEST_SKIP() << "one CPU: nowhere to move a thread";
  First_Thread_Placement placement;
  const int starter = Lowest_Cpu(*all);
  Placed_And_Begun cpus = Place_From(placement, starter);
  cpu_set_t expected = *all;
  CPU_CLR(starter, &expected);
  EXPECT_TRUE(CPU_EQUAL(&cpus.placed, &expected)) << "all but the starter's CPU " << starter;
  EXPECT_TRUE(CPU_EQUAL(&cpus.begun, &*all)) << "every CPU again once begun";
}

// Where the placement is made on one CPU, there is nowhere to move to.
TEST(First_Thread_Placement, Moves_Nothing_Made_On_One_Cpu) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int cpu = Lowest_Cpu(all);
  std::thread([&] {
    const cpu_set_t one = Only(cpu);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    First_Thread_Placement placement;
    const Placed_And_Begun cpus = Place_From(placement, cpu);
    EXPECT_TRUE(CPU_EQUAL(&cpus.placed, &one));
    EXPECT_TRUE(CPU_EQUAL(&cpus.begun, &one));
  }).join();
}

// A thread that begins before it is placed waits, or it would be left on
// the CPUs it is placed on.
TEST(First_Thread_Placement, Begins_Only_Once_Placed) {
  const std::optional<cpu_set_t> all = Cpus_To_Move_Between();
  if (!all) GTEST_SKIP() << "one CPU: nowhere to move a thread";
  First_Thread_Placement placement;
  std::atomic<bool> placed{false};
  cpu_set_t begun;
  CPU_ZERO(&begun);
  std::thread first([&] {
    placement.Begin();
    placed.wait(false);
    sched_getaffinity(0, sizeof begun, &begun);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  placement.Place(first);
  placed.store(true);
  placed.notify_one();
  first.join();
  EXPECT_TRUE(CPU_EQUAL(&begun, &*all));
}
#endif

// Every piece runs once, on more threads than one, through fork-joins
// nested three deep from pieces that all wait for one another: a thread
// that waits for its pieces must run them, not wait for a free worker.
// Wherever the first worker may begin.
TEST(Worker_Pool, Runs_Nested_Pieces_Once_Each_On_Every_Thread) {
  for (const First_Worker first : {First_Worker::Anywhere, First_Worker::Off_The_Starters_Cpu}) {
    SCOPED_TRACE(first == First_Worker::Anywhere ? "first worker anywhere" : "first worker placed");
    Worker_Pool pool(4, first);
    pool.Start();
    ASSERT_EQ(pool.Threads(), 4u);
    const Parallel_For parallel(pool);
    constexpr std::size_t kOuter = 4;
    constexpr std::size_t kMiddle = 16;
    constexpr std::size_t kInner = 8;
    std::vector<std::atomic<int>> runs(kOuter * kMiddle * kInner);
    std::atomic<std::size_t> outer_started{0};
    parallel(kOuter, [&](std::size_t outer) {
      // Each outer piece goes on only once all four run at once, each on a
      // thread of its own; bounded, so that a pool that runs them in turn
      // fails instead of hanging.
      ++outer_started;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (outer_started < kOuter && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      EXPECT_EQ(outer_started.load(), kOuter) << "the outer pieces did not run at once";
      parallel(kMiddle, [&](std::size_t middle) {
        parallel(kInner,
                 [&](std::size_t inner) { ++runs[(outer * kMiddle + middle) * kInner + inner]; });
      });
    });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "piece " << i;
  }
}

// The first exception reaches the caller once no other piece runs, the
// pieces not yet begun are skipped, and the pool serves the next fork-join.
TEST(Worker_Pool, Throws_A_Pieces_Failure_Once_The_Others_Stopped_And_Goes_On) {
  Worker_Pool pool(4);
  pool.Start();
  const Parallel_For parallel(pool);
  for (const bool out_of_memory : {false, true}) {
    std::atomic<int> running{0};
    std::atomic<int> ran{0};
    const auto body = [&](std::size_t piece) {
      ++running;
      ++ran;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      --running;
      if (piece == 5) {
        if (out_of_memory) throw std::bad_alloc();
        throw std::runtime_error("piece 5");
      }
    };
    if (out_of_memory) {
      EXPECT_THROW(parallel(1000, body), std::bad_alloc);
    } else {
      EXPECT_THROW(parallel(1000, body), std::runtime_error);
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_LT(ran.load(), 1000);
    std::vector<std::atomic<int>> again(500);
    parallel(again.size(), [&](std::size_t piece) { ++again[piece]; });
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](const auto& n) { return n == 1; }));
  }
}

#if defined(__GLIBC__)
// With every new thread's stack too large to map, no worker starts: the
// pool runs everything on the calling thread, and a run writes what one
// thread writes.
TEST(Worker_Pool, Leaves_The_Work_Of_Workers_That_Cannot_Start_To_The_Others) {
  pthread_attr_t usual;
  ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
  pthread_attr_t huge;
  ASSERT_EQ(pthread_attr_init(&huge), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 46), 0);
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  std::size_t threads = 0;
  std::vector<int> runs(100);
  {
    Worker_Pool pool(4);
    pool.Start();
    threads = pool.Threads();
    const Parallel_For parallel(pool);
    parallel(runs.size(), [&](std::size_t piece) { ++runs[piece]; });
  }
  const std::string input = harness::Random_Cases(4, 600, 3 * kLongCaseFrom / 2);
  harness::Run_Setup setup;
  setup.jobs = 4;
  setup.read_block = 4096;
  const harness::Outcome four = harness::Run_Once(input, setup);
  pthread_setattr_default_np(&usual);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&usual);
  if (threads != 1) GTEST_SKIP() << "threads started with a stack of 64 TiB";
  EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; }));
  EXPECT_EQ(harness::Mismatch(four, harness::Run_Once(input, harness::On_One_Thread(setup))), "");
}
#endif

#ifdef __linux__
// Left for the exit, the workers outlive the pool, idle on what they use,
// which the sanitizers would see freed. Last, as its threads stay.
TEST(Worker_Pool, Leaves_Its_Workers_Idle_For_The_Exit) {
  {
    // Joined, after which only threads of the runtime's own (a sanitizer's)
    // are counted with the test's.
    Worker_Pool joined(4);
    joined.Start();
  }
  const std::size_t before = Threads_Of_This_Process();
  {
    Worker_Pool pool(4);
    pool.Start();
    std::vector<std::atomic<int>> runs(64);
    const Parallel_For parallel(pool);
    parallel(runs.size(), [&](std::size_t piece) { ++runs[piece]; });
    pool.Leave_For_Exit();
  }
  // Long enough for every worker to end its watch and fall asleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Threads_Of_This_Process(), before + 3);
}
#endif

}  // namespace
