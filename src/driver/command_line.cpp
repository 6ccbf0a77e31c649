#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "report/report.hpp"

namespace select_students {

namespace {

// The leading colon makes a missing argument tell itself apart from an
// unknown option.
constexpr char kShortOptions[] = ":j:";

// Codes above any byte, so that the optopt of a refused option says whether
// it was a long one (its code), a short one (its byte) or unknown and long
// (0); which element of argv it came from is no guide inside a cluster of
// short options such as -xy.
enum Long_Code : int { kHelp = 0x100, kVersion, kJobs, kChosen, kFirstCase };
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"jobs", required_argument, nullptr, kJobs},
    {"chosen", no_argument, nullptr, kChosen},
    {"first-case", required_argument, nullptr, kFirstCase},
    {nullptr, 0, nullptr, 0},
};

// What is wrong with the option that getopt_long refused, in the words GNU
// tools use.
std::string Refusal(char** argv, int got) {
  if (optopt == 0) return "unrecognized option '" + std::string(argv[optind - 1]) + "'";
  for (const option& known : kLongOptions) {
    if (known.name == nullptr || known.val != optopt) continue;
    // A long option that takes an argument can only lack it, and one that
    // takes none can only be given one. got cannot tell the two apart: the
    // BSD getopt_long of mingw-w64 answers ':' for both, where glibc's
    // answers '?' for the second.
    const std::string name = std::string("--") + known.name;
    return known.has_arg == required_argument ? "option '" + name + "' requires an argument"
                                              : "option '" + name + "' doesn't allow an argument";
  }
  const char letter = static_cast<char>(optopt);
  return got == ':' ? std::string("option requires an argument -- '") + letter + "'"
                    : std::string("invalid option -- '") + letter + "'";
}

// The whole text as a number from 1 to most, or nothing.
template <class Number>
std::optional<Number> Whole_Number(std::string_view text, Number most) {
  Number number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > most) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

Command_Line Parse_Command_Line(int argc, char** argv) {
  Command_Line line;
  // Unless told, the count adapts from every CPU this process may use.
  line.options.jobs = 0;
  line.options.adapt_jobs = true;
  // getopt_long keeps its place in globals; start afresh, quietly, so that
  // the messages are ours.
  optind = 0;
  opterr = 0;
  // A usage error anywhere wins over --help and --version, so that a
  // mistyped command line never passes for a good one; of the two, the first
  // given wins.
  const auto answer_only = [&line](Command_Line::Action action) {
    if (line.action == Command_Line::Action::Run) line.action = action;
  };
  for (;;) {
    const int got = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case kHelp:
        answer_only(Command_Line::Action::Help);
        break;
      case kVersion:
        answer_only(Command_Line::Action::Version);
        break;
      case kChosen:
        line.options.chosen = true;
        break;
      case 'j':
      case kJobs: {
        const std::optional<unsigned> jobs = Whole_Number(optarg, kMostJobs);
        if (!jobs) {
          line.action = Command_Line::Action::Usage_Error;
          line.error = Number_Refusal("number of jobs", optarg, kMostJobs);
          return line;
        }
        line.options.jobs = *jobs;
        line.options.adapt_jobs = false;
        break;
      }
      case kFirstCase: {
        const std::optional<std::int64_t> first = Whole_Number(optarg, kLastCase);
        if (!first) {
          line.action = Command_Line::Action::Usage_Error;
          line.error = Number_Refusal("first case number", optarg, kLastCase);
          return line;
        }
        line.options.first_case = *first;
        break;
      }
      default:
        line.action = Command_Line::Action::Usage_Error;
        line.error = Refusal(argv, got);
        return line;
    }
  }
  for (int i = optind; i < argc; ++i) line.files.emplace_back(argv[i]);
  return line;
}

}  // namespace select_students
