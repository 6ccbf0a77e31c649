// Items pass through the stages in turn, a bounded number of them at once.
// Each thread takes the most advanced work there is, and an in-order stage
// serves its items in the order of their numbers, one thread at a time; no
// thread waits for a turn while there is other work, so one that the
// system puts to sleep holds up no other.
//
// Not oneTBB's parallel_pipeline, which is this design: linking it takes
// the shared C++ runtime and libtbb, and loading them costs 1.4 ms at every
// start (2.5 ms instead of 1.1 ms for the bundled example), more than the
// whole run of a small input.
#include <cassert>
#include <chrono>
#include <new>
#include <system_error>

#include "driver/driver.hpp"

namespace select_students::detail {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// How long a thread that finds no work watches for some before it sleeps.
// Waking a sleeping thread takes the system longer than a step takes, above
// all on a virtual machine, whose idle CPU must be scheduled again:
// pinned to two CPUs, 200,000 small cases took 0.043 s on two threads that
// slept at once and 0.031 s with this watch (and 0.044 s on one thread).
constexpr std::chrono::microseconds kWatch{100};

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
}  // namespace

Ordered_Pipeline::Ordered_Pipeline(std::vector<Stage> stages, std::size_t slots)
    : stages_(std::move(stages)), slots_(slots) {
  assert(!stages_.empty() && slots_ > 0 && stages_[0].order == Order::In_Order);
  // Everything the run needs is allocated here, so that running out of
  // memory later can only happen inside a stage, which reports it.
  number_.assign(slots_, 0);
  free_.reserve(slots_);
  for (std::size_t slot = slots_; slot-- > 0;) free_.push_back(slot);
  queues_.resize(stages_.size());
  for (std::size_t s = 0; s < stages_.size(); ++s) {
    Queue& queue = queues_[s];
    if (stages_[s].order == Order::In_Order) {
      queue.waiting.assign(slots_, kNone);
    } else {
      queue.ready.reserve(slots_);
    }
  }
}

void Ordered_Pipeline::Pass_On(std::size_t stage, std::size_t slot) {
  if (stage + 1 == stages_.size()) {
    free_.push_back(slot);
    ++finished_;
    return;
  }
  Queue& next = queues_[stage + 1];
  if (stages_[stage + 1].order == Order::In_Order) {
    next.waiting[number_[slot] % slots_] = slot;
  } else {
    next.ready.push_back(slot);
  }
}

// The slot of the stage's next item, or kNone when it has none to start.
std::size_t Ordered_Pipeline::Ready_Slot(std::size_t stage) const {
  const Queue& queue = queues_[stage];
  if (stage == 0) {
    const bool all_out = finished_ == made_;
    if (queue.busy || no_more_ || free_.empty() || (!all_out && input_waits_ && input_waits_())) {
      return kNone;
    }
    return free_.back();
  }
  if (stages_[stage].order == Order::Any_Order) {
    return queue.ready.empty() ? kNone : queue.ready.back();
  }
  if (queue.busy) return kNone;
  return queue.waiting[queue.next % slots_];
}

std::size_t Ordered_Pipeline::Ready_Work() const {
  std::size_t work = 0;
  for (std::size_t s = 0; s < stages_.size(); ++s) {
    if (stages_[s].order == Order::Any_Order) {
      work += queues_[s].ready.size();
    } else {
      work += Ready_Slot(s) != kNone;
    }
  }
  return work;
}

void Ordered_Pipeline::Work(std::unique_lock<std::mutex>& lock) {
  // The item this thread just took a step further, and its next step.
  std::size_t follow = kNone;
  std::size_t follow_stage = 0;
  for (;;) {
    std::size_t stage = stages_.size();
    std::size_t slot = kNone;
    if (follow != kNone && Ready_Slot(follow_stage) == follow) {
      // The item's next step, while its memory is in this thread's cache.
      stage = follow_stage;
      slot = follow;
    } else {
      // Else the most advanced work first, so that items leave as they can.
      while (stage-- > 0) {
        slot = Ready_Slot(stage);
        if (slot != kNone) break;
      }
    }
    follow = kNone;
    if (slot == kNone) {
      if (no_more_ && finished_ == made_) {
        changed_.notify_all();
        return;
      }
      if (wanted_threads_ > 1 && Watch_For_Change(lock)) continue;
      ++idle_;
      changed_.wait(lock);
      --idle_;
      continue;
    }
    Queue& queue = queues_[stage];
    if (stage == 0) {
      free_.pop_back();
      number_[slot] = made_++;
      if (finished_ + 1 == made_ && before_wait_) before_wait_();
    } else if (stages_[stage].order == Order::Any_Order) {
      queue.ready.pop_back();
    } else {
      queue.waiting[queue.next % slots_] = kNone;
    }
    queue.busy = stages_[stage].order == Order::In_Order;
    // This thread goes on with one piece of work; another is woken only
    // for a second, as waking every thread at every step costs more than
    // the steps (a tenth of all the time on 15 threads).
    if (idle_ > 0 && Ready_Work() > 0) changed_.notify_one();
    lock.unlock();
    const bool more = stages_[stage].run(slot);
    lock.lock();
    if (!more) no_more_ = true;
    if (queue.busy) {
      queue.busy = false;
      ++queue.next;
    }
    Pass_On(stage, slot);
    if (stage + 1 < stages_.size()) {
      follow = slot;
      follow_stage = stage + 1;
    }
    changes_.fetch_add(1, std::memory_order_release);
    if (stage == 0 && made_ == kItemsBeforeThreads && !no_more_) Start_Threads(lock);
  }
}

// Whether anything changed while the thread watched, without the lock, for
// a while; if not, nothing can have changed since it last looked, as every
// change is made under the lock.
bool Ordered_Pipeline::Watch_For_Change(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t seen = changes_.load(std::memory_order_relaxed);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (unsigned i = 1; changes_.load(std::memory_order_acquire) == seen; ++i) {
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    Pause();
  }
  lock.lock();
  return changes_.load(std::memory_order_relaxed) != seen;
}

void Ordered_Pipeline::Start_Threads(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // Threads that cannot be started leave the work to those that could.
  try {
    const unsigned place = Cpu_Place();
    if (keep_places_) Start_At_Cpu_Place(place, true);
    while (threads_.size() + 1 < wanted_threads_) {
      const auto thread_place = place + static_cast<unsigned>(threads_.size()) + 1;
      threads_.emplace_back([this, thread_place] {
        Start_At_Cpu_Place(thread_place, keep_places_);
        std::unique_lock thread_lock(mutex_);
        Work(thread_lock);
      });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  lock.lock();
}

void Ordered_Pipeline::Run(unsigned threads, bool keep_cpus, std::function<bool()> input_waits,
                           std::function<void()> before_wait) {
  wanted_threads_ = threads;
  // The first thread moves back to every CPU when the run is over.
  keep_places_ = keep_cpus;
  input_waits_ = std::move(input_waits);
  before_wait_ = std::move(before_wait);
  try {
    threads_.reserve(threads);
  } catch (const std::bad_alloc&) {
    wanted_threads_ = 1;
  }
  {
    std::unique_lock lock(mutex_);
    Work(lock);
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  if (keep_places_) Run_On_Any_Cpu();
}

}  // namespace select_students::detail
