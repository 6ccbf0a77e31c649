// The run on many threads, as a pipeline of five stages:
//   read a chunk (in order) -> tokenize it (any order) -> frame its cases
//   (in order) -> answer them (any order) -> write them (in order).
// Each thread carries one chunk through all five, taking turns in the
// ordered stages by the chunk's number, so the output is that of one
// thread and the memory in flight is a chunk and a batch per thread.
//
// Not oneTBB's parallel_pipeline, which is this design: linking it takes
// the shared C++ runtime and libtbb, and loading them costs 1.4 ms at every
// start (2.5 ms instead of 1.1 ms for the bundled example), more than the
// whole run of a small input.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cases/cases.hpp"
#include "driver/driver.hpp"
#include "report/report.hpp"

namespace select_students::detail {

namespace {

// One chunk on its way through the stages. At most a few per thread are
// alive, and they are used again, so memory follows the threads, not the
// input.
struct Work {
  Chunk chunk;
  Batch batch;
  std::string text;  // the batch's output lines
  std::optional<Input_Error> error;
};

// Hands an ordered stage to the chunks in the order of their numbers.
class Turns {
 public:
  void Wait_For(std::uint64_t number) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return next_ == number; });
  }
  void Pass() {
    {
      const std::lock_guard lock(mutex_);
      ++next_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ = 0;
};

// Answers the batch's items in order into text; stops at an error, the
// batch's own or running out of memory.
void Answer_Batch(Work& work, const std::vector<Source>& sources) {
  work.text.clear();
  work.error.reset();
  Output out{Write_To_String(work.text), {}, 0};
  Batch& batch = work.batch;
  const std::int32_t* const values = batch.values.data();
  std::size_t answered = 0;  // cases, for their lines
  Case current;
  for (Batch::Item& item : batch.items) {
    std::int64_t case_number = item.case_number;
    try {
      switch (item.kind) {
        case Batch::Item::Kind::Warnings:
          for (std::size_t i = item.begin; i < item.end; ++i) Put_Warning_Line(out, values[i]);
          break;
        case Batch::Item::Kind::Long_Case:
          Answer_Read_Case(out, case_number, item.long_case);
          item.long_case = Case{};  // its memory goes now, not when the work is used again
          ++answered;
          break;
        case Batch::Item::Kind::Small_Cases:
          for (std::size_t i = item.begin; i < item.end; ++case_number, ++answered) {
            const std::int32_t count = values[i];
            current.gap = values[i + 1];
            current.budget = values[i + 2];
            const std::int32_t warned = values[i + 3];
            i += 4;
            current.students.clear();
            detail::Intake intake = detail::Start_Intake(count, current.budget, current.gap);
            for (std::int32_t k = 0; k < count; ++k, i += 2) {
              const std::int32_t hhmm = values[i];
              if (k >= warned && Is_Illegal_Time(hhmm)) Put_Warning_Line(out, hhmm);
              detail::Take_In(intake, current.students, {Minutes_Of(hhmm), values[i + 1]});
            }
            Answer_Read_Case(out, case_number, current);
          }
          break;
        case Batch::Item::Kind::Error:
          work.error = item.error;
          Flush(out);
          return;
      }
    } catch (const std::bad_alloc&) {
      work.error = No_Memory_Error(sources[batch.case_sources[answered]].name,
                                   batch.case_lines[answered], case_number);
      Flush(out);
      return;
    }
  }
  Flush(out);
}

}  // namespace

Exit_Status Run_In_Parallel(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                            const Run_Options& options) {
  const std::vector<Source> sources = inputs;
  Chunk_Reader reader = Make_Chunk_Reader(std::move(inputs), options.read_block);
  Framer framer;
  std::mutex reading;  // guards reader, next_number and input_done
  std::uint64_t next_number = 0;
  bool input_done = false;
  Turns framing_turns;
  Turns writing_turns;
  // Set in the ordered stages, read by the reader.
  std::atomic<bool> framing_done = false;
  std::atomic<bool> writing_done = false;
  std::optional<Exit_Status> status;

  // Returns the chunk's number, or nothing once there is no more to read.
  const auto read = [&](Work& work) -> std::optional<std::uint64_t> {
    const std::lock_guard lock(reading);
    if (input_done || framing_done || writing_done) return std::nullopt;
    if (Chunk_Would_Wait(reader)) {
      // Everything read so far is written out before the input is waited
      // for; it may also end the run, and then nothing more is read.
      writing_turns.Wait_For(next_number);
      if (framing_done || writing_done) return std::nullopt;
      Flush(out);
    }
    try {
      input_done = !Next_Chunk(reader, work.chunk);
    } catch (const std::bad_alloc&) {
      work.chunk.bytes.clear();
      work.chunk.no_memory = true;
      input_done = true;
    }
    return next_number++;
  };
  const auto write = [&](Work& work) {
    if (writing_done) return;
    Put_Bytes(out, work.text);
    if (work.error) {
      status = Report(out, errors, *work.error);
      writing_done = true;
    } else if (work.batch.ends_run) {
      Flush(out);
    }
    if (out.error != 0) writing_done = true;  // reported below
  };
  const auto carry_chunks = [&] {
    Work work;
    while (const std::optional<std::uint64_t> number = read(work)) {
      try {
        Tokenize_Chunk(work.chunk);
      } catch (const std::bad_alloc&) {
        work.chunk.values.clear();
        work.chunk.no_memory = true;
      }
      framing_turns.Wait_For(*number);
      work.batch = Batch{};
      if (!framing_done) Frame_Chunk(framer, work.chunk, sources, work.batch);
      if (work.batch.ends_run) framing_done = true;
      framing_turns.Pass();
      Answer_Batch(work, sources);
      writing_turns.Wait_For(*number);
      write(work);
      writing_turns.Pass();
    }
  };

  // Threads that cannot be started leave the work to those that could.
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < options.jobs; ++i) {
    try {
      threads.emplace_back(carry_chunks);
    } catch (const std::system_error&) {
      break;
    }
  }
  carry_chunks();
  for (std::thread& thread : threads) thread.join();
  if (status) return *status;
  return Flush_Or_Report(out, errors) ? Exit_Status::Success : Exit_Status::System_Failure;
}

}  // namespace select_students::detail
