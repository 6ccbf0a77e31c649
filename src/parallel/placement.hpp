// Where the pool's first worker begins: off the CPU of the thread that
// starts it.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace select_students {

// Keeps a run's first thread off the CPU of the thread that starts it
// until it has begun (First_Worker::Off_The_Starters_Cpu says why). On
// Linux, where the process may run on more than one CPU; elsewhere nothing
// is moved.
class First_Thread_Placement {
 public:
  First_Thread_Placement();
  ~First_Thread_Placement();
  First_Thread_Placement(const First_Thread_Placement&) = delete;
  First_Thread_Placement& operator=(const First_Thread_Placement&) = delete;

  // By the starter, at once after starting the first thread.
  void Place(std::thread& first);
  // By the first thread before its work: waits until it is placed, then
  // lets it run on every CPU again.
  void Begin();

 private:
  struct Cpus;
  std::unique_ptr<Cpus> cpus_;  // none where nothing is moved
  std::atomic<bool> placed_{false};
};

}  // namespace select_students
