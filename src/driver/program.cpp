// The program's own texts (--help, --version) and Main, which sets up the
// process and runs what the command line asks for.
#include <array>
#include <new>
#include <string>

#include "driver/driver.hpp"
#include "report/report.hpp"

namespace select_students {

std::string Usage_Text() {
  return R"(Usage: select-students [OPTION]... [FILE]...
For each case read from the FILEs, or from standard input, write the largest
number of students whose costs fit the case's budget and who, in time order,
each lie more than the case's gap after the previous one.

Input: cases of 'N GAP BUDGET' then N pairs 'HHMM COST'; N <= 0 ends the run.

The FILEs are read in order as one stream of cases, as if concatenated, except
that the end of a file also ends a number. With no FILE, or when FILE is -,
read standard input.

      --chosen   after each answer line, write the line 'Chosen N: P1 P2 ...'
                 with the input positions, from 1, of one best selection
      --first-case=N  number the cases from N, from 1 to 9223372036854775807
                 (default 1), so that the outputs of parts of a stream join
  -j, --jobs=N   answer with N threads, from 1 to 1024 (default: the CPUs that
                 this process may run on, less those that other work keeps
                 busy as the run starts); 1 starts no extra thread
      --help     display this help and exit
      --version  output version information and exit
      --         end the options: every later argument is a FILE

Exit status:
 0  the run ended at a student count of 0 or less, or at the end of the input
 1  the input is refused (one line on standard error says where and why)
 2  opening, reading or writing failed, memory ran out, or an internal error
 3  the command line is wrong, even with --help or --version

Full documentation: man select-students
)";
}

std::string Version_Text() {
  // After the version, what this build gives on this machine: the
  // tokenizer that runs, of those built that the processor can run, and
  // the most jobs by default, which other work makes fewer.
  std::string text = "select-students " SELECT_STUDENTS_VERSION "\ntokenizer: ";
  text += Vector_Target_Name();
  text += " (usable here:";
  for (const Vector_Target target : Usable_Vector_Targets()) {
    text += ' ';
    text += Vector_Target_Name(target);
  }
  text += ")\njobs: up to " + std::to_string(Usable_Cpus()) + " by default here\n";
  return text;
}

Exit_Status Main(int argc, char** argv, const Write_Function& output,
                 const Write_Function& errors) {
  const auto answer = [&](const std::string& text) {
    if (const int error = output(text); error != 0) {
      std::array<char, Error_Room_For(0)> room;
      errors(Write_Error_Text(room, error));
      return Exit_Status::System_Failure;
    }
    return Exit_Status::Success;
  };
  try {
    Command_Line line = Parse_Command_Line(argc, argv);
    switch (line.action) {
      case Command_Line::Action::Help:
        return answer(Usage_Text());
      case Command_Line::Action::Version:
        return answer(Version_Text());
      case Command_Line::Action::Usage_Error:
        errors(Error_Line("", 0, line.error) +
               "Try 'select-students --help' for more information.\n");
        return Exit_Status::Usage_Error;
      case Command_Line::Action::Run:
        break;
    }
    // Small regular files are answered faster than threads start.
    line.options.known_size = Known_Size_Of(line.files);
    line.options.process_exits_after = true;
    // Settings that hold for the whole process are made here, and only
    // here, before any thread starts.
    const Run_Plan plan = Plan_For(line.options);
    if (plan.spare_address_space) {
      Spare_Address_Space_For_Threads();
    } else if (plan.threads > 1) {
      Grow_Heaps_For_Threads();
    }
    return Run_Program(Sources_Of(line.files), output, errors, line.options, plan);
  } catch (const std::bad_alloc&) {
    // A long command line in a small memory, before the run could keep room
    // for its error line.
    errors(kNoMemoryLine);
    return Exit_Status::System_Failure;
  }
}

}  // namespace select_students
