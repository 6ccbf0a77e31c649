// The C interface of the stream call: a select_students_stream becomes the
// C++ call's input, output and options, and its result the struct's report;
// every exception becomes a status here, since none may unwind into C.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

namespace {

using select_students::Stream_Input;
using select_students::Stream_Options;
using select_students::Stream_Output;
using select_students::Stream_Result;

using Failure = Stream_Result::Failure;
static_assert(static_cast<int>(Failure::None) == SELECT_STUDENTS_FAILURE_NONE);
static_assert(static_cast<int>(Failure::Refused_Input) == SELECT_STUDENTS_FAILURE_REFUSED_INPUT);
static_assert(static_cast<int>(Failure::Unreadable) == SELECT_STUDENTS_FAILURE_UNREADABLE);
static_assert(static_cast<int>(Failure::Unwritable) == SELECT_STUDENTS_FAILURE_UNWRITABLE);
static_assert(static_cast<int>(Failure::No_Memory) == SELECT_STUDENTS_FAILURE_NO_MEMORY);
static_assert(static_cast<int>(Failure::Internal) == SELECT_STUDENTS_FAILURE_INTERNAL);
static_assert(static_cast<int>(Failure::Bad_Option) == SELECT_STUDENTS_FAILURE_BAD_OPTION);
static_assert(static_cast<int>(Failure::Interrupted) == SELECT_STUDENTS_FAILURE_INTERRUPTED);

// The struct's report comes first, so that a struct too small for the rest
// can still be told why it was refused.
constexpr std::size_t kReportEnd =
    offsetof(select_students_stream, error_number) + sizeof(select_students_stream::error_number);
// The size of the first version of the struct, all of which this version
// reads.
constexpr std::size_t kFirstStreamSize = offsetof(select_students_stream, interrupted_context) +
                                         sizeof(select_students_stream::interrupted_context);

constexpr int kUsageError = 3;
constexpr int kFailedStatus = 2;

// Literals, since a string for them may be what cannot be built.
constexpr std::string_view kNoMemoryLine = "select-students: not enough memory\n";
constexpr std::string_view kInternalLine = "select-students: internal error\n";

// "invalid WHAT N: give 1 to MOST", as the program refuses a number.
std::string Kind_Refusal(std::string_view what, int kind, int most) {
  return "invalid " + std::string(what) + " " + std::to_string(kind) + ": give 1 to " +
         std::to_string(most);
}

// What is wrong with the struct's fields, or "": a kind out of range, or a
// null pointer that its kind reads.
std::string Fault_Of(const select_students_stream& stream) {
  if (stream.size < kFirstStreamSize) {
    return "invalid stream size " + std::to_string(stream.size) + ": give at least " +
           std::to_string(kFirstStreamSize);
  }
  switch (stream.input) {
    case SELECT_STUDENTS_INPUT_FILES:
      if (stream.input_paths == nullptr && stream.input_path_count > 0) {
        return "input_paths is null";
      }
      for (std::size_t i = 0; i < stream.input_path_count; ++i) {
        if (stream.input_paths[i] == nullptr) {
          return "input_paths[" + std::to_string(i) + "] is null";
        }
      }
      break;
    case SELECT_STUDENTS_INPUT_FD:
      break;
    case SELECT_STUDENTS_INPUT_BYTES:
      if (stream.input_bytes == nullptr && stream.input_byte_count > 0) {
        return "input_bytes is null";
      }
      break;
    case SELECT_STUDENTS_INPUT_READ:
      if (stream.input_read == nullptr) return "input_read is null";
      break;
    default:
      return Kind_Refusal("input kind", stream.input, SELECT_STUDENTS_INPUT_READ);
  }
  switch (stream.output) {
    case SELECT_STUDENTS_OUTPUT_FD:
      break;
    case SELECT_STUDENTS_OUTPUT_WRITE:
      if (stream.output_write == nullptr) return "output_write is null";
      break;
    default:
      return Kind_Refusal("output kind", stream.output, SELECT_STUDENTS_OUTPUT_WRITE);
  }
  return "";
}

// The input of a struct that Fault_Of finds no fault in.
Stream_Input Input_Of(const select_students_stream& stream) {
  switch (stream.input) {
    case SELECT_STUDENTS_INPUT_FILES:
      return Stream_Input::Files(std::vector<std::string>(
          stream.input_paths, stream.input_paths + stream.input_path_count));
    case SELECT_STUDENTS_INPUT_FD:
      return Stream_Input::Descriptor(stream.input_fd);
    case SELECT_STUDENTS_INPUT_BYTES:
      return Stream_Input::Bytes({stream.input_bytes, stream.input_byte_count});
    default: {
      auto* const read = stream.input_read;
      void* const context = stream.input_context;
      // A count beyond the buffer, or an errno value beyond an int, is
      // the stream call's to refuse, as it refuses it of any reader.
      return Stream_Input::Read_By([read, context](std::span<char> buffer) {
        return read(context, buffer.data(), buffer.size());
      });
    }
  }
}

// The output of a struct that Fault_Of finds no fault in.
Stream_Output Output_Of(const select_students_stream& stream) {
  if (stream.output == SELECT_STUDENTS_OUTPUT_FD)
    return Stream_Output::Descriptor(stream.output_fd);
  auto* const write = stream.output_write;
  void* const context = stream.output_context;
  return Stream_Output::Write_By([write, context](std::string_view bytes) {
    return write(context, bytes.data(), bytes.size());
  });
}

Stream_Options Options_Of(const select_students_stream& stream) {
  Stream_Options options;
  options.jobs = stream.jobs;
  options.chosen = stream.chosen != 0;
  options.first_case = stream.first_case;
  if (stream.interrupted != nullptr) {
    auto* const interrupted = stream.interrupted;
    void* const context = stream.interrupted_context;
    options.interrupted = [interrupted, context] { return interrupted(context) != 0; };
  }
  return options;
}

Stream_Result Run(const select_students_stream& stream) {
  const std::string fault = Fault_Of(stream);
  if (!fault.empty()) {
    Stream_Result refusal;
    refusal.exit_status = kUsageError;
    refusal.failure = Failure::Bad_Option;
    refusal.error_line = "select-students: " + fault + "\n";
    return refusal;
  }
  return select_students::Run_Stream(Input_Of(stream), Output_Of(stream), Options_Of(stream));
}

// The report of a call, written where the struct's size covers it, with
// the error line cut to the caller's buffer.
void Report(select_students_stream& stream, Failure failure, int error_number,
            std::string_view line) noexcept {
  if (stream.size < kReportEnd) return;
  stream.failure = static_cast<int>(failure);
  stream.error_number = error_number;
  stream.error_line_length = line.size();
  if (stream.error_line == nullptr || stream.error_line_size == 0) return;
  const std::size_t kept = std::min(line.size(), stream.error_line_size - 1);
  std::copy_n(line.data(), kept, stream.error_line);
  stream.error_line[kept] = '\0';
}

}  // namespace

int select_students_run(select_students_stream* stream) {
  if (stream == nullptr) return kUsageError;
  // Run_Stream never throws; building its arguments and the refusals can.
  try {
    const Stream_Result result = Run(*stream);
    Report(*stream, result.failure, result.error_number, result.error_line);
    return result.exit_status;
  } catch (const std::bad_alloc&) {
    Report(*stream, Failure::No_Memory, 0, kNoMemoryLine);
  } catch (...) {
    // Nothing else is thrown here, but nothing may ever unwind into C.
    Report(*stream, Failure::Internal, 0, kInternalLine);
  }
  return kFailedStatus;
}
