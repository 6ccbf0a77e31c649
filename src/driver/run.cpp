// The run: read a chunk (in order; of a regular file, only say where it
// lies) -> tokenize it (any order, reading a file's chunk first) -> frame
// its cases (in order) -> answer them (any order) -> write them (in order),
// one chunk at a time on one thread or a few per thread on many, through
// the same steps.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "driver/driver.hpp"
#include "report/report.hpp"

namespace select_students {

namespace {

// Below this many bytes of regular files, starting threads costs more than
// they give.
constexpr std::uint64_t kParallelFrom = std::uint64_t{1} << 20;

// Two threads beat one once each waits for work without sleeping at once
// (Worker_Pool): pinned to two CPUs, 200,000 small cases took 0.027 s on two
// threads against 0.044 s on one, and 10,000,000 students 0.36 s against
// 0.57 s.
constexpr unsigned kFewestJobs = 2;

// Chunks in flight: two per thread, and two more, keep many threads busy,
// and this many at most bound the memory in flight (about 1.5 MiB each)
// whatever the job count. Below kFewChunksBelow threads one per thread and
// two more are enough, and their memory stays closer to the caches: 2M
// students over 1,480 times took 0.0174 s so on two CPUs against 0.0187,
// and 0.0115 against 0.0127 on seven, where 200,000 small cases took
// 0.0107 s against 0.0117; at 15 small cases took 2% longer so, and 10M
// distinct times 4%.
constexpr std::size_t kMostChunksInFlight = 32;
constexpr unsigned kFewChunksBelow = 8;

std::size_t Chunks_In_Flight(unsigned threads) {
  // One thread takes each chunk all the way through before the next, so
  // that its working set stays in cache.
  if (threads == 1) return 1;
  const std::size_t per_thread = threads < kFewChunksBelow ? 1 : 2;
  return std::min(per_thread * threads + 2, kMostChunksInFlight);
}

// Chunks are small, so that on one thread a chunk's bytes and its values
// stay in the second-level cache while each step goes over them, and on
// many small inputs are shared out evenly: at 15 jobs 200,000 small cases
// took 0.0083 s so against 0.0116 s in chunks of 256 KiB. But while a long
// case is read whose parts would not join its list cheaply, chunks are as
// large as the options say: each part merges on its own and joins the list
// later, which larger parts repay where the list holds many times (5M
// students over 6,000 times: 0.028 s against 0.031 s) or merges none, or
// where there are few threads to share the parts out (2M students over
// 1,480 times: on two, 0.023 s against 0.021 s, on four 0.017 s against
// 0.0165 s; on 15, 0.010 s against 0.014 s).
constexpr std::size_t kSmallChunk = std::size_t{64} << 10;
constexpr unsigned kSmallPartsFrom = 8;

// Under a limit on address space each thread gets this much of it, for its
// stack, its chunks and its share of what the cases need.
constexpr std::uint64_t kAddressSpacePerThread = std::uint64_t{64} << 20;

unsigned Threads_For(const Run_Options& options) {
  if (options.jobs < kFewestJobs) return 1;
  if (options.known_size && *options.known_size < kParallelFrom) return 1;
  unsigned threads = options.jobs;
  // A thread beyond the CPUs that other work leaves free shares a CPU with
  // it, and the steps in order wait for the slowest. Counted once, as the
  // run starts: the fewer threads then run as a fixed -j does. Beside 8
  // busy loops on 15 CPUs, 10,000,000 students took 0.156 s on 15 threads
  // and 0.126 s on 7, 200,000 small cases 0.022 s and 0.012 s; beside 4,
  // 0.122 s and 0.098 s on 11, and 0.012 s and 0.008 s. Keeping only that
  // many threads at work, all along, among 15 started, gained nothing.
  if (options.adapt_jobs) {
    if (const std::optional<unsigned> taken = Cpus_Taken_Elsewhere())
      threads -= std::min(threads - 1, *taken);
  }
  if (const std::optional<std::uint64_t> limit = Address_Space_Limit()) {
    threads = static_cast<unsigned>(
        std::clamp<std::uint64_t>(*limit / kAddressSpacePerThread, 1, threads));
    if (threads > 1) Spare_Address_Space_For_Threads();
  }
  return threads;
}

// One chunk on its way through the steps. The slots are used again, so
// memory follows the chunks in flight, not the input.
template <class Record>
struct Work {
  Chunk chunk;
  Basic_Batch<Record> batch;
  detail::Answered<Record> answered;
};

// The state of the write step, which runs in order, and the end of the run.
class Writer {
 public:
  Writer(Output& out, const Write_Function& errors, std::vector<std::string> names,
         Parallel_For parallel)
      : out_(out), errors_(errors), names_(std::move(names)), parallel_(parallel) {
    std::size_t longest = 0;
    for (const std::string& name : names_) longest = std::max(longest, name.size());
    room_.resize(Error_Room_For(longest));
  }

  bool Done() const { return status_.has_value() || out_.error != 0; }

  // Writes out what is queued, then the error, and ends the run.
  void Report(const Input_Error& error) {
    if (!Flush(out_)) return;  // that failure is the one reported
    const std::string_view source =
        error.source < names_.size() ? std::string_view(names_[error.source]) : "";
    errors_(Error_Text(room_, error, source));
    status_ = Is_Refused(error.fault) ? Exit_Status::Refused_Input : Exit_Status::System_Failure;
  }

  template <class Record>
  bool Write(Work<Record>& work);

