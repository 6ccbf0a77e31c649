// Running on many threads: the plan of a run, the CPUs it may take, the
// workers that one run shares, fork-joins over them, and the pipeline that
// carries a run's chunks through its steps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace select_students {

// The most threads a run takes: more would only cost memory. The command
// line refuses a larger count; the library's calls take this many.
constexpr unsigned kMostJobs = 1024;

// What a run knows as it starts, from which its plan follows.
struct Run_Facts {
  // The job count given, or 0 for the default: the CPUs this process may
  // use, less those that other work keeps running as the run starts.
  unsigned jobs = 1;
  unsigned usable_cpus = 1;
  // How many of them other work keeps running (Cpus_Taken_Elsewhere):
  // asked only for the default, and only where more than one thread could
  // run, as asking reads the system's files.
  std::function<std::optional<unsigned>()> cpus_taken_elsewhere;
  // When every input is a regular file: their total size.
  std::optional<std::uint64_t> known_size;
  // The smaller of the limits on the address space and on data, if any.
  std::optional<std::uint64_t> address_space_limit;
  // The chunk size that the caller asked for.
  std::size_t read_block = std::size_t{256} << 10;
};

// Where the pool's first worker may begin. The first thread a process
// starts is queued on its starter's CPU as a rule, and where the system
// takes idle CPUs for busy ones (a KVM guest's halted CPUs read as taken
// by the host) it may wait there for the starter's time slice to end,
// milliseconds, while other CPUs idle. Off_The_Starters_Cpu keeps it off
// that CPU until it has begun, then lets it run anywhere (on Linux, where
// the process may run on more than one CPU; elsewhere nothing is moved).
// Later workers go where the system finds an idle CPU: moving them too
// lands them on any CPU, busy or not.
enum class First_Worker { Anywhere, Off_The_Starters_Cpu };

// How a run uses threads and memory.
struct Run_Plan {
  // The calling thread and threads - 1 workers.
  unsigned threads = 1;
  // Chunks between being read and being written at any one time.
  std::size_t chunks_in_flight = 1;
  // The size of a chunk as a rule.
  std::size_t small_chunk = 0;
  // The size of a chunk while a long case is read whose parts are merged
  // on their own; equal to small_chunk where chunks never change size.
  std::size_t large_chunk = 0;
  // Whether a long case whose parts would join its list cheaply is read
  // in small chunks all the same.
  bool small_parts_that_join_cheaply = false;
  // The workers start once this many chunks have been made, if more are to
  // come.
  std::uint64_t chunks_before_workers = 2;
  // Whether threads must be made to take less address space, which the
  // program's main does before the run.
  bool spare_address_space = false;
  First_Worker first_worker = First_Worker::Anywhere;

  friend bool operator==(const Run_Plan&, const Run_Plan&) = default;
};

// The plan that the facts call for. Asks nothing of the system but
// through the facts.
Run_Plan Plan_Run(const Run_Facts& facts);

// The number of CPUs this process may run on: its affinity mask, not the
// machine's count; at least 1.
unsigned Usable_Cpus();

// How many of those CPUs other work keeps running now: the system's count
// of threads that run or wait for a CPU, less the calling one. Nothing
// where the system gives no such count (Windows), or where this process
// may use only some of the machine's CPUs, as the count does not say on
// which CPUs the others run.
std::optional<unsigned> Cpus_Taken_Elsewhere();

// The facts of a run at the default job count, which takes the CPUs less
// those that other work keeps running: of cpus CPUs, or with 0 of
// Usable_Cpus(). The input's facts and the address space's are the
// caller's to add.
Run_Facts Default_Job_Facts(unsigned cpus = 0);

// The threads that run or wait for a CPU by the text of /proc/loadavg, its
// fourth field before the slash, less the one that read it, which that
// count always holds; nothing if there is no such field.
std::optional<unsigned> Others_Running(std::string_view loadavg);

// Runs work on a thread of its own while the calling thread asks
// stop_wanted every period, until work returns or stop_wanted says true;
// then stop is set for work to see, and work is waited for all the same.
// Where no thread can be started, work runs on the calling thread, which
// then asks nothing. So a caller that alone can see a request to stop
// (a language whose signals reach only its main thread) can pass it on.
// What work throws is thrown here. Returns whether a stop was asked.
bool Run_Watched(const std::function<void(const std::atomic<bool>& stop)>& work,
                 const std::function<bool()>& stop_wanted, std::chrono::milliseconds period);

class Worker_Pool;

// One fork-join: runs body(0), ..., body(count - 1), each once, and returns
// when all have run. The first exception a body throws is thrown here once
// every other body has run or been skipped. Made with no pool, it runs the
// bodies in turn on the calling thread; made from a pool, which must
// outlive it, it shares them out on the pool's threads. The pool is reached
// through pointers that only the pool's code sets, so that code which
// never makes one from a pool (the library) links nothing of the pool.
class Parallel_For {
 public:
  using Body = std::function<void(std::size_t)>;

  Parallel_For() = default;
  explicit Parallel_For(const Worker_Pool& pool);

