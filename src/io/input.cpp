#include "io/io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace select_students {

Read_Function Read_From_Fd(int fd) {
  return [fd](std::span<char> buffer) -> Read_Result {
    for (;;) {
      const ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got >= 0) return {static_cast<std::size_t>(got), 0};
      if (errno != EINTR) return {0, errno};
    }
  };
}

Read_Function Read_From_Memory(std::string_view bytes) {
  // The position lives on the heap so that copies of the function share it.
  auto position = std::make_shared<std::size_t>(0);
  return [bytes, position](std::span<char> buffer) -> Read_Result {
    const std::size_t count = std::min(buffer.size(), bytes.size() - *position);
    std::copy_n(bytes.data() + *position, count, buffer.data());
    *position += count;
    return {count, 0};
  };
}

}  // namespace select_students
