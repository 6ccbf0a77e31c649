#include <getopt.h>

#include <charconv>
#include <string>
#include <string_view>

#include "driver/driver.hpp"

namespace select_students {

namespace {

// The leading colon makes a missing argument tell itself apart from an
// unknown option.
constexpr char kShortOptions[] = ":j:";
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"jobs", required_argument, nullptr, 'j'},
    {"chosen", no_argument, nullptr, 'c'},
    {nullptr, 0, nullptr, 0},
};

// What is wrong with the option that getopt_long refused, in the words GNU
// tools use. A long option's short code shows only through optopt.
std::string Refusal(char** argv, int got) {
  const std::string written = argv[optind - 1];
  const bool long_option = written.rfind("--", 0) == 0;
  const std::size_t equals = written.find('=');
  const std::string name = written.substr(0, equals);
  // An argument given with '=' cannot be missing, yet the BSD getopt_long of
  // mingw-w64 answers ':' for one that is not allowed, where glibc's answers
  // '?'; the command line itself says which it is.
  if (long_option && got == ':' && equals != std::string::npos) {
    return "option '" + name + "' doesn't allow an argument";
  }
  if (got == ':') {
    return long_option
               ? "option '" + name + "' requires an argument"
               : std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
  }
  if (!long_option) return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  return optopt != 0 ? "option '" + name + "' doesn't allow an argument"
                     : "unrecognized option '" + written + "'";
}

// More threads than this would only cost memory.
constexpr unsigned kMostJobs = 1024;

}  // namespace

Command_Line Parse_Command_Line(int argc, char** argv) {
  Command_Line line;
  line.options.jobs = 0;  // every CPU this process may use, unless told
  // getopt_long keeps its place in globals; start afresh, quietly, so that
  // the messages are ours.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case 'h':
        line.action = Command_Line::Action::Help;
        return line;
      case 'V':
        line.action = Command_Line::Action::Version;
        return line;
      case 'c':
        line.options.chosen = true;
        break;
      case 'j': {
        const std::string_view text = optarg;
        unsigned jobs = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
        if (error != std::errc() || end != text.data() + text.size() || jobs == 0 ||
            jobs > kMostJobs) {
          line.action = Command_Line::Action::Usage_Error;
          line.error = "invalid number of jobs '" + std::string(text) + "': give 1 to " +
                       std::to_string(kMostJobs);
          return line;
        }
        line.options.jobs = jobs;
        break;
      }
      default:
        line.action = Command_Line::Action::Usage_Error;
        line.error = Refusal(argv, got);
        return line;
    }
  }
  for (int i = optind; i < argc; ++i) line.files.emplace_back(argv[i]);
  if (line.options.jobs == 0) line.options.jobs = Usable_Cpus();
  return line;
}

}  // namespace select_students
