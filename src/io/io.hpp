// Where the program's bytes come from and where they go: file descriptors,
// or memory so that tests and fuzzers can drive the whole program
// in-process. Output is written in blocks; the driver decides when to flush.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// Shares out the pieces of one fork-join: runs body(0), ..., body(count - 1),
// each once, and returns when all have run. The first exception a body
// throws is thrown here once every other body has run or been skipped. Its
// code lives with the threads that run the pieces, so that a build that
// starts none (the library) carries none of it.
class Fork_Join {
 public:
  using Body = std::function<void(std::size_t)>;

  virtual void Run(std::size_t count, const Body& body) const = 0;

  // How many bodies may run at once; with 1, cutting work into pieces
  // gains nothing.
  virtual unsigned Threads() const = 0;

 protected:
  Fork_Join() = default;
  Fork_Join(const Fork_Join&) = default;
  Fork_Join& operator=(const Fork_Join&) = default;
  ~Fork_Join() = default;
};

// What the passes over a long list are given: the bodies in turn on the
// calling thread, or shared out by a Fork_Join, which must outlive it.
class Parallel_For {
 public:
  using Body = Fork_Join::Body;

  Parallel_For() = default;
  explicit Parallel_For(const Fork_Join& threads) : threads_(&threads) {}

  unsigned Threads() const { return threads_ == nullptr ? 1 : threads_->Threads(); }

  void operator()(std::size_t count, const Body& body) const {
    if (threads_ == nullptr || count <= 1) {
      for (std::size_t i = 0; i < count; ++i) body(i);
    } else {
      threads_->Run(count, body);
    }
  }

 private:
  const Fork_Join* threads_ = nullptr;
};

// Workers for a whole run, started once and shared by all that runs on
// them: the steps of one Step_Source, and fork-joins, nested to any depth.
// No worker is kept to a CPU, and none is waited for: whichever is free
// takes what is ready. A worker that finds nothing to do watches for work
// for a short while, then sleeps until woken.
class Worker_Pool final : public Fork_Join {
 public:
  enum class Step { Taken, None_Ready, Finished };

  // Steps that any thread may take. Take_Step takes one, or a few in a row,
  // if any is ready, says Finished once no step will ever be ready again,
  // and never throws. A thread that makes more steps ready than it goes on
  // with calls Wake for the others.
  class Step_Source {
   public:
    virtual Step Take_Step() = 0;

   protected:
    Step_Source() = default;
    Step_Source(const Step_Source&) = default;
    Step_Source& operator=(const Step_Source&) = default;
    ~Step_Source() = default;
  };

  // For the calling thread and threads - 1 workers, none started yet.
  explicit Worker_Pool(unsigned threads);
  // Waits for the workers to finish what they run, and ends them.
  ~Worker_Pool();
  Worker_Pool(const Worker_Pool&) = delete;
  Worker_Pool& operator=(const Worker_Pool&) = delete;

  // Starts the workers, the first time it is called; a worker that cannot
  // be started leaves its work to the others.
  void Start();

  // The calling thread and the workers started so far.
  unsigned Threads() const override;

  // The calling thread runs pieces too, and while it waits for the others
  // it takes nothing else: a fork-join may be run from inside a step, and
  // steps are not reentrant. Before Start, the pieces run in turn.
  void Run(std::size_t count, const Body& body) const override;

  // Takes steps from the source, and pieces of any fork-join, on the
  // calling thread and the workers, until the source says Finished.
  void Serve(Step_Source& source);

  // Tells the pool that count more steps or pieces are ready: awake idle
  // workers take them first, sleeping ones are woken for the rest.
  void Wake(unsigned count) const;
  // Wakes the thread in Serve, if it sleeps, to see the source finished.
  void Wake_Serving() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

namespace detail {
// Each asks the processor anew.
bool Ask_Runs_Sse42();
bool Ask_Runs_Avx2();
}  // namespace detail

// Whether the processor runs what code built for x86-64 with SSE4.2 and
// POPCNT, or with AVX2, BMI1, BMI2 and POPCNT, needs; false elsewhere.
// Asked once and kept, and inline, as small cases ask for each case.
inline bool Runs_Sse42() {
  static const bool runs = detail::Ask_Runs_Sse42();
  return runs;
}
inline bool Runs_Avx2() {
  static const bool runs = detail::Ask_Runs_Avx2();
  return runs;
}

// The number of CPUs this process may run on: its affinity mask, not the
// machine's count; at least 1.
unsigned Usable_Cpus();

// Keeps a run's first thread off the CPU of the thread that starts it
// until it has begun. The first thread a process starts is queued on its
// starter's CPU as a rule, and where the system takes idle CPUs for busy
// ones (a KVM guest's halted CPUs read as taken by the host) it may wait
// there for the starter's time slice to end, milliseconds, while other CPUs
// idle. Later threads go where the system finds an idle CPU. On Linux, where
// the process may run on more than one CPU; elsewhere nothing is moved.
class First_Thread_Placement {
 public:
  First_Thread_Placement();
  ~First_Thread_Placement();
  First_Thread_Placement(const First_Thread_Placement&) = delete;
  First_Thread_Placement& operator=(const First_Thread_Placement&) = delete;

