// Opening inputs and reading them, from descriptors or from memory, in
// turn or at offsets, and the byte-order mark at their start.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>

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
// ReadFile at an offset leaves no position shared between threads to race
// on, as pread does.
long long Read_Some_At(int fd, char* bytes, std::size_t size, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), bytes,
               static_cast<DWORD>(std::min(size, kMostPerRead)), &got, &at)) {
    return got;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF) return 0;
  // As the C runtime's _read says of a descriptor not open for reading.
  errno = error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE ? EBADF : EIO;
  return -1;
}
std::optional<std::uint64_t> Position(int fd) {
  const long long at = _lseeki64(fd, 0, SEEK_CUR);
  if (at < 0) return {};
  return static_cast<std::uint64_t>(at);
}
// Moves the handle's position, which each ReadFile at an offset moves too.
void Set_Position(int fd, std::uint64_t offset) {
  _lseeki64(fd, static_cast<long long>(offset), SEEK_SET);
}
int Open_For_Reading(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
void Close(int fd) { _close(fd); }
#else
void Prepare_To_Read(int /*fd*/) {}

long long Read_Some(int fd, char* bytes, std::size_t size) { return read(fd, bytes, size); }
long long Read_Some_At(int fd, char* bytes, std::size_t size, std::uint64_t offset) {
  return pread(fd, bytes, size, static_cast<off_t>(offset));
}
std::optional<std::uint64_t> Position(int fd) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return {};
  return static_cast<std::uint64_t>(at);
}
void Set_Position(int fd, std::uint64_t offset) { lseek(fd, static_cast<off_t>(offset), SEEK_SET); }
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

namespace {

// Loops over short reads, which a signal can cause.
Read_At_Function Read_At_Fd(int fd) {
  return [fd](std::span<char> buffer, std::uint64_t offset) -> Read_Result {
    std::size_t placed = 0;
    while (placed < buffer.size()) {
      const long long got =
          Read_Some_At(fd, buffer.data() + placed, buffer.size() - placed, offset + placed);
      if (got == 0) break;
      if (got > 0) {
        placed += static_cast<std::size_t>(got);
      } else if (errno != EINTR) {
        return {placed, errno};
      }
    }
    return {placed, 0};
  };
}

}  // namespace

Read_At_Function Read_At_Memory(std::string_view bytes) {
  return [bytes](std::span<char> buffer, std::uint64_t offset) -> Read_Result {
    const std::size_t from =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size()));
    const std::size_t count = std::min(buffer.size(), bytes.size() - from);
    std::copy_n(bytes.data() + from, count, buffer.data());
    return {count, 0};
  };
}

Read_Function Read_From_Memory(std::string_view bytes) {
  // The position lives on the heap so that copies of the function share it.
  auto position = std::make_shared<std::size_t>(0);
  return [read_at = Read_At_Memory(bytes), position](std::span<char> buffer) {
    const Read_Result got = read_at(buffer, *position);
    *position += got.count;
    return got;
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
  // No one else reads the descriptor, which closes with the functions.
  file.leave_at = nullptr;
  file.read = [read = std::move(file.read), closer](std::span<char> buffer) {
    return read(buffer);
  };
  if (file.read_at) {
    file.read_at = [read_at = std::move(file.read_at), closer](std::span<char> buffer,
                                                               std::uint64_t offset) {
      return read_at(buffer, offset);
    };
  }
  return file;
}

Opened_File Open_Memory_As_File(std::string_view bytes) {
  Opened_File file{Read_From_Memory(bytes), 0, nullptr};
  file.read_at = Read_At_Memory(bytes);
  file.end = bytes.size();
  return file;
}

Opened_File Open_Fd(int fd) {
  Opened_File file{Read_From_Fd(fd), 0, nullptr};
  if (!Reads_Never_Wait(fd)) {
    Widen_Pipe(fd);
    file.ready = [fd] { return Input_Ready(fd); };
    return file;
  }
  // Read from where the descriptor stands, so that a standard input that a
  // script has read part of goes on from there.
  const std::optional<std::uint64_t> size = Regular_File_Size(fd);
  const std::optional<std::uint64_t> start = Position(fd);
  if (size && start && *start <= *size) {
    file.read_at = Read_At_Fd(fd);
    file.start = *start;
    file.end = *size;
    // Failing, it leaves the offset where reading left it, which is all
    // that can be done.
    file.leave_at = [fd](std::uint64_t offset) { Set_Position(fd, offset); };
  }
  return file;
}

namespace {
constexpr std::string_view kMark = "\xEF\xBB\xBF";
}  // namespace

void Skip_Byte_Order_Mark(Opened_File& file) {
  if (file.error != 0) return;
  if (!file.read_at) {
    file.read = Skip_Byte_Order_Mark(std::move(file.read));
    return;
  }
  std::array<char, kMark.size()> head{};
  const Read_Result got = file.read_at(head, file.start);
  if (got.error != 0) {
    file.error = got.error;
  } else if (std::string_view(head.data(), got.count) == kMark) {
    file.start += kMark.size();
  }
}

Read_Function Skip_Byte_Order_Mark(Read_Function source) {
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
