// The run on many threads, as a pipeline of five stages:
//   read a chunk (in order) -> tokenize it (any order) -> frame its cases
//   (in order) -> answer them (any order) -> write them (in order).
// A few chunks per thread are on their way at once. Each thread takes the
// most advanced work there is, and an ordered stage serves its chunks in
// the order of their numbers, one thread at a time; no thread waits for a
// turn while there is other work, so one that the system puts to sleep
// holds up no other. The output is that of one thread, and the memory in
// flight is a few chunks and batches per thread.
//
// Not oneTBB's parallel_pipeline, which is this design: linking it takes
// the shared C++ runtime and libtbb, and loading them costs 1.4 ms at every
// start (2.5 ms instead of 1.1 ms for the bundled example), more than the
// whole run of a small input.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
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

// A long case that became whole in a batch: it is ordered and answered
// when the batch is written, since only then are all its parts taken in.
template <class Record>
struct Whole_Long_Case {
  std::size_t text_before;  // its answer line follows this much of the text
  const typename Basic_Batch<Record>::Item* item;
  std::size_t case_index;  // among the batch's cases, for its line
};

// One chunk on its way through the stages. At most a few per thread are
// alive, and they are used again, so memory follows the threads, not the
// input. Record is that of the cases' lists.
template <class Record>
struct Chunk_Work {
  std::uint64_t number = 0;  // in reading order
  Chunk chunk;
  Basic_Batch<Record> batch;
  std::string text;  // the batch's output lines, but those of long cases
  std::vector<Whole_Long_Case<Record>> long_cases;
  std::optional<Input_Error> error;
};

// Running out of memory on the batch's case of that index.
template <class Record>
Input_Error Case_Out_Of_Memory(const Basic_Batch<Record>& batch, const std::vector<Source>& sources,
                               std::size_t index, std::int64_t case_number) {
  return No_Memory_Error(sources[batch.case_sources[index]].name, batch.case_lines[index],
                         case_number);
}

// Takes a part's pairs in, keeping what the whole case's intake would keep
// of them: whether equal times merge depends on the whole case's length.
template <class Record>
void Take_In_Part(const typename Basic_Batch<Record>::Item& item, const std::int32_t* values) {
  Long_Case_Parts<Record>& whole = *item.long_parts;
  // Merging is tried on the first students of a part, and kept up only
  // where it keeps at most half of them.
  constexpr std::size_t kTrial = 4096;
  detail::Intake intake =
      detail::Start_Intake(whole.count, whole.budget, whole.gap,
                           whole.merging ? detail::kMergeFrom : std::numeric_limits<int>::max());
  item.part->reserve((item.end - item.begin) / 2);
  std::uint32_t index = item.first_index;
  for (std::size_t i = item.begin; i < item.end; i += 2, ++index) {
    if (index - item.first_index == kTrial && intake.distinct_times > kTrial / 2) {
      whole.merging = false;
      intake.slots = {};
    }
    detail::Take_In_As_Read(intake, *item.part, values[i], values[i + 1], index);
  }
}

// The parts in input order, as one list; each part goes as it is copied.
template <class Record>
Basic_Case<Record> Join_Parts(Long_Case_Parts<Record>& whole) {
  Basic_Case<Record> joined{whole.gap, whole.budget, {}};
  std::size_t size = 0;
  for (const std::vector<Record>& part : whole.parts) size += part.size();
  joined.students.reserve(size);
  for (std::vector<Record>& part : whole.parts) {
    joined.students.insert(joined.students.end(), part.begin(), part.end());
    part = std::vector<Record>{};
  }
  return joined;
}

