// Replaces the global operator new of the test that links it, so that the
// test can make any allocation fail: the k-th from now, or every one from
// it on. Allocations of a thread inside an Exempt scope neither count nor
// fail, which keeps a test's own sinks out of it. ThreadSanitizer's runtime
// keeps operator new to itself, so its build leaves such tests out.
#pragma once

namespace failing_allocations {

// The allocation after `succeeding` more fails, and with keep_failing every
// one after it; the counts start again.
void Fail_After(long succeeding, bool keep_failing = false);

// No allocation fails from now on.
void Stop_Failing();

// Allocations made, and those failed, since the last Fail_After.
long Made();
long Failed();

class Exempt {
 public:
  Exempt();
  ~Exempt();
  Exempt(const Exempt&) = delete;
  Exempt& operator=(const Exempt&) = delete;

 private:
  bool was_;
};

}  // namespace failing_allocations
