// One set of workers for the run, in the manner of oneTBB's task arena:
// the run's steps and its fork-joins share them, a thread that waits for a
// fork-join's pieces runs them itself, and idle workers sleep.
//
// Not oneTBB itself: linking it takes the shared C++ runtime and libtbb,
// and loading them costs 1.4 ms at every start (2.5 ms instead of 1.1 ms
// for the bundled example), more than the whole run of a small input.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel/parallel.hpp"
#include "parallel/placement.hpp"
#include "parallel/spinning.hpp"

namespace select_students {

namespace {

// How long a thread that finds no work watches for some before it sleeps.
// Waking a sleeping thread takes the system longer than a step takes, above
// all on a virtual machine, whose idle CPU must be scheduled again:
// pinned to two CPUs, 200,000 small cases took 0.043 s on two threads that
// slept at once and 0.031 s with this watch (and 0.044 s on one thread).
constexpr std::chrono::microseconds kWatch{100};

// One fork-join while it runs. Its owner and the workers take pieces from
// next; what workers took and finished is counted under the pool's mutex,
// so that the owner, which waits there, knows when no worker touches it
// any more.
struct Fork {
  Fork(std::size_t count, const Parallel_For::Body& body) : count(count), body(body) {}

  std::size_t count;
  const Parallel_For::Body& body;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};  // the pieces not yet begun are skipped
  std::exception_ptr failure;       // the first, under the mutex
  std::size_t taken_by_workers = 0;
  std::size_t finished_by_workers = 0;
};

}  // namespace

struct Sleeper {
  std::condition_variable wake;
  bool woken = false;  // under the pool's mutex
};

struct Worker_Pool::State {
  State(unsigned threads, First_Worker first) : wanted(threads == 0 ? 1 : threads), first(first) {
    asleep.reserve(wanted);
  }

  const unsigned wanted;
  const First_Worker first;
  std::atomic<unsigned> started{0};
  bool start_asked = false;  // under the mutex
  std::vector<std::thread> workers;
  // Of the first worker, made only where it is placed.
  std::optional<First_Thread_Placement> placement;

  // Lock order: a Step_Source may hold its own lock while it takes this
  // one (Wake, Wake_Serving); nothing here calls into the source, or runs
  // a piece, while this one is held.
  std::mutex mutex;
  std::condition_variable fork_done;  // owners of fork-joins
  // The threads asleep, the last to fall asleep last, under the mutex; room
  // for every thread is made at the start. The last to sleep is woken
  // first, so that a few threads, whose caches are warm, do the work of a
  // run that needs few.
  std::vector<Sleeper*> asleep;
  Sleeper* serving = nullptr;  // the thread in Serve, under the mutex
  std::vector<Fork*> forks;    // open ones, under the mutex; the last is the newest
  std::atomic<std::size_t> open_forks{0};
  std::atomic<Step_Source*> source{nullptr};
  std::atomic<unsigned> in_source{0};  // threads that may be using the source
  // Moves whenever work is made ready, so that a thread that saw no work
  // before it moved looks again instead of sleeping.
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<unsigned> watching{0};
  // Calls to look for work that Wake hands to watching threads and none has
  // taken yet, at most as many as were watching: a watcher leaves to look
  // only with one, so that one step made ready sends one thread to the
  // source's lock, not every watcher at once.
  std::atomic<unsigned> handed{0};
  std::atomic<unsigned> sleepers{0};  // the size of asleep
  std::atomic<bool> stopping{false};
  bool left_for_exit = false;

