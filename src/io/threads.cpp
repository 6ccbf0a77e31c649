#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "io/io.hpp"

namespace select_students {

void Parallel_For::operator()(std::size_t count, const Body& body) const {
  if (threads_ <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  // After a failure the bodies left are skipped.
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        body(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  // A thread kept to one CPU would start its helpers there; freed, it
  // lets the system spread them as it does any thread's. 10^7 students at
  // 15 jobs took 0.25 s with the helpers started where it is kept, 0.18 s
  // so, as before threads were kept.
  const Unbound_Thread unbound;
  std::vector<std::thread> helpers;
  try {
    const std::size_t wanted = std::min<std::size_t>(threads_, count) - 1;
    helpers.reserve(wanted);
    while (helpers.size() < wanted) helpers.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace select_students
