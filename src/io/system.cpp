// What the system tells of a descriptor or a path: a regular file's
// size, whether reads wait or would wait now, and the pipe's buffer.
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#endif

#include "io/io.hpp"

namespace select_students {

#ifdef _WIN32

std::optional<std::uint64_t> Regular_File_Size(const std::string& path) {
  struct _stat64 status {};
  if (_stat64(path.c_str(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> Regular_File_Size(int fd) {
  struct _stat64 status {};
  if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

bool Reads_Never_Wait(int fd) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

void Widen_Pipe(int /*fd*/) {}

bool Input_Ready(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // A console cannot be asked; treating it as not ready only flushes early.
  if (GetFileType(handle) == FILE_TYPE_CHAR) return false;
  if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
  DWORD available = 0;
  // A broken pipe reads at once too: it reads its end.
  return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
}

#else

std::optional<std::uint64_t> Regular_File_Size(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::uint64_t> Regular_File_Size(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  return static_cast<std::uint64_t>(status.st_size);
}

bool Reads_Never_Wait(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

void Widen_Pipe([[maybe_unused]] int fd) {
#if defined(F_SETPIPE_SZ)
  // A pipe holds 64 KiB by default, so the writer and the reader take turns
  // every 64 KiB; a larger one lets each run longer. Refused where the
  // system caps pipes lower, which changes nothing but the speed.
  fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
}

bool Input_Ready(int fd) {
  pollfd request{fd, POLLIN, 0};
  return poll(&request, 1, 0) != 0;  // an error, too, is best found by reading
}

#endif

}  // namespace select_students