  void Run_Piece(Fork& fork, std::size_t piece) {
    if (fork.failed.load(std::memory_order_acquire)) return;
    try {
      fork.body(piece);
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!fork.failure) fork.failure = std::current_exception();
      fork.failed.store(true, std::memory_order_release);
    }
  }

  // Runs one piece of the newest fork-join that has one left.
  bool Take_Piece() {
    if (open_forks.load(std::memory_order_acquire) == 0) return false;
    std::unique_lock lock(mutex);
    for (auto at = forks.rbegin(); at != forks.rend(); ++at) {
      Fork& fork = **at;
      const std::size_t piece = fork.next.fetch_add(1);
      if (piece >= fork.count) continue;
      ++fork.taken_by_workers;
      lock.unlock();
      Run_Piece(fork, piece);
      lock.lock();
      if (++fork.finished_by_workers == fork.taken_by_workers) fork_done.notify_all();
      return true;
    }
    return false;
  }

  Step Take_Step() {
    // Counted before the source is read, so that Serve, which clears it
    // first and then waits for the count to fall, cannot miss a thread.
    in_source.fetch_add(1);
    Step_Source* const steps = source.load();
    const Step got = steps == nullptr ? Step::None_Ready : steps->Take_Step();
    in_source.fetch_sub(1);
    return got;
  }

  bool Take_Handed() {
    unsigned left = handed.load();
    while (left > 0 && !handed.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
  }

  // Watches for the epoch to move past seen with a call handed to it (the
  // thread in Serve needs none, as Wake_Serving calls on it alone); once
  // the watch ends, returns if the epoch moved all the same, else sleeps
  // until it does.
  // Each side writes its own counter before it reads the other's (the
  // epoch here, the counters in Wake), so a wake-up cannot fall between.
  void Idle(std::uint64_t seen, bool serves = false, bool watch = true) {
    if (watch) {
      watching.fetch_add(1);
      // A thread that Wake may not have counted among the watchers needs
      // no call handed to it.
      const bool moved = epoch.load() != seen;
      const auto until = std::chrono::steady_clock::now() + kWatch;
      for (unsigned i = 1; !moved; ++i) {
        if (epoch.load() != seen && (serves || Take_Handed())) break;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
        Pause();
      }
      watching.fetch_sub(1);
    }
    if (epoch.load() != seen) return;
    Sleeper me;
    std::unique_lock lock(mutex);
    asleep.push_back(&me);
    sleepers.fetch_add(1);
    if (epoch.load() != seen || stopping.load()) {
      // Work came, or the pool stops, after all.
      Wake_Sleeper(me);
    } else {
      if (serves) serving = &me;
      me.wake.wait(lock, [&me] { return me.woken; });
      if (serves) serving = nullptr;
    }
  }

  // Under the mutex.
  void Wake_Sleeper(Sleeper& sleeper) {
    std::erase(asleep, &sleeper);
    sleepers.fetch_sub(1);
    sleeper.woken = true;
    sleeper.wake.notify_one();
  }

  void Work() {
    while (!stopping.load(std::memory_order_acquire)) {
      const std::uint64_t seen = epoch.load();
      if (Take_Piece() || Take_Step() == Step::Taken) continue;
      Idle(seen);
    }
  }

  // Those watching take the work first; sleepers are woken for the rest.
  void Wake(unsigned count) {
    epoch.fetch_add(1);
    const unsigned awake = watching.load();
    const unsigned hand = std::min(awake, count);
    unsigned had = handed.load();
    while (hand > 0 && !handed.compare_exchange_weak(had, std::min(had + hand, awake))) {
    }
    if (awake >= count || sleepers.load() == 0) return;
    const std::lock_guard lock(mutex);
    for (unsigned i = awake; i < count && !asleep.empty(); ++i) Wake_Sleeper(*asleep.back());
  }
};

Worker_Pool::Worker_Pool(unsigned threads, First_Worker first)
    : state_(std::make_unique<State>(threads, first)) {}

Worker_Pool::~Worker_Pool() {
  if (state_->left_for_exit && !state_->workers.empty()) {
    // The workers, idle, keep their state until the process ends them.
    for (std::thread& worker : state_->workers) worker.detach();
    static_cast<void>(state_.release());
    return;
  }
  State& state = *state_;
  state.stopping.store(true, std::memory_order_release);
  {
    const std::lock_guard lock(state.mutex);
    while (!state.asleep.empty()) state.Wake_Sleeper(*state.asleep.back());
  }
  for (std::thread& worker : state.workers) worker.join();
}

