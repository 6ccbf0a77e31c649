/*
 * Counts allocations and throws std::bad_alloc from the chosen ones, while the memory itself comes
 * from the C library. The replaced forms of new go through Allocate, which consults a countdown
 * shared by the threads and an exemption of each thread's own. Fail_After arms the countdown;
 * Stop_Failing disarms it but leaves the counts to be read.
 */
#include "failing_allocations.hpp"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Below 0, none fails.
std::atomic<long> g_until_failure{-1};
std::atomic<bool> g_keep_failing{false};
std::atomic<long> g_made{0};
std::atomic<long> g_failed{0};
thread_local bool t_exempt = false;

void* Allocate(std::size_t size, std::size_t alignment) {
  if (!t_exempt) {
    g_made.fetch_add(1, std::memory_order_relaxed);
    const long left = g_until_failure.load(std::memory_order_relaxed);
    // After Fail_After(2) the countdown reads 2, 1, 0 and the third allocation fails. The
    // decrement leaves -1, so later ones pass; with g_keep_failing the condition is met before the
    // decrement, and the 0 stays to fail the next one too.
    if (left >= 0 && ((left == 0 && g_keep_failing) ||
                      g_until_failure.fetch_sub(1, std::memory_order_relaxed) == 0)) {
      g_failed.fetch_add(1, std::memory_order_relaxed);
      throw std::bad_alloc();
    }
  }
  // malloc(0) may return null, which would pass for exhaustion, hence the 1. aligned_alloc wants a
  // multiple of the alignment: 100 bytes at 64 become 128.
  void* data = alignment <= alignof(std::max_align_t)
                   ? std::malloc(size == 0 ? 1 : size)
                   : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

}  // namespace

namespace failing_allocations {

void Fail_After(long succeeding, bool keep_failing) {
  g_made = 0;
  g_failed = 0;
  g_keep_failing = keep_failing;
  g_until_failure = succeeding;
}

void Stop_Failing() {
  g_until_failure = -1;
  g_keep_failing = false;
}

long Made() { return g_made; }
long Failed() { return g_failed; }

// Restoring the saved value keeps an outer scope in force when a nested one ends.
Exempt::Exempt() : was_(t_exempt) { t_exempt = true; }
Exempt::~Exempt() { t_exempt = was_; }

}  // namespace failing_allocations

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
// Out of line: inlined where GCC sees the pointer come from operator new,
// the free would look like a mismatch to its warnings.
[[gnu::noinline]] void operator delete(void* data) noexcept { std::free(data); }
// free takes memory from malloc and aligned_alloc alike, so size and alignment go unused.
[[gnu::noinline]] void operator delete[](void* data) noexcept { std::free(data); }
[[gnu::noinline]] void operator delete(void* data, std::size_t) noexcept { std::free(data); }
[[gnu::noinline]] void operator delete[](void* data, std::size_t) noexcept { std::free(data); }
[[gnu::noinline]] void operator delete(void* data, std::align_val_t) noexcept { std::free(data); }
[[gnu::noinline]] void operator delete[](void* data, std::align_val_t) noexcept { std::free(data); }
[[gnu::noinline]] void operator delete(void* data, std::size_t, std::align_val_t) noexcept {
  std::free(data);
}
[[gnu::noinline]] void operator delete[](void* data, std::size_t, std::align_val_t) noexcept {
  std::free(data);
}
