#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "io/io.hpp"

namespace select_students {

namespace {

#ifdef _WIN32
// In text mode the C runtime would drop the CR of every CRLF and end the
// input at the first ^Z; binary mode hands over the bytes as Linux does. On
// a descriptor that is not open this fails, and so will the first read,
// which reports it.
void Prepare_To_Read(int fd) { _setmode(fd, _O_BINARY); }

// The C runtime takes an unsigned count and returns an int.
constexpr std::size_t kMostPerRead = 1u << 30;
long long Read_Some(int fd, char* bytes, std::size_t size) {
  return _read(fd, bytes, static_cast<unsigned>(std::min(size, kMostPerRead)));
}
int Open_For_Reading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
void Close(int fd) { _close(fd); }
#else
void Prepare_To_Read(int /*fd*/) {}

long long Read_Some(int fd, char* bytes, std::size_t size) { return read(fd, bytes, size); }
int Open_For_Reading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
void Close(int fd) { close(fd); }
#endif

}  // namespace

Read_Function Read_From_Fd(int fd) {
  Prepare_To_Read(fd);
  return [fd](std::span<char> buffer) -> Read_Result {
    for (;;) {
      const long long got = Read_Some(fd, buffer.data(), buffer.size());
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

Opened_File Open_File(const std::string& path) {
  int fd = -1;
  do {
    fd = Open_For_Reading(path.c_str());
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {nullptr, errno, nullptr};
  const std::shared_ptr<void> closer(nullptr, [fd](void*) { Close(fd); });
  Opened_File file = Open_Fd(fd);
  file.read = [read = std::move(file.read), closer](std::span<char> buffer) {
    return read(buffer);
  };
  return file;
}

Opened_File Open_Fd(int fd) {
  std::function<bool()> ready;
  if (!Reads_Never_Wait(fd)) {
    Widen_Pipe(fd);
    ready = [fd] { return Input_Ready(fd); };
  }
  return {Read_From_Fd(fd), 0, std::move(ready)};
}

Read_Function Skip_Byte_Order_Mark(Read_Function source) {
  static constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // The opening bytes are gathered on the first call, into the caller's
  // buffer when it has room for the mark, whatever the sizes of the reads.
  // Gathering stops at the first byte that rules the mark out, so that an
  // interactive caller's short first line is not held back. Bytes that a
  // tiny buffer cannot take yet wait in head.
  struct State {
    bool started = false;
    std::array<char, 3> head{};
    std::size_t head_size = 0;
    std::size_t handed = 0;
  };
  auto state = std::make_shared<State>();
  return [source = std::move(source), state](std::span<char> buffer) -> Read_Result {
    State& s = *state;
    if (!s.started) {
      s.started = true;
      const std::span<char> into = buffer.size() >= kMark.size() ? buffer : std::span(s.head);
      std::size_t gathered = 0;
      const auto could_be_mark = [&]() {
        return kMark.starts_with(std::string_view(into.data(), std::min(gathered, kMark.size())));
      };
      bool ended = false;
      while (gathered < kMark.size() && could_be_mark()) {
        const Read_Result got = source(into.subspan(gathered));
        if (got.error != 0) return got;
        if (got.count == 0) {
          ended = true;
          break;
        }
        gathered += got.count;
      }
      std::size_t skipped = 0;
      if (std::string_view(into.data(), gathered).starts_with(kMark)) skipped = kMark.size();
      if (into.data() == buffer.data()) {
        // std::copy may not copy a range onto its own start.
        if (skipped > 0) {
          std::copy(buffer.data() + skipped, buffer.data() + gathered, buffer.data());
        }
        if (gathered > skipped) return {gathered - skipped, 0};
        // The end has been read once; on a terminal a second read would
        // wait for a second end of input.
        if (ended) return {0, 0};
        return source(buffer);
      }
      s.handed = skipped;
      s.head_size = gathered;
    }
    if (s.handed < s.head_size) {
      const std::size_t count = std::min(buffer.size(), s.head_size - s.handed);
      std::copy_n(s.head.data() + s.handed, count, buffer.data());
      s.handed += count;
      return {count, 0};
    }
    return source(buffer);
  };
}

}  // namespace select_students
