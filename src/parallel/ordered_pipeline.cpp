// Items pass through the stages in turn, a bounded number of them at once.
// Whichever thread is free takes the most advanced work there is, and an
// in-order stage serves its items in the order of their numbers, one thread
// at a time; no thread waits for a turn while there is other work, so one
// that the system puts to sleep holds up no other.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "parallel/parallel.hpp"
#include "parallel/spinning.hpp"

namespace select_students {

namespace {
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
}  // namespace

struct Ordered_Pipeline::State {
  State(std::vector<Stage> stages, std::size_t slots);

  // What waits for each stage, under the lock: for an in-order stage, the
  // slot of each item by its number modulo the slots, and the number of the
  // next; for an any-order one, the slots ready.
  struct Queue {
    std::vector<std::size_t> waiting;
    std::uint64_t next = 0;
    std::vector<std::size_t> ready;
    bool busy = false;
  };

  void Pass_On(std::size_t stage, std::size_t slot);
  std::size_t Ready_Slot(std::size_t stage) const;
  bool Goes_On(std::size_t stage, std::size_t slot) const;
  std::size_t Ready_Work() const;
  bool Finished() const { return no_more_ && finished_ == made_; }
  Worker_Pool::Step Take_Step();

  std::vector<Stage> stages_;
  std::size_t slots_;
  // Never held while the pool is woken or starts its workers, or while a
  // stage runs.
  Spin_Lock lock_;
  std::vector<Queue> queues_;
  std::vector<std::uint64_t> number_;  // of the item in each slot
  std::vector<std::size_t> free_;
  std::uint64_t made_ = 0;
  std::uint64_t finished_ = 0;
  bool no_more_ = false;
  Worker_Pool* pool_ = nullptr;
  std::uint64_t items_before_workers_ = 0;
  std::function<bool()> input_waits_;
  std::function<void()> before_wait_;
};

Ordered_Pipeline::State::State(std::vector<Stage> stages, std::size_t slots)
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

void Ordered_Pipeline::State::Pass_On(std::size_t stage, std::size_t slot) {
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
std::size_t Ordered_Pipeline::State::Ready_Slot(std::size_t stage) const {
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

// An in-order stage whose next item is ready may go on with it on the
// same thread, leaving this item's next step to another: each turn of the
// stage handed to a thread that must first be free holds up the items
// behind it (framing small cases on 15 threads waited for its turn 200 us
// a chunk, twice as long as the chunk's other steps), but the item's next
// step then finds its memory in another thread's cache.
bool Ordered_Pipeline::State::Goes_On(std::size_t stage, std::size_t slot) const {
  const Stage& done = stages_[stage];
  if (stage == 0 || done.order != Order::In_Order) return false;
  return stage + 1 == stages_.size() || (done.goes_on && done.goes_on(slot));
}

std::size_t Ordered_Pipeline::State::Ready_Work() const {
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

Worker_Pool::Step Ordered_Pipeline::State::Take_Step() {
  std::unique_lock lock(lock_);
  // The item this thread just took a step further, and its next step.
  std::size_t follow = kNone;
  std::size_t follow_stage = 0;
  for (bool taken = false;; taken = true) {
    std::size_t stage = stages_.size();
    std::size_t slot = kNone;
    if (follow != kNone) {
      // An item's next step, while its memory is in this thread's cache;
      // if it is not ready, the thread looks again from the top, where a
      // fork-join's pieces come first.
      if (Ready_Slot(follow_stage) != follow) return Worker_Pool::Step::Taken;
      stage = follow_stage;
      slot = follow;
    } else {
      // Else the most advanced work first, so that items leave as they can.
      while (stage-- > 0) {
        slot = Ready_Slot(stage);
        if (slot != kNone) break;
      }
    }
    if (slot == kNone) {
      if (taken) return Worker_Pool::Step::Taken;
      return Finished() ? Worker_Pool::Step::Finished : Worker_Pool::Step::None_Ready;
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
    // the steps (a tenth of all the time on 15 threads). It is woken after
    // the lock is let go, as waking a sleeper is a system call.
    const bool wake = Ready_Work() > 0;
    lock.unlock();
    if (wake) pool_->Wake(1);
    const bool more = stages_[stage].run(slot);
    lock.lock();
    if (!more) no_more_ = true;
    if (queue.busy) {
      queue.busy = false;
      ++queue.next;
    }
    Pass_On(stage, slot);
    follow = Goes_On(stage, slot) ? Ready_Slot(stage) : kNone;
    if (follow != kNone) {
      follow_stage = stage;
    } else if (stage + 1 < stages_.size()) {
      follow = slot;
      follow_stage = stage + 1;
    }
    if (Finished()) {
      // The serving thread may sleep, waiting for this.
      lock.unlock();
      pool_->Wake_Serving();
      return Worker_Pool::Step::Taken;
    }
    if (stage == 0 && made_ == items_before_workers_ && !no_more_) {
      lock.unlock();
      pool_->Start();
      lock.lock();
    }
  }
}

Ordered_Pipeline::Ordered_Pipeline(std::vector<Stage> stages, std::size_t slots)
    : state_(std::make_unique<State>(std::move(stages), slots)) {}

Ordered_Pipeline::~Ordered_Pipeline() = default;

void Ordered_Pipeline::Run(Worker_Pool& pool, std::uint64_t items_before_workers,
                           std::function<bool()> input_waits, std::function<void()> before_wait) {
  State& state = *state_;
  state.pool_ = &pool;
  state.items_before_workers_ = items_before_workers;
  state.input_waits_ = std::move(input_waits);
  state.before_wait_ = std::move(before_wait);
  pool.Serve(*this);
}

Worker_Pool::Step Ordered_Pipeline::Take_Step() { return state_->Take_Step(); }

}  // namespace select_students
