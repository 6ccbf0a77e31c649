// The run on many threads, as a oneTBB pipeline of five stages:
//   read chunks (in order) -> tokenize (any order) -> frame cases (in order)
//   -> answer batches (any order) -> write (in order).
// Only the ordered stages see more than one chunk, and everything they
// pass on is written in input order, so the output is that of one thread.
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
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

class Work_Pool {
 public:
  Work* Take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) {
      all_.push_back(std::make_unique<Work>());
      return all_.back().get();
    }
    Work* const work = free_.back();
    free_.pop_back();
    return work;
  }
  void Give_Back(Work* work) {
    const std::lock_guard lock(mutex_);
    free_.push_back(work);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Work>> all_;
  std::vector<Work*> free_;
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
  Work_Pool pool;
  // Each flag is set by one stage and read by others, on any thread.
  bool input_done = false;
  bool waited = false;  // the last chunk said that the input may wait
  std::atomic<bool> framing_done = false;
  std::atomic<bool> writing_done = false;
  std::optional<Exit_Status> status;
  // A wait for input waits also for the chunk that went ahead of it to be
  // written, so that no answer sits in the pipeline while the input waits.
  std::mutex drain_mutex;
  std::condition_variable drained;
  bool draining = false;

  const auto read = [&](oneapi::tbb::flow_control& control) -> Work* {
    if (input_done || framing_done || writing_done) {
      control.stop();
      return nullptr;
    }
    Work* const work = pool.Take();
    if (!waited && Chunk_Would_Wait(reader)) {
      // Let what is read so far be answered and written before waiting.
      work->chunk.bytes.clear();
      work->chunk.source_starts = false;
      work->chunk.error = 0;
      work->chunk.input_ends = false;
      work->chunk.wait_ahead = true;
      waited = true;
      const std::lock_guard lock(drain_mutex);
      draining = true;
      return work;
    }
    if (waited) {
      std::unique_lock lock(drain_mutex);
      drained.wait(lock, [&] { return !draining; });
      // What was drained may have ended the run: then nothing more is read,
      // as a reader that waits for it would wait in vain.
      if (framing_done || writing_done) {
        pool.Give_Back(work);
        control.stop();
        return nullptr;
      }
    }
    waited = false;
    input_done = !Next_Chunk(reader, work->chunk);
    return work;
  };
  const auto tokenize = [](Work* work) {
    Tokenize_Chunk(work->chunk);
    return work;
  };
  const auto frame = [&](Work* work) {
    work->batch = Batch{};
    if (!framing_done) Frame_Chunk(framer, work->chunk, sources, work->batch);
    framing_done = framing_done || work->batch.ends_run;
    return work;
  };
  const auto answer = [&sources](Work* work) {
    Answer_Batch(*work, sources);
    return work;
  };
  const auto write = [&](Work* work) {
    if (!writing_done) {
      Put_Bytes(out, work->text);
      if (work->error) {
        status = Report(out, errors, *work->error);
        writing_done = true;
      } else if (work->batch.flush || work->batch.ends_run) {
        Flush(out);
      }
      if (!writing_done && out.error != 0) writing_done = true;  // reported below
    }
    if (work->chunk.wait_ahead) {
      const std::lock_guard lock(drain_mutex);
      draining = false;
      drained.notify_one();
    }
    pool.Give_Back(work);
  };

  using oneapi::tbb::filter_mode;
  using oneapi::tbb::make_filter;
  const auto jobs = static_cast<int>(options.jobs);
  const oneapi::tbb::global_control threads(oneapi::tbb::global_control::max_allowed_parallelism,
                                            options.jobs);
  oneapi::tbb::task_arena arena(jobs);
  arena.execute([&] {
    oneapi::tbb::parallel_pipeline(
        static_cast<std::size_t>(2 * jobs + 2),
        make_filter<void, Work*>(filter_mode::serial_in_order, read) &
            make_filter<Work*, Work*>(filter_mode::parallel, tokenize) &
            make_filter<Work*, Work*>(filter_mode::serial_in_order, frame) &
            make_filter<Work*, Work*>(filter_mode::parallel, answer) &
            make_filter<Work*, void>(filter_mode::serial_in_order, write));
  });
  if (status) return *status;
  return Flush_Or_Report(out, errors) ? Exit_Status::Success : Exit_Status::System_Failure;
}

}  // namespace select_students::detail
