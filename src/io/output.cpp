// Writing bytes to descriptors or to a string, and the queue of output
// that is written out in blocks.
#include "io/io.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <winerror.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace select_students {

namespace {

#ifdef _WIN32
// In text mode the C runtime would write every LF as CRLF; binary mode
// writes the bytes a Linux build writes.
void Prepare_To_Write(int fd) { _setmode(fd, _O_BINARY); }

long long Write_Some(int fd, std::string_view bytes) {
  // _write counts in unsigned int and answers in int.
  const std::size_t most = std::min<std::size_t>(bytes.size(), INT_MAX);
  return _write(fd, bytes.data(), static_cast<unsigned int>(most));
}

// The C runtime reports a pipe whose reader has gone as EINVAL (Windows
// itself says ERROR_NO_DATA, Wine ERROR_PIPE_NOT_CONNECTED). Windows has no
// SIGPIPE to end the program quietly, as on Linux, so the error line should
// at least name what happened.
int Write_Error() {
  const unsigned long system_error = _doserrno;
  if (errno == EINVAL && (system_error == ERROR_BROKEN_PIPE || system_error == ERROR_NO_DATA ||
                          system_error == ERROR_PIPE_NOT_CONNECTED)) {
    return EPIPE;
  }
  return errno;
}
#else
void Prepare_To_Write(int /*fd*/) {}

long long Write_Some(int fd, std::string_view bytes) {
  return write(fd, bytes.data(), bytes.size());
}

int Write_Error() { return errno; }
#endif

}  // namespace

Write_Function Write_To_Fd(int fd) {
  Prepare_To_Write(fd);
  return [fd](std::string_view bytes) -> int {
    while (!bytes.empty()) {
      const long long put = Write_Some(fd, bytes);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Write_Error();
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

void Reserve_Output(Output& out) {
  out.pending.reserve(std::min(out.block, kOutputBlock) + kLongestLine);
}

void Put_Bytes(Output& out, std::string_view bytes) {
  // A batch's lines, formatted into a queue of their own, go to the sink
  // from there rather than through a second copy, unless they are few
  // enough that a write of their own would cost more than the copy.
  constexpr std::size_t kWrittenAsTheyAre = 4096;
  if (out.pending.size() + bytes.size() >= out.block || bytes.size() >= kWrittenAsTheyAre) {
    Flush(out);
    if (bytes.size() >= std::min(out.block, kWrittenAsTheyAre)) {
      if (out.error == 0) out.error = out.sink(bytes);
      return;
    }
  }
  if (out.pending.capacity() == 0) Reserve_Output(out);
  out.pending.insert(out.pending.end(), bytes.begin(), bytes.end());
}

bool Flush(Output& out) {
  if (out.error == 0 && !out.pending.empty()) {
    out.error = out.sink(std::string_view(out.pending.data(), out.pending.size()));
  }
  out.pending.clear();
  return out.error == 0;
}

}  // namespace select_students
