// The stream call: the program's whole run over the caller's input and
// output, with its options, and how it ended in the caller's terms.
#include <cerrno>
#include <chrono>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "driver/driver.hpp"
#include "library/library.hpp"
#include "report/report.hpp"

namespace select_students {

Stream_Input Stream_Input::Files(std::vector<std::string> paths) {
  Stream_Input input(Kind::Files);
  input.paths_ = std::move(paths);
  return input;
}

Stream_Input Stream_Input::Descriptor(int fd) {
  Stream_Input input(Kind::Descriptor);
  input.fd_ = fd;
  return input;
}

Stream_Input Stream_Input::Bytes(std::string_view bytes) {
  Stream_Input input(Kind::Bytes);
  input.bytes_ = bytes;
  return input;
}

Stream_Input Stream_Input::Read_By(Reader read) {
  Stream_Input input(Kind::Reader);
  input.read_ = std::move(read);
  return input;
}

Stream_Output Stream_Output::Descriptor(int fd) { return Stream_Output(Write_To_Fd(fd)); }

Stream_Output Stream_Output::Write_By(Writer write) { return Stream_Output(std::move(write)); }

Stream_Output Stream_Output::Append_To(std::string& text) {
  return Stream_Output(Write_To_String(text));
}

namespace detail {

std::vector<Source> Stream_Access::Sources(const Stream_Input& input) {
  switch (input.kind_) {
    case Stream_Input::Kind::Files:
      // No file at all is an empty stream, not standard input.
      if (input.paths_.empty()) return {{"", [] { return Open_Memory_As_File({}); }}};
      return Sources_Of(input.paths_);
    case Stream_Input::Kind::Descriptor:
      return {{"", [fd = input.fd_] { return Open_Fd(fd); }}};
    case Stream_Input::Kind::Bytes:
      return {{"", [bytes = input.bytes_] { return Open_Memory_As_File(bytes); }}};
    case Stream_Input::Kind::Reader:
      break;
  }
  // The run's steps never throw: what the caller's function throws is a
  // failed read, and so is a count that the buffer cannot hold or an
  // errno value that no int can.
  Read_Function read = [read = input.read_](std::span<char> buffer) -> Read_Result {
    try {
      const std::ptrdiff_t got = read(buffer);
      if (got < -std::ptrdiff_t{std::numeric_limits<int>::max()}) return {0, EINVAL};
      if (got < 0) return {0, static_cast<int>(-got)};
      if (static_cast<std::size_t>(got) > buffer.size()) return {0, EINVAL};
      return {static_cast<std::size_t>(got), 0};
    } catch (const std::bad_alloc&) {
      return {0, ENOMEM};
    } catch (...) {
      return {0, EIO};
    }
  };
  return {{"", [read = std::move(read)] { return Opened_File(read, 0, nullptr); }}};
}

std::optional<std::uint64_t> Stream_Access::Known_Size(const Stream_Input& input) {
  switch (input.kind_) {
    case Stream_Input::Kind::Files:
      if (input.paths_.empty()) return 0;
      return Known_Size_Of(input.paths_);
    case Stream_Input::Kind::Descriptor:
      return Regular_File_Size(input.fd_);
    case Stream_Input::Kind::Bytes:
      return input.bytes_.size();
    case Stream_Input::Kind::Reader:
      break;
  }
  return std::nullopt;
}

std::string Stream_Access::Name_Of(const Stream_Input& input, std::size_t source) {
  if (input.kind_ != Stream_Input::Kind::Files || source >= input.paths_.size()) return {};
  return input.paths_[source] == "-" ? std::string() : input.paths_[source];
}

Write_Function Stream_Access::Writer_Of(const Stream_Output& output) {
  // As for reading: what the function throws, a string that cannot grow
  // included, is a failed write.
  return [&write = output.write_](std::string_view bytes) -> int {
    try {
      return write(bytes);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    } catch (...) {
      return EIO;
    }
  };
}

Stream_Result No_Memory_Result() noexcept {
  Stream_Result result;
  result.exit_status = static_cast<int>(Exit_Status::System_Failure);
  result.failure = Stream_Result::Failure::No_Memory;
  try {
    result.error_line = kNoMemoryLine;
  } catch (const std::bad_alloc&) {
  }
  return result;
}

std::optional<Stream_Result> Refused_First_Case(std::int64_t first_case) {
  if (first_case >= 1) return std::nullopt;
  Stream_Result result;
  result.exit_status = static_cast<int>(Exit_Status::Usage_Error);
  result.failure = Stream_Result::Failure::Bad_Option;
  result.error_line =
      Error_Line("", 0, Number_Refusal("first case number", std::to_string(first_case), kLastCase));
  return result;
}

void Report_Failure(const Stream_Input& input, const Run_Report& report, Stream_Result& result) {
  using Failure = Stream_Result::Failure;
  if (result.exit_status == static_cast<int>(Exit_Status::Interrupted)) {
    result.failure = Failure::Interrupted;
  } else if (report.write_error != 0) {
    result.failure = Failure::Unwritable;
    result.error_number = report.write_error;
  } else if (report.error) {
    const Input_Error& error = *report.error;
    if (Is_Refused(error.fault)) {
      result.failure = Failure::Refused_Input;
    } else if (error.fault == Input_Fault::Unreadable) {
      result.failure = Failure::Unreadable;
      result.error_number = static_cast<int>(error.value);
      result.path = Stream_Access::Name_Of(input, error.source);
    } else if (error.fault == Input_Fault::No_Memory) {
      result.failure = Failure::No_Memory;
    } else {
      result.failure = Failure::Internal;
    }
  }
}

}  // namespace detail

namespace {

// How often the calling thread asks whether to stop: well under what a
// person notices, and rare enough to cost nothing.
constexpr std::chrono::milliseconds kAskToStopEvery{20};

// The program's run as the library's caller asks for it. Unlike the
// program, it leaves the process's thread and heap settings as they are,
// and weighs a limit on the address space against what the caller has
// mapped already.
Stream_Result Run(const Stream_Input& input, const Stream_Output& output,
                  const Stream_Options& options, const std::atomic<bool>* stop) {
  using detail::Stream_Access;
  Stream_Result result;
  Run_Report report;
  Run_Options run;
  run.jobs = options.jobs;
  run.adapt_jobs = options.jobs == 0;
  run.known_size = Stream_Access::Known_Size(input);
  run.chosen = options.chosen;
  run.first_case = options.first_case;
  run.stop = stop;
  run.report = &report;
  Run_Plan plan = Plan_For(run, detail::Address_Space_Left());
  plan.spare_address_space = false;
  const Write_Function errors = Write_To_String(result.error_line);
  result.exit_status = static_cast<int>(Run_Program(
      Stream_Access::Sources(input), Stream_Access::Writer_Of(output), errors, run, plan));
  detail::Report_Failure(input, report, result);
  return result;
}

}  // namespace

Stream_Result Run_Stream(const Stream_Input& input, const Stream_Output& output,
                         const Stream_Options& options) {
  try {
    if (auto refused = detail::Refused_First_Case(options.first_case)) return *refused;
    if (!options.interrupted) return Run(input, output, options, nullptr);
    Stream_Result result;
    Run_Watched([&](const std::atomic<bool>& stop) { result = Run(input, output, options, &stop); },
                options.interrupted, kAskToStopEvery);
    return result;
  } catch (const std::bad_alloc&) {
    return detail::No_Memory_Result();
  }
}

}  // namespace select_students
