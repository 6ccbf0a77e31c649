// Asks the processor which of the instruction sets that the build also
// compiles for it runs.
#include "processor/processor.hpp"

namespace select_students::detail {

#if defined(__x86_64__)

bool Ask_Runs_Sse42() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt");
}

bool Ask_Runs_Avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#else

bool Ask_Runs_Sse42() { return false; }
bool Ask_Runs_Avx2() { return false; }

#endif

}  // namespace select_students::detail