  // How many bodies may run at once; with 1, cutting work into pieces
  // gains nothing.
  unsigned Threads() const { return pool_ == nullptr ? 1 : threads_(*pool_); }

  void operator()(std::size_t count, const Body& body) const {
    if (pool_ == nullptr || count <= 1) {
      for (std::size_t i = 0; i < count; ++i) body(i);
    } else {
      run_(*pool_, count, body);
    }
  }

 private:
  const Worker_Pool* pool_ = nullptr;
  unsigned (*threads_)(const Worker_Pool&) = nullptr;
  void (*run_)(const Worker_Pool&, std::size_t, const Body&) = nullptr;
};

// Workers for a whole run, started once and shared by all that runs on
// them: the steps of one Step_Source, and fork-joins, nested to any depth.
// None is waited for: whichever is free takes what is ready. A worker that
// finds nothing to do watches for work for a short while, then sleeps until
// woken.
//
// Lock order: a Step_Source may call Wake and Wake_Serving while it holds
// a lock of its own, and they take the pool's mutex; the pool never calls
// into a source while it holds its mutex.
class Worker_Pool {
 public:
  enum class Step { Taken, None_Ready, Finished };

  // Steps that any thread may take. Take_Step takes one, or a few in a row,
  // if any is ready, says Finished once no step will ever be ready again,
  // and never throws. A thread that makes more steps ready than it goes on
  // with calls Wake for the others.
  class Step_Source {
   public:
    virtual Step Take_Step() = 0;

   protected:
    Step_Source() = default;
    Step_Source(const Step_Source&) = default;
    Step_Source& operator=(const Step_Source&) = default;
    ~Step_Source() = default;
  };

  // For the calling thread and threads - 1 workers, none started yet.
  explicit Worker_Pool(unsigned threads, First_Worker first = First_Worker::Anywhere);
  // Waits for the workers to finish what they run, and ends them; or, once
  // Leave_For_Exit was called, leaves them be.
  ~Worker_Pool();
  Worker_Pool(const Worker_Pool&) = delete;
  Worker_Pool& operator=(const Worker_Pool&) = delete;

  // Starts the workers, the first time it is called; a worker that cannot
  // be started leaves its work to the others.
  void Start();

  // For a process that exits once the pool is gone, when nothing runs on
  // it any more: the workers are then left idle, with what they use, for
  // the exit to end them all at once. Ending each in turn took about 20 us
  // here, as each thread's end gives its stack back and waits for every
  // CPU of the process to see that.
  void Leave_For_Exit();

  // The calling thread and the workers started so far.
  unsigned Threads() const;

  // A fork-join on the pool, as a Parallel_For made from it runs it. The
  // calling thread runs pieces too, and while it waits for the others it
  // takes nothing else: a fork-join may be run from inside a step, and
  // steps are not reentrant. Before Start, the pieces run in turn.
  void Run(std::size_t count, const Parallel_For::Body& body) const;

  // Takes steps from the source, and pieces of any fork-join, on the
  // calling thread and the workers, until the source says Finished.
  void Serve(Step_Source& source);

  // Tells the pool that count more steps or pieces are ready: awake idle
  // workers take them first, sleeping ones are woken for the rest.
  void Wake(unsigned count) const;
  // Wakes the thread in Serve, if it sleeps, to see the source finished.
  void Wake_Serving() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A generic pipeline, in the manner of oneTBB's parallel_pipeline: items
// pass through the stages in turn, at most a given number of them at once.
// An in-order stage takes them one at a time in the order they were made;
// an any-order stage takes any of them, on any number of threads at once.
// The stages know nothing of threads, and the caller keeps what they work
// on in slots that the pipeline hands out.
class Ordered_Pipeline final : public Worker_Pool::Step_Source {
 public:
  enum class Order { In_Order, Any_Order };
  struct Stage {
    Order order;
    // Works on the item in the slot and never throws. The first stage
    // makes the item and returns false when it is the last; a later stage
    // returns false when no more items are to be made.
    std::function<bool(std::size_t slot)> run;
    // For an in-order stage after the first, called once its step on the
    // slot is done: whether the thread goes on with the stage's next item,
    // if that is ready, rather than with this item's next step. The last
    // stage always goes on, having no next step; without it, another stage
    // goes on with its item.
    std::function<bool(std::size_t slot)> goes_on = nullptr;
  };

  // The first stage must be in order; slots is the most items in flight.
  // Allocates all that the run needs.
  Ordered_Pipeline(std::vector<Stage> stages, std::size_t slots);
  ~Ordered_Pipeline();
  Ordered_Pipeline(const Ordered_Pipeline&) = delete;
  Ordered_Pipeline& operator=(const Ordered_Pipeline&) = delete;

  // Runs until the last item has left the last stage, on the calling thread
  // and, once the first stage has made items_before_workers items and more
  // are to come, on the pool's workers, which it then starts. When
  // input_waits says that the first stage would wait, it runs only once
  // every earlier item has left the last stage; before_wait runs whenever
  // that is so.
  void Run(Worker_Pool& pool, std::uint64_t items_before_workers, std::function<bool()> input_waits,
           std::function<void()> before_wait);

  Worker_Pool::Step Take_Step() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace select_students
