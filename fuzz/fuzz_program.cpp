// Arbitrary bytes through the whole program in-process. Besides what the
// sanitizers catch, it checks that every output line is an answer line or a
// warning line, that case numbers count up from 1, and that errors come as
// exactly one line with the status that goes with it; and that three
// threads write byte for byte what one writes. Each input also runs naming
// the chosen students: every answer line must then be followed by its
// Chosen line, with as many positions as the answer, nothing else may
// change, and three threads must again write what one writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/program_harness.hpp"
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

// Checks the Chosen line after every answer line and returns the output
// without them.
std::string Without_Chosen_Lines(std::string_view out) {
  std::string plain;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    Check(end != std::string_view::npos);
    const std::string_view line = out.substr(0, end + 1);
    out.remove_prefix(end + 1);
    plain += line;
    if (line.substr(0, 5) != "Case ") continue;
    const std::size_t colon = line.find(':');
    Check(colon != std::string_view::npos);
    const std::string_view number = line.substr(5, colon - 5);
    const std::string_view answer = line.substr(colon + 2, line.size() - colon - 3);
    const std::size_t chosen_end = out.find('\n');
    Check(chosen_end != std::string_view::npos);
    std::string_view chosen = out.substr(0, chosen_end);
    out.remove_prefix(chosen_end + 1);
    const std::string prefix = "Chosen " + std::string(number) + ":";
    Check(chosen.substr(0, prefix.size()) == prefix);
    chosen.remove_prefix(prefix.size());
    std::size_t positions = 0;
    while (!chosen.empty()) {
      Check(chosen[0] == ' ');
      chosen.remove_prefix(1);
      const std::size_t space = std::min(chosen.find(' '), chosen.size());
      Check(Is_Number(chosen.substr(0, space), false) && chosen.substr(0, space) != "0");
      chosen.remove_prefix(space);
      ++positions;
    }
    Check(std::to_string(positions) == answer);
  }
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks a read block size, so that tokens also split
  // across reads; the rest is the input.
  if (size == 0) return 0;
  harness::Run_Setup one;
  one.read_block = data[0] == 0 ? kReadBlock : data[0];
  const std::vector<harness::Input> input = {
      harness::Input(std::string(reinterpret_cast<const char*>(data) + 1, size - 1))};
  const harness::Outcome plain = harness::Run_Once(input, one);
  Check_Output(plain.out);
  // Read as a file is, at offsets on any thread, against the stream.
  harness::Run_Setup threads = one;
  threads.jobs = 3;
  threads.reading = harness::Reading::At_Offsets;
  Check(harness::Run_Once(input, threads) == plain);
  // Naming the chosen students: on one thread, and at offsets on one and
  // on three.
  one.chosen = true;
  const harness::Outcome chosen = harness::Run_Once(input, one);
  Check(chosen.status == plain.status && chosen.err == plain.err &&
        Without_Chosen_Lines(chosen.out) == plain.out);
  threads.chosen = true;
  for (const unsigned jobs : {1u, 3u}) {
    threads.jobs = jobs;
    Check(harness::Run_Once(input, threads) == chosen);
  }
  if (plain.status == Exit_Status::Success) {
    Check(plain.err.empty());
  } else {
    Check(plain.status == Exit_Status::Refused_Input ||
          plain.status == Exit_Status::System_Failure);
    Check(plain.err.rfind("select-students: ", 0) == 0);
    Check(plain.err.find('\n') == plain.err.size() - 1);
  }
  return 0;
}
