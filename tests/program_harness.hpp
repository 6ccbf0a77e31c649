// Runs the whole program in-process over inputs held in memory, under a
// setup of the job count, the read block, the reading (as a stream or at
// offsets), --chosen and the first case's number, and checks an input's
// outcome under every setup of a table. Header only, so that a fuzz
// target can use it as the tests do.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/driver.hpp"

namespace select_students::harness {

enum class Reading {
  Stream,      // as a pipe is read, in order on one thread
  At_Offsets,  // as a regular file is, at offsets, on any thread
};

// One input of a run.
struct Input {
  Input() = default;
  Input(std::string bytes, std::string name = "")
      : bytes(std::move(bytes)), name(std::move(name)) {}

  std::string bytes;
  std::string name;  // "" for standard input
  // Opening it fails with ENOENT.
  bool missing = false;
  // The read after its bytes fails with EIO; at offsets, any read that
  // would reach past them.
  bool read_fails = false;
  // Read as a stream, offsets where it waits for more: no read goes past
  // one, and the input says that a read would wait when it stands at one,
  // unless it tells nothing of waits, as the single read function of
  // Run_Program does not.
  std::vector<std::size_t> waits;
  bool tells_waits = true;
};

struct Run_Setup {
  // 0 for the default, as with no -j: the usable CPUs less those that
  // other work takes as the run starts.
  unsigned jobs = 1;
  std::size_t read_block = kReadBlock;
  Reading reading = Reading::Stream;
  bool chosen = false;
  std::int64_t first_case = 1;
  // Output takes this many bytes, then fails with output_error.
  std::size_t output_room = std::string::npos;
  int output_error = ENOSPC;
};

inline std::string Name_Of(const Run_Setup& setup) {
  std::string name = "jobs " + (setup.jobs == 0 ? "default" : std::to_string(setup.jobs)) +
                     ", block " + std::to_string(setup.read_block);
  if (setup.reading == Reading::At_Offsets) name += ", at offsets";
  if (setup.chosen) name += ", chosen";
  if (setup.first_case != 1) name += ", first case " + std::to_string(setup.first_case);
  if (setup.output_room != std::string::npos) {
    name += ", output fails after " + std::to_string(setup.output_room);
  }
  return name;
}

struct Outcome {
  std::string out;
  std::string err;
  Exit_Status status = Exit_Status::Success;
  // What output held when a read reached each of a stream's waits, in turn.
  std::vector<std::string> written_at_waits;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Called around the program alone, not around the harness's own setting
// up: a test that counts or fails allocations arms its injector here.
struct Hooks {
  std::function<void()> before_run;
  std::function<void()> after_run;
  std::function<void()> on_read;  // at each read of an input, on its thread
};

// Made around every write to the run's sinks, for instance to exempt them
// from an allocation injector; this one does nothing.
struct No_Guard {};

namespace detail {

inline Opened_File Open(const Input& input, Reading reading, const std::function<void()>& on_read,
                        std::vector<std::string>& written_at_waits, const std::string& out) {
  if (input.missing) return {nullptr, ENOENT, nullptr};
  const std::string_view bytes = input.bytes;
  const bool fails = input.read_fails;
  const bool at_offsets = reading == Reading::At_Offsets;
  // A file never waits.
  static const std::vector<std::size_t> kNoWaits;
  const std::vector<std::size_t>* waits = at_offsets ? &kNoWaits : &input.waits;
  auto at = std::make_shared<std::size_t>(0);
  const auto waiting = [waits, at] {
    return std::find(waits->begin(), waits->end(), *at) != waits->end();
  };
  Read_Function read = [bytes, fails, on_read, waits, at, waiting, &written_at_waits,
                        &out](std::span<char> buffer) -> Read_Result {
    if (on_read) on_read();
    if (waiting()) written_at_waits.push_back(out);
    std::size_t until = bytes.size();
    for (const std::size_t wait : *waits) {
      if (wait > *at) until = std::min(until, wait);
    }
    const std::size_t count = std::min(buffer.size(), until - *at);
    std::copy_n(bytes.data() + *at, count, buffer.data());
    *at += count;
    return {count, fails && count == 0 ? EIO : 0};
  };
  Opened_File file{std::move(read), 0, nullptr};
  if (!waits->empty() && input.tells_waits) file.ready = [waiting] { return !waiting(); };
  if (at_offsets) {
    file.read_at = [read_at = Read_At_Memory(bytes), fails, on_read](std::span<char> buffer,
                                                                     std::uint64_t offset) {
      if (on_read) on_read();
      Read_Result got = read_at(buffer, offset);
      if (fails && got.count < buffer.size()) got.error = EIO;
      return got;
    };
    file.end = bytes.size();
  }
  return file;
}

}  // namespace detail

// Runs the program once over the inputs, which must outlive the call,
// under the setup.
template <class Write_Guard = No_Guard>
Outcome Run_Once(const std::vector<Input>& inputs, const Run_Setup& setup,
                 const Hooks& hooks = {}) {
  Outcome outcome;
  const std::function<void()> on_read = hooks.on_read;
  std::vector<Source> sources;
  sources.reserve(inputs.size());
  for (const Input& input : inputs) {
    sources.push_back({input.name, [&input, &setup, on_read, &outcome] {
                         return detail::Open(input, setup.reading, on_read,
                                             outcome.written_at_waits, outcome.out);
                       }});
  }
  const Write_Function output = [&outcome, &setup](std::string_view bytes) {
    [[maybe_unused]] const Write_Guard guard;
    const std::size_t room = setup.output_room - std::min(setup.output_room, outcome.out.size());
    outcome.out.append(bytes.substr(0, room));
    return bytes.size() > room ? setup.output_error : 0;
  };
  const Write_Function errors = [&outcome](std::string_view bytes) {
    [[maybe_unused]] const Write_Guard guard;
    outcome.err.append(bytes);
    return 0;
  };
  Run_Options options;
  if (setup.jobs == 0) {
    // What the command line makes of no -j.
    std::string program = "select-students";
    char* argv[] = {program.data(), nullptr};
    options = Parse_Command_Line(1, argv).options;
  } else {
    options.jobs = setup.jobs;
  }
  options.read_block = setup.read_block;
  options.chosen = setup.chosen;
  options.first_case = setup.first_case;
  if (hooks.before_run) hooks.before_run();
  outcome.status = Run_Program(std::move(sources), output, errors, options);
  if (hooks.after_run) hooks.after_run();
  return outcome;
}

// One unnamed input.
inline Outcome Run_Once(std::string_view bytes, const Run_Setup& setup) {
  return Run_Once({Input(std::string(bytes))}, setup);
}

// The values that a table of setups takes in each dimension.
struct Dimensions {
  std::vector<unsigned> jobs = {1};
  std::vector<std::size_t> read_blocks = {kReadBlock};
  std::vector<Reading> readings = {Reading::Stream};
  std::vector<bool> chosen = {false};
};

inline const std::vector<Reading> kBothReadings = {Reading::Stream, Reading::At_Offsets};

// Every combination of the values, from the given setup.
inline std::vector<Run_Setup> Product(const Dimensions& dimensions, const Run_Setup& from = {}) {
  std::vector<Run_Setup> table;
  for (const bool chosen : dimensions.chosen) {
    for (const std::size_t block : dimensions.read_blocks) {
      for (const Reading reading : dimensions.readings) {
        for (const unsigned jobs : dimensions.jobs) {
          Run_Setup setup = from;
          setup.jobs = jobs;
          setup.read_block = block;
          setup.reading = reading;
          setup.chosen = chosen;
          table.push_back(setup);
        }
      }
    }
  }
  return table;
}

// Many cases of every size, warnings among them, drawn from the seed.
inline std::string Random_Cases(std::uint32_t seed, int cases, std::int32_t most_students) {
  std::mt19937 random(seed);
  const auto draw = [&random](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  std::string text;
  for (int c = 0; c < cases; ++c) {
    const std::int32_t n = draw(1, most_students);
    text += std::to_string(n) + " " + std::to_string(draw(-1, 30)) + " " +
            std::to_string(draw(0, 300)) + "\n";
    for (std::int32_t i = 0; i < n; ++i) {
      text += std::to_string(draw(0, 23) * 100 + draw(0, 99)) + " " + std::to_string(draw(0, 60)) +
              (i % 7 == 6 ? "\n" : " ");
    }
    text += "\n";
  }
  return text;
}

// Where two texts part, with a little of each, instead of all of both.
inline std::string Difference(const std::string& got, const std::string& wanted) {
  const auto [at, ignored] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
  if (at == got.end() && got.size() == wanted.size()) return "";
  const auto from = static_cast<std::size_t>(at - got.begin());
  const std::size_t start = from < 40 ? 0 : from - 40;
  return "differ at byte " + std::to_string(from) + ": got '" + got.substr(start, 80) +
         "', wanted '" + wanted.substr(start, 80) + "'";
}

// What is wrong with an outcome, or "" when nothing is.
using Check = std::function<std::string(const Run_Setup& setup, const Outcome& got)>;

// Out, err and the status exactly.
inline std::string Mismatch(const Outcome& got, const Outcome& wanted) {
  std::string fault;
  if (const std::string out = Difference(got.out, wanted.out); !out.empty()) {
    fault += " output " + out + ";";
  }
  if (got.err != wanted.err) fault += " error '" + got.err + "', wanted '" + wanted.err + "';";
  if (got.status != wanted.status) {
    fault += " status " + std::to_string(static_cast<int>(got.status)) + ", wanted " +
             std::to_string(static_cast<int>(wanted.status)) + ";";
  }
  if (got.written_at_waits != wanted.written_at_waits) fault += " other output at the waits;";
  return fault;
}

// Runs the inputs under every setup of the table, and names each run that
// check finds fault with, one a line; "" when none.
inline std::string Faults(const std::vector<Input>& inputs, const std::vector<Run_Setup>& table,
                          const Check& check) {
  std::string faults;
  for (const Run_Setup& setup : table) {
    if (const std::string fault = check(setup, Run_Once(inputs, setup)); !fault.empty()) {
      faults += Name_Of(setup) + ":" + (fault.front() == ' ' ? "" : " ") + fault + "\n";
    }
  }
  return faults;
}

// Each run against the outcome wanted of its setup.
inline std::string Faults_Against(const std::vector<Input>& inputs,
                                  const std::vector<Run_Setup>& table,
                                  const std::function<Outcome(const Run_Setup&)>& wanted) {
  return Faults(inputs, table, [&wanted](const Run_Setup& setup, const Outcome& got) {
    return Mismatch(got, wanted(setup));
  });
}

// Each run against one outcome wanted of all.
inline std::string Faults_Against(const std::vector<Input>& inputs,
                                  const std::vector<Run_Setup>& table, const Outcome& wanted) {
  return Faults(inputs, table,
                [&wanted](const Run_Setup&, const Outcome& got) { return Mismatch(got, wanted); });
}

// The setup's own run on one thread reading the inputs as a stream: what
// every other setup must write, byte for byte.
inline Run_Setup On_One_Thread(Run_Setup setup) {
  setup.jobs = 1;
  setup.reading = Reading::Stream;
  return setup;
}

// Each run against one thread's run of its setup, made once for each.
inline std::string Faults_Against_One_Thread(const std::vector<Input>& inputs,
                                             const std::vector<Run_Setup>& table) {
  std::vector<std::pair<Run_Setup, Outcome>> made;
  return Faults_Against(inputs, table, [&](const Run_Setup& setup) {
    const Run_Setup one = On_One_Thread(setup);
    const auto same = [&one](const auto& run) {
      return run.first.read_block == one.read_block && run.first.chosen == one.chosen &&
             run.first.first_case == one.first_case && run.first.output_room == one.output_room &&
             run.first.output_error == one.output_error;
    };
    auto found = std::find_if(made.begin(), made.end(), same);
    if (found == made.end()) found = made.insert(made.end(), {one, Run_Once(inputs, one)});
    return found->second;
  });
}

}  // namespace select_students::harness