  // By the starter, at once after starting the first thread.
  void Place(std::thread& first);
  // By the first thread before its work: waits until it is placed, then
  // lets it run on every CPU again.
  void Begin();

 private:
  struct Cpus;
  std::unique_ptr<Cpus> cpus_;  // none where nothing is moved
  std::atomic<bool> placed_{false};
};

// How many of those CPUs other work keeps running now: the system's count
// of threads that run or wait for a CPU, less the calling one. Nothing
// where the system gives no such count (Windows), or where this process
// may use only some of the machine's CPUs, as the count does not say on
// which CPUs the others run.
std::optional<unsigned> Cpus_Taken_Elsewhere();

// The threads that run or wait for a CPU by the text of /proc/loadavg, its
// fourth field before the slash, less the one that read it, which that
// count always holds; nothing if there is no such field.
std::optional<unsigned> Others_Running(std::string_view loadavg);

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

// Memory for bytes that the kernel copies in or out, starting on a cache
// line: read(2) into a buffer 16 bytes off one runs at a quarter of the
// speed, because the copy can no longer move whole lines. A vector that
// grows leaves its new elements as they are, for arrays that are always
// written before they are read: read(2)'s buffers, the tokens, the
// search's entries.
constexpr std::size_t kByteAlignment = 64;

// Memory of that many bytes on a cache line, and its release, which must be
// given the same size. Blocks of kLargeBlock bytes or more may come from one
// freed while a Reuse_Large_Blocks lived on the thread.
constexpr std::size_t kLargeBlock = std::size_t{8} << 20;
void* Allocate_Aligned(std::size_t bytes);
void Free_Aligned(void* data, std::size_t bytes);

// While one lives on a thread, the largest block of kLargeBlock bytes or
// more freed there is kept, and the next that it can hold is given it, with
// its pages already there: the system clears every fresh page, which took a
// quarter of one core's time on 10,000,000 students, whose sort's spare list
// can hold the search's values. The kept block is freed when the outermost
// one goes.
class Reuse_Large_Blocks {
 public:
  Reuse_Large_Blocks();
  ~Reuse_Large_Blocks();
  Reuse_Large_Blocks(const Reuse_Large_Blocks&) = delete;
  Reuse_Large_Blocks& operator=(const Reuse_Large_Blocks&) = delete;
};

template <class T>
struct Aligned_Allocator {
  using value_type = T;
  Aligned_Allocator() = default;
  template <class U>
  explicit Aligned_Allocator(const Aligned_Allocator<U>&) {}
  T* allocate(std::size_t count) { return static_cast<T*>(Allocate_Aligned(count * sizeof(T))); }
  void deallocate(T* data, std::size_t count) { Free_Aligned(data, count * sizeof(T)); }
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
  friend bool operator==(const Aligned_Allocator&, const Aligned_Allocator&) { return true; }
};

using Byte_Vector = std::vector<char, Aligned_Allocator<char>>;

// Asks the system to back a large array with huge pages, which spares most
// of the page faults of filling it; the array's pages must not have been
// touched yet. A hint: it may do nothing, and does where the system has no
// such hint (on Windows, large pages need a privilege that programs seldom
// have, so there is no counterpart).
void Advise_Huge_Pages(void* data, std::size_t bytes);

// The smaller of the limits on this process's address space and data, or
// nothing when neither is set or the system has none.
std::optional<std::uint64_t> Address_Space_Limit();

// Makes threads started from now on take less address space, where the
// system would reserve a heap and a full-sized stack for each; for runs
// under a limit on it.
void Spare_Address_Space_For_Threads();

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
