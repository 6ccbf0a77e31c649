// Where the program's bytes come from and where they go: file descriptors,
// or memory so that tests and fuzzers can drive the whole program
// in-process, and what the system tells of an input. Output is written in
// blocks; the driver decides when to flush.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory/memory.hpp"

namespace select_students {

// The outcome of one read: the number of bytes placed, 0 at the end of the
// input; or, when error is not 0, the errno value of a failed read.
struct Read_Result {
  std::size_t count;
  int error;
};

// Places at least one byte into the buffer unless the input has ended or
// failed. May block.
using Read_Function = std::function<Read_Result(std::span<char> buffer)>;

// On Windows the descriptor is put in binary mode, here and in
// Write_To_Fd, so that the bytes are those a Linux build reads and writes.
Read_Function Read_From_Fd(int fd);

// The bytes must outlive the returned function.
Read_Function Read_From_Memory(std::string_view bytes);

// Places bytes from the offset on into the buffer: as many as fit, unless
// the input ends first (0 at its end) or fails. Reads of this kind may run
// on any thread at once. The offset never passes the end of the input.
using Read_At_Function = std::function<Read_Result(std::span<char> buffer, std::uint64_t offset)>;

// The bytes must outlive the returned function.
Read_At_Function Read_At_Memory(std::string_view bytes);

// An input opened for reading, in binary mode; a file is closed when the
// last copy of its functions goes. error is the errno value of a failed
// open. ready tells whether a read would return at once; when it is empty,
// one always does. A regular file may also be read at offsets, from where
// it stood when opened (start) to its size then (end), rather than through
// read. Reading at offsets leaves the descriptor's offset where it stood
// (on Windows, anywhere); where others may read the descriptor after this
// program, as with standard input, leave_at moves it to the offset given.
struct Opened_File {
  Opened_File() = default;
  Opened_File(Read_Function read, int error, std::function<bool()> ready)
      : read(std::move(read)), error(error), ready(std::move(ready)) {}

  Read_Function read;
  int error = 0;
  std::function<bool()> ready;
  Read_At_Function read_at;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::function<void(std::uint64_t offset)> leave_at;
};
Opened_File Open_File(const std::string& path);

// Standard input, or another descriptor that is already open.
Opened_File Open_Fd(int fd);

// The bytes opened as a regular file is, to be read at offsets, so that
// tests and fuzzers can drive that way of reading in-process. The bytes
// must outlive the functions.
Opened_File Open_Memory_As_File(std::string_view bytes);

// The same bytes less a UTF-8 byte-order mark at their very start, which
// editors on Windows put at the head of text files.
Read_Function Skip_Byte_Order_Mark(Read_Function source);

// The same for an opened input: a file read at offsets starts after the
// mark instead, and is read no other way; a failed read of its opening
// bytes sets error.
void Skip_Byte_Order_Mark(Opened_File& file);

// Writes all of the bytes and returns 0, or returns the errno value of the
// failure. After a failure some of the bytes may have been written.
using Write_Function = std::function<int(std::string_view bytes)>;

Write_Function Write_To_Fd(int fd);

// The string must outlive the returned function.
Write_Function Write_To_String(std::string& out);

// The size of a regular file, or of the one that the descriptor reads;
// nothing for anything else, or when it cannot be told.
std::optional<std::uint64_t> Regular_File_Size(const std::string& path);
std::optional<std::uint64_t> Regular_File_Size(int fd);

// Whether no read of the descriptor ever waits, as with a regular file.
bool Reads_Never_Wait(int fd);

// Asks for a larger buffer where the descriptor is a pipe; a hint.
void Widen_Pipe(int fd);

// Whether a read of the descriptor would return at once; true when that
// cannot be told.
bool Input_Ready(int fd);

constexpr std::size_t kOutputBlock = std::size_t{64} * 1024;
constexpr std::size_t kNeverWrite = static_cast<std::size_t>(-1);

struct Output {
  Write_Function sink;
  Byte_Vector pending;  // lines are formatted straight into it
  // The errno value of the first failed write; once set, nothing more is
  // written, so a later success cannot hide the lost bytes.
  int error = 0;
  // The queue is written out once it holds this much; with kNeverWrite it
  // only grows, gathering lines to be written elsewhere. Growing keeps what
  // it holds when memory runs out.
  std::size_t block = kOutputBlock;
};

// The most bytes that one line may take in Output_Room.
constexpr std::size_t kLongestLine = 256;

// Makes room for the queue now, so that queueing lines never allocates.
void Reserve_Output(Output& out);

// Writes out everything queued. Returns false when this or an earlier write
// failed.
bool Flush(Output& out);

// Room for a line of up to kLongestLine bytes at the end of the queue;
// Commit_Output then queues the bytes up to end. Both inline, as they are
// called for every line: 400,000 warning lines took 3% longer with calls.
inline char* Output_Room(Output& out) {
  if (out.pending.capacity() == 0) Reserve_Output(out);
  const std::size_t size = out.pending.size();
  out.pending.resize(size + kLongestLine);  // uninitialised, so no cost
  return out.pending.data() + size;
}

// Queues the line formatted into the room up to end, writing the queue out
// once it holds a full block.
inline void Commit_Output(Output& out, char* end) {
  out.pending.resize(static_cast<std::size_t>(end - out.pending.data()));
  if (out.pending.size() >= out.block) Flush(out);
}

// Queues bytes, writing the queue out once it holds a full block; bytes of
// a few KiB or more are written at once, after the queue. Never allocates
// once the queue's room is made.
void Put_Bytes(Output& out, std::string_view bytes);

}  // namespace select_students