void Worker_Pool::Start() {
  State& state = *state_;
  {
    const std::lock_guard lock(state.mutex);
    if (state.start_asked) return;
    state.start_asked = true;
  }
  if (state.wanted == 1) return;
  try {
    if (state.first == First_Worker::Off_The_Starters_Cpu) state.placement.emplace();
    state.workers.reserve(state.wanted - 1);
    while (state.workers.size() + 1 < state.wanted) {
      // A worker sleeps until there is work for it: what was ready before
      // it started has threads already.
      const bool first = state.workers.empty() && state.placement.has_value();
      const std::uint64_t seen = state.epoch.load();
      state.workers.emplace_back([&state, first, seen] {
        state.Idle(seen, false, false);
        if (first) state.placement->Begin();
        state.Work();
      });
      if (first) state.placement->Place(state.workers.back());
      state.started.fetch_add(1, std::memory_order_release);
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

void Worker_Pool::Leave_For_Exit() { state_->left_for_exit = true; }

unsigned Worker_Pool::Threads() const {
  return 1 + state_->started.load(std::memory_order_acquire);
}

void Worker_Pool::Run(std::size_t count, const Parallel_For::Body& body) const {
  State& state = *state_;
  const unsigned workers = state.started.load(std::memory_order_acquire);
  Fork fork(count, body);
  bool shared = workers > 0 && count > 1;
  if (shared) {
    const std::lock_guard lock(state.mutex);
    try {
      state.forks.push_back(&fork);
      state.open_forks.fetch_add(1);
    } catch (const std::bad_alloc&) {
      shared = false;  // then in turn, which needs no memory
    }
  }
  if (!shared) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  state.Wake(static_cast<unsigned>(std::min<std::size_t>(count - 1, workers)));
  for (std::size_t piece = fork.next++; piece < count; piece = fork.next++) {
    state.Run_Piece(fork, piece);
  }
  {
    std::unique_lock lock(state.mutex);
    std::erase(state.forks, &fork);
    state.open_forks.fetch_sub(1);
    state.fork_done.wait(lock,
                         [&fork] { return fork.finished_by_workers == fork.taken_by_workers; });
  }
  if (fork.failure) std::rethrow_exception(fork.failure);
}

void Worker_Pool::Serve(Step_Source& source) {
  State& state = *state_;
  state.source.store(&source);
  for (;;) {
    const std::uint64_t seen = state.epoch.load();
    if (state.Take_Piece()) continue;
    const Step got = source.Take_Step();
    if (got == Step::Finished) break;
    if (got == Step::None_Ready) state.Idle(seen, true);
  }
  state.source.store(nullptr);
  while (state.in_source.load() != 0) std::this_thread::yield();
}

void Worker_Pool::Wake(unsigned count) const { state_->Wake(count); }

Parallel_For::Parallel_For(const Worker_Pool& pool)
    : pool_(&pool),
      threads_([](const Worker_Pool& on) { return on.Threads(); }),
      run_([](const Worker_Pool& on, std::size_t count, const Body& body) {
        on.Run(count, body);
      }) {}

void Worker_Pool::Wake_Serving() const {
  State& state = *state_;
  state.epoch.fetch_add(1);
  const std::lock_guard lock(state.mutex);
  if (state.serving != nullptr) state.Wake_Sleeper(*state.serving);
}

bool Run_Watched(const std::function<void(const std::atomic<bool>& stop)>& work,
                 const std::function<bool()>& stop_wanted, std::chrono::milliseconds period) {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::exception_ptr failure;
  const auto run = [&] {
    try {
      work(stop);
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    done = true;
    done_changed.notify_one();
  };
  std::optional<std::thread> runner;
  try {
    runner.emplace(run);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  if (!runner) {
    work(stop);
    return false;
  }
  bool stopped = false;
  {
    std::unique_lock lock(mutex);
    while (!done) {
      if (done_changed.wait_for(lock, period, [&done] { return done; })) break;
      lock.unlock();
      if (!stopped && stop_wanted()) {
        stopped = true;
        stop.store(true, std::memory_order_relaxed);
      }
      lock.lock();
    }
  }
  runner->join();
  if (failure) std::rethrow_exception(failure);
  return stopped;
}

}  // namespace select_students
