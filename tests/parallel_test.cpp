// The run on many threads must write, byte for byte, what one thread
// writes, on every stream: answers, warnings, every kind of fault, several
// inputs, and failing output; and it must not sit on answers while the
// input waits.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cases/cases.hpp"
#include "driver/driver.hpp"
#include "parallel/parallel.hpp"
#include "parallel/placement.hpp"

using namespace select_students;

namespace {

struct Outcome {
  std::string out;
  std::string err;
  Exit_Status status;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// An input that fails to open is given as the name "!missing"; one whose
// read fails after its bytes ends with the name "!". With at_offsets the
// inputs are read as files are, at offsets, on any thread.
std::vector<Source> Sources(const std::vector<std::string>& inputs, bool at_offsets = false) {
  std::vector<Source> sources;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& bytes = inputs[i];
    const std::string name = i == 0 ? "" : "in" + std::to_string(i);
    if (bytes == "!missing") {
      sources.push_back({"missing", [] { return Opened_File{nullptr, ENOENT, nullptr}; }});
      continue;
    }
    const bool fails = bytes.size() >= 1 && bytes.back() == '!';
    const std::string_view data(bytes.data(), bytes.size() - (fails ? 1 : 0));
    sources.push_back({name, [data, fails, at_offsets] {
                         Read_Function memory = Read_From_Memory(data);
                         Read_Function read = [memory, fails](std::span<char> buffer) {
                           const Read_Result got = memory(buffer);
                           return fails && got.count == 0 ? Read_Result{0, EIO} : got;
                         };
                         Opened_File file{read, 0, nullptr};
                         if (at_offsets) {
                           file.read_at = [memory_at = Read_At_Memory(data), fails](
                                              std::span<char> buffer, std::uint64_t offset) {
                             Read_Result got = memory_at(buffer, offset);
                             if (fails && got.count < buffer.size()) got.error = EIO;
                             return got;
                           };
                           file.end = data.size();
                         }
                         return file;
                       }});
  }
  return sources;
}

Outcome Run_With(const std::vector<std::string>& inputs, unsigned jobs, std::size_t block,
                 std::size_t output_limit = std::string::npos, bool chosen = false,
                 bool at_offsets = false) {
  Outcome outcome{"", "", Exit_Status::Success};
  const Write_Function output = [&outcome, output_limit](std::string_view bytes) {
    const std::size_t room = output_limit - std::min(output_limit, outcome.out.size());
    outcome.out.append(bytes.substr(0, room));
    return bytes.size() > room ? ENOSPC : 0;
  };
  Run_Options options;
  // 0 for the default job count, less the CPUs that other work takes.
  options.jobs = jobs == 0 ? Usable_Cpus() : jobs;
  options.adapt_jobs = jobs == 0;
  options.read_block = block;
  options.chosen = chosen;
  outcome.status =
      Run_Program(Sources(inputs, at_offsets), output, Write_To_String(outcome.err), options);
  return outcome;
}

// Many cases of every size, warnings among them.
std::string Cases(std::uint32_t seed, int cases, std::int32_t most_students) {
  std::mt19937 random(seed);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  std::string text;
  for (int c = 0; c < cases; ++c) {
    const std::int32_t n = draw(1, most_students);
    text += std::to_string(n) + " " + std::to_string(draw(-1, 30)) + " " +
            std::to_string(draw(0, 300)) + "\n";
    for (std::int32_t i = 0; i < n; ++i) {
      text += std::to_string(draw(0, 23) * 100 + draw(0, 99)) + " " + std::to_string(draw(0, 60)) +
              (i % 7 == 6 ? "\n" : " ");
    }
    text += "\n";
  }
  return text;
}

// Where two outputs part, with a little of each, instead of all of both.
std::string Difference(const std::string& got, const std::string& wanted) {
  const auto [at, ignored] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
  if (at == got.end() && got.size() == wanted.size()) return "";
  const auto from = static_cast<std::size_t>(at - got.begin());
  const std::size_t start = from < 40 ? 0 : from - 40;
  return "differ at byte " + std::to_string(from) + ": got '" + got.substr(start, 80) +
         "', wanted '" + wanted.substr(start, 80) + "'";
}

// Streams of every kind: each an input list for Run_With.
std::vector<std::vector<std::string>> Streams() {
  const std::string many = Cases(1, 400, 12);
  const std::string long_case = Cases(2, 3, 3 * kLongCaseFrom);
  const std::string zeros = std::string(9000, '0') + "7";
  return {
      {many + "0 junk"},
      {many},
      {many + "1 0 5 0975 1 12abc 1"},              // a bad token deep inside
      {many + "3 0 5 0975 1 0980 1"},               // cut inside a case
      {many + "2 0 5 0975 1 0900 -4 " + many},      // a negative cost
      {many + "2 0 -5 0975 1 " + many},             // a negative budget
      {long_case + many},                           // long cases between small ones
      {long_case.substr(0, long_case.size() / 2)},  // cut inside a long case
      {long_case.substr(0, long_case.size() / 2) + " 5x"},
      {"1 0 5 " + zeros + " 1 2 0 5 0900 1 " + zeros + "9 1"},  // long tokens
      {"1 0 5 0900 1 " + std::string(10000, '7') + " 1"},
      {many,
       "\xEF\xBB\xBF"
       "1 0 5 0975 1",
       "1", "0 3 0900 1 0"},            // several inputs
      {many, "1 0 5", "0900 1 3 0 1"},  // a case across inputs, cut
      {many, "!missing", many},         // an input that cannot be opened
      {many + "!"},                     // a read that fails
      {"", "", ""},
  };
}

TEST(Parallel_Run, Writes_What_One_Thread_Writes) {
  const std::vector<std::vector<std::string>> streams = Streams();
  for (std::size_t s = 0; s < streams.size(); ++s) {
    for (const std::size_t block : {std::size_t{7}, std::size_t{4096}, kReadBlock}) {
      const Outcome one = Run_With(streams[s], 1, block);
      for (const bool at_offsets : {false, true}) {
        for (const unsigned jobs : {0u, 1u, 2u, 3u, 4u, 8u, 40u}) {
          // Past the 32 chunks in flight, and past the workers that once
          // were the most, but only where a run is quick.
          if ((jobs == 1 && !at_offsets) || (jobs == 40 && block != kReadBlock)) continue;
          const Outcome outcome =
              Run_With(streams[s], jobs, block, std::string::npos, false, at_offsets);
          const std::string run = "stream " + std::to_string(s) + " block " +
                                  std::to_string(block) + " jobs " + std::to_string(jobs) +
                                  (at_offsets ? " at offsets" : "");
          EXPECT_EQ(Difference(outcome.out, one.out), "") << run;
          EXPECT_EQ(outcome.err, one.err) << run;
          EXPECT_EQ(outcome.status, one.status) << run;
        }
      }
    }
  }
}

// Long cases are read into indexed lists as they are framed, small ones as
// they are answered; either way the positions are those one thread names.
TEST(Parallel_Run, Names_The_Chosen_Students_Like_One_Thread) {
  const std::vector<std::vector<std::string>> streams = Streams();
  for (std::size_t s = 0; s < streams.size(); ++s) {
    for (const std::size_t block : {std::size_t{7}, kReadBlock}) {
      const Outcome one = Run_With(streams[s], 1, block, std::string::npos, true);
      const Outcome outcome = Run_With(streams[s], 3, block, std::string::npos, true, true);
      EXPECT_EQ(Difference(outcome.out, one.out), "") << "stream " << s << " block " << block;
      EXPECT_EQ(outcome.err, one.err) << "stream " << s << " block " << block;
      EXPECT_EQ(outcome.status, one.status) << "stream " << s;
    }
  }
}

TEST(Parallel_Run, Fails_On_Output_Like_One_Thread) {
  const std::string many = Cases(3, 300, 12);
  const std::size_t size = Run_With({many}, 1, kReadBlock).out.size();
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, size / 3, size - 1}) {
    const Outcome one = Run_With({many}, 1, 4096, limit);
    EXPECT_EQ(one.status, Exit_Status::System_Failure);
    EXPECT_EQ(Run_With({many}, 4, 4096, limit), one) << "limit " << limit;
  }
}

