// The passes over long lists on four threads: one pool for the whole test
// program, started at its first use, as a run starts one.
#pragma once

#include "parallel/parallel.hpp"

inline select_students::Parallel_For On_Four_Threads() {
  static select_students::Worker_Pool pool(4);
  pool.Start();
  return select_students::Parallel_For(pool);
}
