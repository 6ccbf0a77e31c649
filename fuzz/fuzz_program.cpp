// Arbitrary bytes through the whole program in-process. Besides what the
// sanitizers catch, it checks that every output line is an answer line or a
// warning line, that case numbers count up from 1, and that errors come as
// exactly one line with the status that goes with it; and that three
// threads write byte for byte what one writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"

using namespace select_students;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Is_Number(std::string_view text, bool may_be_negative) {
  if (may_be_negative && !text.empty() && text[0] == '-') text.remove_prefix(1);
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void Check_Output(std::string_view out) {
  long long expected_case = 1;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    Check(end != std::string_view::npos);
    const std::string_view line = out.substr(0, end);
    out.remove_prefix(end + 1);
    constexpr std::string_view kWarning = "Illegal time";
    if (line.substr(0, kWarning.size()) == kWarning) {
      Check(Is_Number(line.substr(kWarning.size()), true));
      continue;
    }
    const std::string prefix = "Case " + std::to_string(expected_case++) + ": ";
    Check(line.substr(0, prefix.size()) == prefix);
    Check(Is_Number(line.substr(prefix.size()), false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks a read block size, so that tokens also split
  // across reads; the rest is the input.
  if (size == 0) return 0;
  const std::size_t block = data[0] == 0 ? kReadBlock : data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string out;
  std::string err;
  const Exit_Status status =
      Run_Program(Read_From_Memory(input), Write_To_String(out), Write_To_String(err), block);
  Check_Output(out);
  Run_Options threads;
  threads.jobs = 3;
  threads.read_block = block;
  std::string threads_out;
  std::string threads_err;
  const std::string_view bytes = input;
  const std::vector<Source> sources = {{"", [bytes] {
                                          return Opened_File{Read_From_Memory(bytes), 0, nullptr};
                                        }}};
  Check(Run_Program(sources, Write_To_String(threads_out), Write_To_String(threads_err), threads) ==
        status);
  Check(threads_out == out && threads_err == err);
  if (status == Exit_Status::Success) {
    Check(err.empty());
  } else {
    Check(status == Exit_Status::Refused_Input || status == Exit_Status::System_Failure);
    Check(err.rfind("select-students: ", 0) == 0);
    Check(err.find('\n') == err.size() - 1);
  }
  return 0;
}