// Hands out one chunk per read, says that nothing is ready before each
// but the first, and records what had been written when each was asked for;
// the final 0 ends the run without another read.
TEST(Parallel_Run, Writes_Every_Answer_Before_It_Waits_For_More_Input) {
  const std::vector<std::string> chunks = {"1 0 5 0900 1\n", "2 0 5 0975 1 ", "0800 1\n3 0 5 0961",
                                           " 1 0900 1 ", "0800 1 0\n"};
  std::string out;
  std::vector<std::string> written_before_read;
  std::size_t next = 0;
  const Read_Function read = [&](std::span<char> buffer) -> Read_Result {
    written_before_read.push_back(out);
    if (next == chunks.size()) return {0, 0};
    const std::string& chunk = chunks[next++];
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return {chunk.size(), 0};
  };
  const std::vector<Source> sources = {
      {"", [&] {
         return Opened_File{read, 0, [&next] { return next == 0; }};
       }}};
  std::string err;
  Run_Options options;
  options.jobs = 4;
  EXPECT_EQ(Run_Program(sources, Write_To_String(out), Write_To_String(err), options),
            Exit_Status::Success);
  const std::vector<std::string> expected = {
      "",
      "Case 1: 1\n",
      "Case 1: 1\nIllegal time975\n",
      "Case 1: 1\nIllegal time975\nCase 2: 2\n",  // 0961 may go on
      "Case 1: 1\nIllegal time975\nCase 2: 2\nIllegal time961\n",
  };
  EXPECT_EQ(written_before_read, expected);
  EXPECT_EQ(err, "");
}