// Answers the batch's items in order into text; stops at an error, the
// batch's own or running out of memory.
template <class Record>
void Answer_Batch(Chunk_Work<Record>& work, const std::vector<Source>& sources) {
  work.text.clear();
  work.long_cases.clear();
  work.error.reset();
  Output out{Write_To_String(work.text), {}, 0};
  Basic_Batch<Record>& batch = work.batch;
  std::size_t answered = 0;  // cases, for their lines
  Basic_Case<Record> current;
  for (auto& item : batch.items) {
    std::int64_t case_number = item.case_number;
    const std::int32_t* const values =
        item.in_chunk ? work.chunk.values.data() : batch.values.data();
    try {
      switch (item.kind) {
        case Batch_Item_Kind::Warnings:
          for (std::size_t i = item.begin; i < item.end; ++i) Put_Warning_Line(out, values[i]);
          break;
        case Batch_Item_Kind::Long_Part:
          Take_In_Part<Record>(item, values);
          break;
        case Batch_Item_Kind::Long_Case:
          Flush(out);
          work.long_cases.push_back({work.text.size(), &item, answered++});
          break;
        case Batch_Item_Kind::Small_Cases:
          for (std::size_t i = item.begin; i < item.end; ++case_number, ++answered) {
            const std::int32_t count = values[i];
            current.gap = values[i + 1];
            current.budget = values[i + 2];
            const std::int32_t warned = i == item.begin ? item.warned : 0;
            i += 3;
            current.students.clear();
            detail::Intake intake = detail::Start_Intake(count, current.budget, current.gap);
            for (std::int32_t k = 0; k < count; ++k, i += 2) {
              const std::int32_t hhmm = values[i];
              if (k >= warned && Is_Illegal_Time(hhmm)) Put_Warning_Line(out, hhmm);
              detail::Take_In_As_Read(intake, current.students, hhmm, values[i + 1],
                                      static_cast<std::uint32_t>(k));
            }
            Answer_Read_Case(out, case_number, current);
          }
          break;
        case Batch_Item_Kind::Error:
          work.error = item.error;
          Flush(out);
          return;
      }
    } catch (const std::bad_alloc&) {
      work.error = Case_Out_Of_Memory(batch, sources, answered, case_number);
      Flush(out);
      return;
    }
  }
  Flush(out);
}

// Who does what next, under one lock; the work itself is done outside it.
template <class Record>
struct Schedule {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Chunk_Work<Record>*> free;
  std::vector<Chunk_Work<Record>*> to_tokenize;
  std::vector<Chunk_Work<Record>*> to_answer;
  // Chunks waiting for an ordered stage, by number modulo their count.
  std::vector<Chunk_Work<Record>*> to_frame;
  std::vector<Chunk_Work<Record>*> to_write;
  std::uint64_t next_read = 0;
  std::uint64_t next_frame = 0;
  std::uint64_t next_write = 0;
  bool reading = false;
  bool framing = false;
  bool writing = false;
  bool no_more_reads = false;
  std::size_t idle = 0;  // threads waiting for work

  // An estimate: a read is counted even where the input would wait.
  std::size_t Ready_Work() const {
    const std::size_t in_order = (!framing && to_frame[next_frame % to_frame.size()] != nullptr) +
                                 (!writing && to_write[next_write % to_write.size()] != nullptr);
    const std::size_t reads = !reading && !no_more_reads && !free.empty();
    return in_order + reads + to_tokenize.size() + to_answer.size();
  }
};

