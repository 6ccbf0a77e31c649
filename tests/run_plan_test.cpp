// A run's plan from what it knows as it starts: its threads, its chunks in
// flight and their sizes, when its workers start, and whether threads must
// spare address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "parallel/parallel.hpp"

using namespace select_students;

namespace {

// File sizes and address space limits are counted in 64 bits, so that 4096 * kMiB, which is 2^32,
// fits even where std::size_t has 32 bits. Chunk sizes use std::size_t.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kBlock = 256 * kKiB;  // the chunk size callers ask for
constexpr std::size_t kSmall = 64 * kKiB;
// Just over 160 MiB: a limit of 200 MiB leaves less than 40 MiB beside a file of this size, and
// one of 272 MiB leaves nearly 112 MiB, which is what parts one thread from two in the cases
// below.
constexpr std::uint64_t kHuge = 167778177;

// Names each number for the failure message, where two bare rows of values would not show which
// field differs. Flags print as 0 or 1.
std::string Shown(const Run_Plan& plan) {
  std::ostringstream text;
  text << "threads " << plan.threads << ", in flight " << plan.chunks_in_flight << ", chunks "
       << plan.small_chunk << "/" << plan.large_chunk << ", small parts that join cheaply "
       << plan.small_parts_that_join_cheaply << ", workers after " << plan.chunks_before_workers
       << ", spare " << plan.spare_address_space;
  return text.str();
}

// A plan whose threads read chunks of kBlock bytes, all but its threads
// and chunks in flight following from those as they do on threads.
Run_Plan On_Threads(unsigned threads, std::size_t in_flight, bool small_parts, bool spare = false) {
  // The values are matched to the fields of Run_Plan by position, so a field added or moved there
  // must be added or moved here and in the other braced plans. With two threads the one worker is
  // kept off the starter's CPU; from three on it may start anywhere.
  return {threads,     in_flight,
          kSmall,      kBlock,
          small_parts, 2,
          spare,       threads <= 2 ? First_Worker::Off_The_Starters_Cpu : First_Worker::Anywhere};
}

// For the default count when other work holds some CPUs: the first worker is then placed even with
// more than two threads, where On_Threads says Anywhere. With 15 CPUs and 8 taken, 7 threads run
// and the first worker is placed.
Run_Plan Placed(Run_Plan plan) {
  plan.first_worker = First_Worker::Off_The_Starters_Cpu;
  return plan;
}

// Both chunk sizes are kSmall although the cases ask for kBlock, and address space is not spared
// even under a limit.
const Run_Plan kOneThread = {1, 1, kSmall, kSmall, false, 2, false, First_Worker::Anywhere};

// A count of 0 asks for the default. Facts not set here keep their initial values, so a case
// differs from the plain one only in what it names.
Run_Facts Given(unsigned jobs) {
  Run_Facts facts;
  facts.jobs = jobs;
  facts.read_block = kBlock;
  return facts;
}

// The answer is captured by value because the callable outlives this call. An empty one means that
// nothing says what is taken, which is not the same as 0 taken.
Run_Facts By_Default(unsigned usable_cpus, std::optional<unsigned> taken) {
  Run_Facts facts = Given(0);
  facts.usable_cpus = usable_cpus;
  facts.cpus_taken_elsewhere = [taken] { return taken; };
  return facts;
}

// Like the helpers below, takes and returns the facts by value, so that calls nest. A size of 0 is
// known to be nothing to read and gives one thread, while facts without a size, as for a pipe, may
// give many.
Run_Facts With_Size(Run_Facts facts, std::uint64_t size) {
  facts.known_size = size;
  return facts;
}

// In bytes. At 64 MiB a thread, 256 MiB holds 15 jobs to 4 threads, and 100 MiB has room for only
// one.
Run_Facts Under_Limit(Run_Facts facts, std::uint64_t limit) {
  facts.address_space_limit = limit;
  return facts;
}

Run_Facts With_Block(Run_Facts facts, std::size_t block) {
  facts.read_block = block;
  return facts;
}

// The chunks in flight in the expected plans are two more than the threads up to 7 (7 gives 9),
// then two per thread and two more (8 gives 18, 14 gives 30), and no more than 32, which 15
// threads just reach.
TEST(Run_Plan, Follows_The_Jobs_The_Input_And_The_Address_Space) {
  const struct {
    const char* what;
    Run_Facts facts;
    Run_Plan plan;
  } cases[] = {
      {"-j 1", Given(1), kOneThread},
      {"-j 2: a chunk per thread and two more", Given(2), On_Threads(2, 4, false)},
      {"-j 7", Given(7), On_Threads(7, 9, false)},
      {"-j 8: two per thread, small parts", Given(8), On_Threads(8, 18, true)},
      {"-j 15: at most 32 in flight", Given(15), On_Threads(15, 32, true)},
      {"-j 1024", Given(1024), On_Threads(1024, 32, true)},
      {"a library call's count past that takes as many", Given(100000), On_Threads(1024, 32, true)},
      {"files of less than 1 MiB take one thread", With_Size(Given(8), kMiB - 1), kOneThread},
      {"files of 1 MiB take threads", With_Size(Given(8), kMiB), On_Threads(8, 18, true)},
      {"nothing to read", With_Size(Given(4), 0), kOneThread},
      {"the default: every CPU where none is taken", By_Default(15, 0), On_Threads(15, 32, true)},
      {"the default: the CPUs that other work leaves, placing the first worker", By_Default(15, 8),
       Placed(On_Threads(7, 9, false))},
      {"the default beside one other running thread", By_Default(15, 1),
       Placed(On_Threads(14, 30, true))},
      {"the default keeps the calling thread", By_Default(15, 40), kOneThread},
      {"the default where nothing says what is taken", By_Default(4, std::nullopt),
       On_Threads(4, 6, false)},
      {"the default on one CPU", By_Default(1, 0), kOneThread},
      {"the default, of a small file", With_Size(By_Default(15, 0), 1000), kOneThread},
      {"a given count does not adapt",
       [] {
         // Had the count adapted, 15 CPUs less 3 taken would have given 12 threads instead of the
         // 4 asked for.
         Run_Facts facts = Given(4);
         facts.usable_cpus = 15;
         facts.cpus_taken_elsewhere = [] { return std::optional<unsigned>(3); };
         return facts;
       }(),
       On_Threads(4, 6, false)},
      {"chunks no larger than asked",
       With_Block(Given(4), 4096),
       {4, 6, 4096, 4096, false, 2, false, First_Worker::Anywhere}},
      {"small chunks of 64 KiB at most",
       With_Block(Given(4), 100 * kKiB),
       {4, 6, kSmall, 100 * kKiB, false, 2, false, First_Worker::Anywhere}},
      {"one thread keeps its chunks small", With_Block(Given(1), kMiB), kOneThread},
      {"a large limit holds no thread back", Under_Limit(Given(4), 4096 * kMiB),
       On_Threads(4, 6, false, true)},
      {"a limit of 64 MiB a thread", Under_Limit(Given(15), 256 * kMiB),
       On_Threads(4, 6, false, true)},
      {"a limit too small for two threads spares nothing", Under_Limit(Given(15), 100 * kMiB),
       kOneThread},
      {"a limit too small for one thread's share keeps it", Under_Limit(Given(15), 32 * kMiB),
       kOneThread},
      {"a limit of less than the file keeps one thread",
       Under_Limit(With_Size(Given(15), 8 * kMiB), 4 * kMiB), kOneThread},
      {"a limit under the default", Under_Limit(By_Default(15, 0), 512 * kMiB),
       On_Threads(8, 18, true, true)},
      // 10,000,000 students of wide times in one case of 168 MB, which one
      // thread answers in 199 MiB and three in 205 MiB.
      {"a file that one thread needs most of the limit for",
       Under_Limit(With_Size(By_Default(15, 0), kHuge), 200 * kMiB), kOneThread},
      {"a given count under that limit", Under_Limit(With_Size(Given(3), kHuge), 200 * kMiB),
       kOneThread},
      {"that file with a thread's room to spare",
       Under_Limit(With_Size(By_Default(15, 0), kHuge), 272 * kMiB), On_Threads(2, 4, false, true)},
      {"a small file under that limit", Under_Limit(With_Size(Given(15), 8 * kMiB), 200 * kMiB),
       On_Threads(3, 5, false, true)},
      {"a pipe under that limit", Under_Limit(By_Default(15, 0), 200 * kMiB),
       On_Threads(3, 5, false, true)},
      {"a file as large as the limit", Under_Limit(With_Size(Given(8), 4096 * kMiB), 1024 * kMiB),
       kOneThread},
  };
  for (const auto& c : cases) {
    // A mismatch does not end the loop, so one run reports every case that fails.
    const Run_Plan plan = Plan_Run(c.facts);
    EXPECT_EQ(plan, c.plan) << c.what << ": got " << Shown(plan) << ", wanted " << Shown(c.plan);
  }
}

// Asking which CPUs other work takes reads the system's files: the plan
// asks only for the default, and only where threads could start.
TEST(Run_Plan, Asks_What_Other_Work_Takes_Only_Where_It_Counts) {
  const struct {
    const char* what;
    Run_Facts facts;
    bool asks;
  } cases[] = {
      {"the default", By_Default(15, 0), true},
      {"a given count", Given(15), false},
      {"the default on one CPU", By_Default(1, 0), false},
      {"the default, of a small file", With_Size(By_Default(15, 0), 1000), false},
  };
  for (const auto& c : cases) {
    Run_Facts facts = c.facts;
    bool asked = false;
    // Given sets no CPU count, so this makes sure that each case has at least one CPU. The 15 of
    // the default cases stays.
    facts.usable_cpus = std::max(facts.usable_cpus, 1u);
    // Replaces the callable that By_Default set, so the number taken that a case names has no
    // effect here. It holds a reference to asked, which lasts only for this pass of the loop, so
    // the plan must be made within it.
    facts.cpus_taken_elsewhere = [&asked] {
      asked = true;
      return std::optional<unsigned>(0);
    };
    // The plan itself is not looked at: what counts is whether making it called the function
    // above.
    Plan_Run(facts);
    EXPECT_EQ(asked, c.asks) << c.what;
  }
}

}  // namespace
