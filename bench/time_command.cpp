// Runs commands with standard input from a file and standard output
// discarded, round after round so that a drift in the machine's speed hits
// them all alike, and prints for each command, on its own line, the median
// wall time in seconds, the largest peak resident memory in KiB and the
// median processor time (user and system) in seconds:
//   select-students-time-command RUNS INPUT COMMAND... [-- COMMAND...]...
// Timing here rather than in a shell keeps the shell's own start-up out of
// the figures, which matters for inputs that take milliseconds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
  std::vector<char*> argv;
  std::vector<double> times;
  std::vector<double> processor_times;
  long peak = 0;
};

bool Run_Once(Command& command, const char* input) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execv(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command.argv[0]);
    return false;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  command.times.push_back(took.count());
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  command.processor_times.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  if (usage.ru_maxrss > command.peak) command.peak = usage.ru_maxrss;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc < 4 ? 0 : std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "usage: %s RUNS INPUT COMMAND... [-- COMMAND...]...\n", argv[0]);
    return 2;
  }
  std::vector<Command> commands(1);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      commands.emplace_back();
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& command : commands) command.argv.push_back(nullptr);
  for (int run = 0; run < runs; ++run) {
    for (Command& command : commands) {
      if (!Run_Once(command, argv[2])) return 1;
    }
  }
  // The median, not the best: on a shared machine the best run is luck, and
  // the median moves only when most runs do.
  const auto median = [](std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  };
  for (Command& command : commands) {
    std::printf("%.5f %ld %.5f\n", median(command.times), command.peak,
                median(command.processor_times));
  }
  return 0;
}