template <class Record>
Exit_Status Run_Pipeline(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                         const Run_Options& options) {
  using Work = Chunk_Work<Record>;
  const std::vector<Source> sources = inputs;
  Chunk_Reader reader = Make_Chunk_Reader(std::move(inputs), options.read_block);
  Basic_Framer<Record> framer;
  bool framing_done = false;  // set and read under the schedule's lock
  bool writing_done = false;
  std::optional<Exit_Status> status;

  const std::size_t in_flight = 2 * std::size_t{options.jobs} + 2;
  std::vector<Work> works(in_flight);
  Schedule<Record> schedule;
  for (Work& work : works) schedule.free.push_back(&work);
  schedule.to_frame.assign(in_flight, nullptr);
  schedule.to_write.assign(in_flight, nullptr);
  const auto slot = [in_flight](std::uint64_t number) { return number % in_flight; };

  const auto read = [&](Work& work) {
    try {
      return Next_Chunk(reader, work.chunk);
    } catch (const std::bad_alloc&) {
      work.chunk.bytes.clear();
      work.chunk.no_memory = true;
      return false;
    }
  };
  const auto tokenize = [](Work& work) {
    try {
      Tokenize_Chunk(work.chunk);
    } catch (const std::bad_alloc&) {
      work.chunk.values.clear();
      work.chunk.no_memory = true;
    }
  };
  // After the end of the run, chunks still on their way frame to nothing.
  const auto frame = [&](Work& work, bool run_ended) {
    work.batch = {};
    if (!run_ended) Frame_Chunk(framer, work.chunk, sources, work.batch);
    return work.batch.ends_run;
  };
  const auto write = [&](Work& work) {
    if (writing_done) return;
    std::size_t written = 0;
    for (const Whole_Long_Case<Record>& whole : work.long_cases) {
      Put_Bytes(out, std::string_view(work.text).substr(written, whole.text_before - written));
      written = whole.text_before;
      try {
        Basic_Case<Record> joined = Join_Parts(*whole.item->long_parts);
        Answer_Read_Case(out, whole.item->case_number, joined);
      } catch (const std::bad_alloc&) {
        status = Report(
            out, errors,
            Case_Out_Of_Memory(work.batch, sources, whole.case_index, whole.item->case_number));
        writing_done = true;
        return;
      }
    }
    Put_Bytes(out, std::string_view(work.text).substr(written));
    if (work.error) {
      status = Report(out, errors, *work.error);
      writing_done = true;
    } else if (work.batch.ends_run) {
      Flush(out);
    }
    if (out.error != 0) writing_done = true;  // reported below
  };

  const auto carry_chunks = [&] {
    Schedule<Record>& s = schedule;
    std::unique_lock lock(s.mutex);
    for (;;) {
      // The most advanced work first, so that chunks leave as they can.
      if (Work* const work = s.to_write[slot(s.next_write)]; work != nullptr && !s.writing) {
        s.to_write[slot(s.next_write)] = nullptr;
        s.writing = true;
        lock.unlock();
        write(*work);
        lock.lock();
        s.writing = false;
        ++s.next_write;
        s.no_more_reads = s.no_more_reads || writing_done;
        s.free.push_back(work);
      } else if (Work* const work = s.to_frame[slot(s.next_frame)]; work != nullptr && !s.framing) {
        s.to_frame[slot(s.next_frame)] = nullptr;
        s.framing = true;
        const bool was_done = framing_done;
        lock.unlock();
        const bool ends_run = frame(*work, was_done);
        lock.lock();
        framing_done = framing_done || ends_run;
        s.no_more_reads = s.no_more_reads || framing_done;
        s.framing = false;
        ++s.next_frame;
        s.to_answer.push_back(work);
      } else if (!s.to_answer.empty()) {
        Work* const work = s.to_answer.back();
        s.to_answer.pop_back();
        lock.unlock();
        Answer_Batch(*work, sources);
        lock.lock();
        s.to_write[slot(work->number)] = work;
      } else if (!s.to_tokenize.empty()) {
        Work* const work = s.to_tokenize.back();
        s.to_tokenize.pop_back();
        lock.unlock();
        tokenize(*work);
        lock.lock();
        s.to_frame[slot(work->number)] = work;
      } else if (!s.reading && !s.no_more_reads && !s.free.empty() &&
                 (s.next_write == s.next_read || !Chunk_Would_Wait(reader))) {
        // Input that may wait is read only once everything before it is
        // written out: a caller may be waiting for those answers.
        if (s.next_write == s.next_read) Flush(out);
        Work* const work = s.free.back();
        s.free.pop_back();
        work->number = s.next_read++;
        s.reading = true;
        lock.unlock();
        const bool more = read(*work);
        lock.lock();
        s.reading = false;
        s.no_more_reads = s.no_more_reads || !more;
        s.to_tokenize.push_back(work);
      } else if (s.no_more_reads && !s.reading && s.next_write == s.next_read) {
        s.changed.notify_all();
        return;
      } else {
        ++s.idle;
        s.changed.wait(lock);
        --s.idle;
        continue;
      }
      // This thread goes on with one piece of work; another is woken only
      // for a second, as waking every thread at every step costs more than
      // the steps (a tenth of all the time on 15 threads).
      if (s.idle > 0 && s.Ready_Work() > 1) s.changed.notify_one();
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

}  // namespace

Exit_Status Run_In_Parallel(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                            const Run_Options& options) {
  return options.chosen ? Run_Pipeline<Indexed_Student>(std::move(inputs), out, errors, options)
                        : Run_Pipeline<Student>(std::move(inputs), out, errors, options);
}

}  // namespace select_students::detail
