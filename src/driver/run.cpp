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
         Parallel_For parallel, const Run_Options& options)
      : out_(out),
        errors_(errors),
        names_(std::move(names)),
        parallel_(parallel),
        stop_(options.stop),
        report_(options.report) {
    std::size_t longest = 0;
    for (const std::string& name : names_) longest = std::max(longest, name.size());
    room_.resize(Error_Room_For(longest));
  }

  bool Done() const { return status_.has_value() || out_.error != 0; }

  // Whether the caller asked the run to stop; it then ends, with what was
  // written before kept.
  bool Stopped() {
    if (status_ || stop_ == nullptr || !stop_->load(std::memory_order_relaxed)) return false;
    status_ = Exit_Status::Interrupted;
    return true;
  }

  // Writes out what is queued, then the error, and ends the run.
  void Report(const Input_Error& error) {
    if (!Flush(out_)) return;  // that failure is the one reported
    const std::string_view source =
        error.source < names_.size() ? std::string_view(names_[error.source]) : "";
    errors_(Error_Text(room_, error, source));
    if (report_ != nullptr) report_->error = error;
    status_ = Is_Refused(error.fault) ? Exit_Status::Refused_Input : Exit_Status::System_Failure;
  }

  template <class Record>
  bool Write(Work<Record>& work);

  Exit_Status Finish() {
    const bool interrupted = status_ == Exit_Status::Interrupted;
    if ((!status_ || interrupted) && !Flush(out_)) status_ = Exit_Status::System_Failure;
    if (out_.error != 0) {
      errors_(Write_Error_Text(room_, out_.error));
      if (report_ != nullptr) report_->write_error = out_.error;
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
  const std::atomic<bool>* stop_;
  Run_Report* report_;
  std::optional<Exit_Status> status_;
};

template <class Record>
bool Writer::Write(Work<Record>& work) {
  if (Done() || Stopped()) return false;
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
    if (Done() || Stopped()) return false;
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
                      const Run_Options& options, const Run_Plan& plan) {
  std::vector<std::string> names;
  names.reserve(inputs.size());
  for (const Source& source : inputs) names.push_back(source.name);
  Worker_Pool pool(plan.threads, plan.first_worker);
  // The pool goes last, once the pipeline has ended and nothing runs on it.
  if (options.process_exits_after) pool.Leave_For_Exit();
  // A long case is answered while the write step holds the other steps up,
  // so its passes may use every worker.
  Writer writer(out, errors, std::move(names), Parallel_For(pool), options);
  std::vector<Work<Record>> works(plan.chunks_in_flight);
  Chunk_Reader reader(std::move(inputs), plan.small_chunk);
  Framer<Record> framer(options.known_size, options.first_case);
  std::optional<Read_Stop> stop;  // after the final count, where one ended the run

  using Stage = Ordered_Pipeline::Stage;
  using Order = Ordered_Pipeline::Order;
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
         if (plan.large_chunk != plan.small_chunk && !chunk.bytes.empty()) {
           const std::size_t small_pairs =
               chunk.tokens.size() / 2 * plan.small_chunk / chunk.bytes.size();
           const bool small_parts =
               !framer.In_Long_Case() ||
               (plan.small_parts_that_join_cheaply && framer.Long_Case_Joins_Cheaply(small_pairs));
           reader.Set_Chunk_Size(small_parts ? plan.small_chunk : plan.large_chunk);
         }
         const bool stopped =
             options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
         return !works[slot].batch.ends_run && !stopped;
       },
       // Framing goes on with the next chunk where chunks are small: a
       // long case's large parts are taken in sooner by the thread that
       // framed them, their values still in its cache (5M students over
       // 6,000 times took 4% longer when another thread took them in).
       [&](std::size_t slot) { return works[slot].chunk.bytes.size() < 2 * plan.small_chunk; }},
      {Order::Any_Order,
       [&](std::size_t slot) {
         detail::Answer_Batch(works[slot].batch, works[slot].chunk, works[slot].answered);
         return true;
       }},
      {Order::In_Order, [&](std::size_t slot) { return writer.Write(works[slot]); }},
  };
  Ordered_Pipeline pipeline(std::move(stages), plan.chunks_in_flight);
  pipeline.Run(
      pool, plan.chunks_before_workers, [&reader] { return reader.Would_Wait(); },
      [&out] { Flush(out); });
  reader.Leave_Inputs(stop);
  return writer.Finish();
}

}  // namespace

Run_Plan Plan_For(const Run_Options& options) { return Plan_For(options, Address_Space_Limit()); }

Run_Plan Plan_For(const Run_Options& options, std::optional<std::uint64_t> address_space_limit) {
  // Where the count adapts, the count given is the CPUs to adapt from.
  Run_Facts facts = options.adapt_jobs ? Default_Job_Facts(options.jobs) : Run_Facts{};
  if (!options.adapt_jobs) facts.jobs = options.jobs;
  facts.known_size = options.known_size;
  facts.address_space_limit = address_space_limit;
  facts.read_block = options.read_block;
  return Plan_Run(facts);
}

Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options) {
  return Run_Program(std::move(inputs), std::move(output), errors, options, Plan_For(options));
}

Exit_Status Run_Program(std::vector<Source> inputs, Write_Function output,
                        const Write_Function& errors, const Run_Options& options,
                        const Run_Plan& plan) {
  Output out{std::move(output), {}, 0};
  try {
    // Everything that lives for the whole run is made before the first
    // case, and running out of memory here is reported with no case to
    // name.
    Reserve_Output(out);
    return options.chosen
               ? Run_Cases<Indexed_Student>(std::move(inputs), out, errors, options, plan)
               : Run_Cases<Student>(std::move(inputs), out, errors, options, plan);
  } catch (const std::bad_alloc&) {
    Flush(out);
    errors(kNoMemoryLine);
    if (options.report != nullptr) options.report->error = Case_Error(Input_Fault::No_Memory, {});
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
