// The library's C functions alone in a shared object, which the Python tests
// and benchmark load with ctypes to run them on the very arrays that the
// module is given. The link keeps both (python/CMakeLists.txt); this unit
// only gives the target a source, and checks what ctypes is told.
#include <cstddef>
#include <cstdint>

#include "select_students/select_students.h"

// The tests declare chosen as an array of c_size_t and the answer as c_int64.
static_assert(sizeof(std::size_t) == 8 && sizeof(std::int64_t) == 8);