  Exit_Status Finish() {
    if (!status_ && !Flush(out_)) status_ = Exit_Status::System_Failure;
    if (out_.error != 0) {
      errors_(Write_Error_Text(room_, out_.error));
      return Exit_Status::System_Failure;
    }
    return status_.value_or(Exit_Status::Success);
  }

 private:
  Output& out_;
  const Write_Function& errors_;
  std::vector<std::string> names_;
  Parallel_For parallel_;   // for the passes over a long case
  std::vector<char> room_;  // kept for the error line
  std::optional<Exit_Status> status_;
};

template <class Record>
bool Writer::Write(Work<Record>& work) {
  if (Done()) return false;
  detail::Answered<Record>& answered = work.answered;
  const std::string_view text(answered.out.pending.data(), answered.out.pending.size());
  std::size_t written = 0;
  for (const auto& long_case : answered.long_cases) {
    Put_Bytes(out_, text.substr(written, long_case.text_before - written));
    written = long_case.text_before;
    // Not a structured binding: lambdas could not capture one before C++20,
    // and clang 14 still cannot.
    const std::shared_ptr<Long_Case<Record>>& whole = long_case.whole;
    const auto answer = [&] {
      Basic_Case<Record> read = whole->Take_Whole();
      detail::Answer_Case(out_, whole->Place().case_number, read, parallel_);
    };
    if (auto failure = detail::Failure_Of(answer, [&whole] { return whole->Place(); })) {
      Report(*failure);
    }
    if (Done()) return false;
  }
  Put_Bytes(out_, text.substr(written));
  if (answered.error) {
    Report(*answered.error);
  } else if (work.batch.error) {
    Report(*work.batch.error);
  }
  return !Done() && !work.batch.ends_run;
}

template <class Record>
Exit_Status Run_Cases(std::vector<Source> inputs, Output& out, const Write_Function& errors,
                      const Run_Options& options) {
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const Source& source : inputs) names.push_back(source.name);
  const unsigned threads = Threads_For(options);
  Worker_Pool pool(threads);
  // A long case is answered while the write step holds the other steps up,
  // so its passes may use every worker.
  Writer writer(out, errors, std::move(names), Parallel_For(pool));
  const std::size_t slots = Chunks_In_Flight(threads);
  std::vector<Work<Record>> works(slots);
  const std::size_t small_chunk = std::min(options.read_block, kSmallChunk);
  Chunk_Reader reader(std::move(inputs), small_chunk);
  Framer<Record> framer(options.known_size);
  std::optional<Read_Stop> stop;  // after the final count, where one ended the run

  using Stage = detail::Ordered_Pipeline::Stage;
  using Order = detail::Ordered_Pipeline::Order;
  std::vector<Stage> stages = {
      {Order::In_Order, [&](std::size_t slot) { return reader.Next(works[slot].chunk); }},
      {Order::Any_Order,
       [&](std::size_t slot) {
         Tokenize_Chunk(works[slot].chunk);
         return true;
       }},
      {Order::In_Order,
       [&](std::size_t slot) {
         Cut_At_Source_End(works[slot].chunk);
         const Chunk& chunk = works[slot].chunk;
         framer.Frame(chunk, works[slot].batch);
         if (const auto count = works[slot].batch.final_count) {
           if (const auto offset = Offset_After(chunk, *count))
             stop = Read_Stop{chunk.source, *offset};
         }
         // One thread takes a long case's parts straight into its list.
         if (threads > 1 && !chunk.bytes.empty()) {
           const std::size_t small_pairs =
               chunk.tokens.size() / 2 * small_chunk / chunk.bytes.size();
           const bool small_parts =
               !framer.In_Long_Case() ||
               (threads >= kSmallPartsFrom && framer.Long_Case_Joins_Cheaply(small_pairs));
           reader.Set_Chunk_Size(small_parts ? small_chunk : options.read_block);
         }
         return !works[slot].batch.ends_run;
       }},
      {Order::Any_Order,
       [&](std::size_t slot) {
         detail::Answer_Batch(works[slot].batch, works[slot].chunk, works[slot].answered);
         return true;
       }},
      {Order::In_Order, [&](std::size_t slot) { return writer.Write(works[slot]); }},
  };
  detail::Ordered_Pipeline pipeline(std::move(stages), slots);
  pipeline.Run(
      pool, [&reader] { return reader.Would_Wait(); }, [&out] { Flush(out); });
  reader.Leave_Inputs(stop);
  return writer.Finish();
}

}  // namespace

Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options) {
  Output out{std::move(output), {}, 0};
  try {
    // Everything that lives for the whole run is made before the first
    // case, and running out of memory here is reported with no case to
    // name.
    Reserve_Output(out);
    return options.chosen ? Run_Cases<Indexed_Student>(std::move(inputs), out, errors, options)
                          : Run_Cases<Student>(std::move(inputs), out, errors, options);
  } catch (const std::bad_alloc&) {
    Flush(out);
    errors(kNoMemoryLine);
    return Exit_Status::System_Failure;
  }
}

Exit_Status Run_Program(Read_Function input, Write_Function output, const Write_Function& errors,
                        std::size_t read_block) {
  std::vector<Source> inputs = {{"", [input = std::move(input)]() -> Opened_File {
                                   return {input, 0, nullptr};
                                 }}};
  Run_Options options;
  options.read_block = read_block;
  return Run_Program(std::move(inputs), std::move(output), errors, options);
}

}  // namespace select_students
