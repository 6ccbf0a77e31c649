// Waiting without sleeping: a pause between looks at what another thread
// changes, and a lock for state that threads hold only briefly.
#pragma once

#include <atomic>
#include <thread>

namespace select_students {

// Tells the processor that the thread waits for another, which spares the
// other's share of the core and the memory bus.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A lock for state that is held for well under a microsecond at a time
// and taken by every thread at every step. A waiter watches the lock
// rather than sleeping, as handing a contended std::mutex over puts the
// waiter to sleep and wakes it, a system call on each side, which took
// longer than what the lock guards; a waiter that has watched for
// kSpinsBeforeYield pauses yields its CPU between looks, so that a holder
// that the system has put aside, beside other work, can go on.
class Spin_Lock {
 public:
  void lock() {
    for (unsigned looks = 0;; ++looks) {
      if (!held_.load(std::memory_order_relaxed) &&
          !held_.exchange(true, std::memory_order_acquire)) {
        return;
      }
      if (looks < kSpinsBeforeYield) {
        Pause();
      } else {
        std::this_thread::yield();
      }
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  static constexpr unsigned kSpinsBeforeYield = 1000;
  std::atomic<bool> held_{false};
};

}  // namespace select_students
