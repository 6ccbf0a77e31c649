#include "report/report.hpp"

#include <charconv>
#include <iterator>

namespace select_students {

namespace {

// Lines are assembled here and queued whole: one append per line instead of
// one per field matters when cases are tiny and many.
struct Line {
  char bytes[64];
  std::size_t size = 0;
};

void Add(Line& line, std::string_view text) {
  text.copy(line.bytes + line.size, text.size());
  line.size += text.size();
}

void Add(Line& line, std::int64_t number) {
  char* const end = std::to_chars(line.bytes + line.size, std::end(line.bytes), number).ptr;
  line.size = static_cast<std::size_t>(end - line.bytes);
}

// Positions have a writer of their own: sharing the one above made g++ stop
// inlining it into the answer line, which showed on inputs of many tiny
// cases.
void Add_Position(Line& line, std::uint32_t position) {
  char* const end = std::to_chars(line.bytes + line.size, std::end(line.bytes), position).ptr;
  line.size = static_cast<std::size_t>(end - line.bytes);
}

void Put_Line(Output& out, const Line& line) {
  Put_Bytes(out, std::string_view(line.bytes, line.size));
}

}  // namespace

void Put_Answer_Line(Output& out, std::int64_t case_number, std::int64_t answer) {
  Line line;
  Add(line, "Case ");
  Add(line, case_number);
  Add(line, ": ");
  Add(line, answer);
  Add(line, "\n");
  Put_Line(out, line);
}

void Put_Chosen_Line(Output& out, std::int64_t case_number,
                     std::span<const Indexed_Student> chosen) {
  // Room for a space, a position (at most ten digits) and the newline.
  constexpr std::size_t kWidest = 12;
  Line line;
  Add(line, "Chosen ");
  Add(line, case_number);
  Add(line, ":");
  for (const Indexed_Student& student : chosen) {
    // A line can hold millions of positions; it goes out in pieces.
    if (line.size + kWidest > sizeof line.bytes) {
      Put_Line(out, line);
      line.size = 0;
    }
    Add(line, " ");
    Add_Position(line, student.index + 1);
  }
  Add(line, "\n");
  Put_Line(out, line);
}

void Put_Warning_Line(Output& out, std::int32_t hhmm) {
  Line line;
  Add(line, "Illegal time");
  Add(line, hhmm);
  Add(line, "\n");
  Put_Line(out, line);
}

std::string Error_Line(std::string_view source, std::int64_t line, std::string_view message) {
  std::string text = "select-students: ";
  if (line > 0) {
    text += source.empty() ? "line " : std::string(source) + ":";
    text += std::to_string(line) + ": ";
  }
  text += message;
  text += '\n';
  return text;
}

}  // namespace select_students
