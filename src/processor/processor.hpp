// What the processor runs beyond the baseline of its architecture, for the
// code that the build compiles for more than one instruction set.
#pragma once

namespace select_students {

namespace detail {
// Each asks the processor anew.
bool Ask_Runs_Sse42();
bool Ask_Runs_Avx2();
}  // namespace detail

// Whether the processor runs what code built for x86-64 with SSE4.2 and
// POPCNT, or with AVX2, BMI1, BMI2 and POPCNT, needs; false elsewhere.
// Asked once and kept, and inline, as small cases ask for each case.
inline bool Runs_Sse42() {
  static const bool runs = detail::Ask_Runs_Sse42();
  return runs;
}
inline bool Runs_Avx2() {
  static const bool runs = detail::Ask_Runs_Avx2();
  return runs;
}

}  // namespace select_students
