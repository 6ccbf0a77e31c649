/*
 * Builds the program's text: answer and warning lines are queued on an Output, while error lines
 * and quoted tokens are returned as strings.
 */
#include "6_line/lines.hpp"

#include <charconv>

namespace {

constexpr std::size_t kShownTokenBytes = 40;

void Put_Number(Output& out, std::int64_t number) {
  // A 64-bit number needs at most 20 characters, sign included; to_chars adds no terminator, so
  // the length comes from result.ptr.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  Put_Bytes(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

}  // namespace

void Put_Answer_Line(Output& out, std::int32_t case_number, std::int64_t answer) {
  Put_Bytes(out, "Case ");
  Put_Number(out, case_number);
  Put_Bytes(out, ": ");
  Put_Number(out, answer);
  Put_Bytes(out, "\n");
}

void Put_Warning_Line(Output& out, std::int32_t hhmm) {
  Put_Bytes(out, "Illegal time");
  Put_Number(out, hhmm);
  Put_Bytes(out, "\n");
}

std::string Error_Line(std::int64_t line, std::string_view message) {
  std::string text = "select-students: ";
  if (line > 0) text += "line " + std::to_string(line) + ": ";
  text += message;
  text += '\n';
  return text;
}

std::string Quote_Token(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  for (const char c : bytes.substr(0, kShownTokenBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    // A quote or backslash is escaped too, so that neither passes for the closing quote or the
    // start of an escape; a space becomes \x20.
    if (byte > 0x20 && byte < 0x7f && c != '\'' && c != '\\') {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    }
  }
  if (bytes.size() > kShownTokenBytes) quoted += "...";
  quoted += '\'';
  return quoted;
}
