// The settings that make the threads a process starts take less address
// space, which hold for the whole process.
#include <cstddef>

#include "memory/memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace select_students {

void Spare_Address_Space_For_Threads() {
#if defined(__GLIBC__)
  // Each thread's arena reserves 64 MiB of address space up front; past the
  // limit glibc falls back to a system call per allocation.
  mallopt(M_ARENA_MAX, 1);
  // A thread's stack is as large as the main one's limit, 8 MiB as a rule;
  // the threads' deepest calls need a few dozen KiB.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0) {
      pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
  }
#endif
}

}  // namespace select_students