#ifdef __linux__
std::size_t Threads_Of_This_Process() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// The most threads this process had while it ran the input.
std::size_t Most_Threads_During(const std::string& input, const Run_Options& options) {
  std::size_t most = 0;
  const Read_Function memory = Read_From_Memory(input);
  const Read_Function read = [&](std::span<char> buffer) {
    most = std::max(most, Threads_Of_This_Process());
    return memory(buffer);
  };
  const std::vector<Source> sources = {{"", [&] { return Opened_File{read, 0, nullptr}; }}};
  std::string out;
  std::string err;
  EXPECT_EQ(Run_Program(sources, Write_To_String(out), Write_To_String(err), options),
            Exit_Status::Success);
  return most;
}

// -j N runs on the calling thread and N - 1 workers, also past the chunks
// in flight (32) and past the 15 threads that were once the most.
TEST(Parallel_Run, Runs_On_As_Many_Threads_As_Jobs) {
  const std::string input = Cases(5, 2000, 12);
  {
    // ThreadSanitizer starts a thread of its own with the first one started.
    Worker_Pool first(2);
    first.Start();
  }
  const std::size_t before = Threads_Of_This_Process();
  for (const unsigned jobs : {2u, 40u}) {
    Run_Options options;
    options.jobs = jobs;
    options.read_block = 4096;
    EXPECT_EQ(Most_Threads_During(input, options) - before + 1, jobs);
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
  const std::string input = Cases(5, 2000, 12);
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
  Run_Options options;
  options.jobs = cpus;
  options.read_block = 4096;
  options.adapt_jobs = true;
  const std::size_t most = Most_Threads_During(input, options);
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
  const std::string input = Cases(4, 600, 3 * kLongCaseFrom / 2);
  const Outcome four = Run_With({input}, 4, 4096);
  pthread_setattr_default_np(&usual);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&usual);
  if (threads != 1) GTEST_SKIP() << "threads started with a stack of 64 TiB";
  EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; }));
  EXPECT_EQ(four, Run_With({input}, 1, 4096));
}
#endif

}  // namespace
