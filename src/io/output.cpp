#include "io/io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace select_students {

namespace {
constexpr std::size_t kBlock = std::size_t{64} * 1024;
}

Write_Function Write_To_Fd(int fd) {
  return [fd](std::string_view bytes) -> int {
    while (!bytes.empty()) {
      const ssize_t put = write(fd, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
  };
}

Write_Function Write_To_String(std::string& out) {
  return [&out](std::string_view bytes) -> int {
    out.append(bytes);
    return 0;
  };
}

void Put_Bytes(Output& out, std::string_view bytes) {
  out.pending.append(bytes);
  if (out.pending.size() >= kBlock) Flush(out);
}

bool Flush(Output& out) {
  if (out.error == 0 && !out.pending.empty()) out.error = out.sink(out.pending);
  out.pending.clear();
  return out.error == 0;
}

}  // namespace select_students
