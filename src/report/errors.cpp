/*
 * Builds error lines in memory and hands them back as text, writing nothing out itself. The
 * functions that fill a caller's room put the program's name and the place first, then the
 * message, then the newline, and return a view into that room, valid only as long as the room is.
 * Error_Line follows the same order but allocates a string of its own.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "report/report.hpp"

namespace select_students {

namespace {

constexpr std::size_t kShownTokenBytes = 40;

// Appends to a fixed room, dropping what does not fit.
class Line_Writer {
 public:
  explicit Line_Writer(std::span<char> room) : room_(room) {}

  Line_Writer& operator<<(std::string_view text) {
    // size_ never exceeds the room, so the subtraction cannot wrap. A piece that is cut fills the
    // room, and later pieces then add nothing: the text is always an unbroken beginning of the
    // full line.
    const std::size_t count = std::min(text.size(), room_.size() - size_);
    std::memcpy(room_.data() + size_, text.data(), count);
    size_ += count;
    return *this;
  }
  Line_Writer& operator<<(char c) { return *this << std::string_view(&c, 1); }
  Line_Writer& operator<<(std::int64_t number) {
    // The longest value, -9223372036854775808, takes exactly 20 characters, so to_chars cannot run
    // out of room.
    char digits[20];
    const char* const end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  std::string_view Text() const { return {room_.data(), size_}; }

 private:
  std::span<char> room_;
  std::size_t size_ = 0;
};

// The bytes of a token between single quotes, cut short after a few dozen
// bytes and with every byte that is not printable ASCII, and the quote and
// backslash themselves, written as \xHH, so that an error line stays one
// short, harmless line whatever the input holds.
void Put_Quoted(Line_Writer& line, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  line << '\'';
  for (const char c : bytes.substr(0, kShownTokenBytes)) {
    // Where char is signed, a byte such as 0xe9 would be negative, and shifting it would index
    // kHex out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    // A space is escaped too, as \x20. With four characters for each of 40 bytes, a token takes at
    // most 165 with its quotes and dots.
    if (byte > 0x20 && byte < 0x7f && c != '\'' && c != '\\') {
      line << c;
    } else {
      line << "\\x" << kHex[byte >> 4] << kHex[byte & 15];
    }
  }
  if (bytes.size() > kShownTokenBytes) line << "...";
  line << '\'';
}

void Put_Message(Line_Writer& line, const Input_Error& error, std::string_view source) {
  switch (error.fault) {
    case Input_Fault::Not_Integer:
      Put_Quoted(line, error.token.View());
      line << " is not an integer";
      return;
    case Input_Fault::Out_Of_Range:
      Put_Quoted(line, error.token.View());
      line << " does not fit in 32 bits";
      return;
    case Input_Fault::Ends_Inside_Case:
      line << "the input ends inside case " << error.case_number;
      return;
    case Input_Fault::Negative_Budget:
      line << "budget " << error.value << " is negative";
      return;
    case Input_Fault::Negative_Cost:
      line << "cost " << error.value << " is negative";
      return;
    case Input_Fault::Unreadable:
      // A named input's failure says which input; standard input's says
      // what failed.
      line << (source.empty() ? std::string_view("read error") : source) << ": "
           << std::strerror(static_cast<int>(error.value));
      return;
    case Input_Fault::No_Memory:
      line << "not enough memory";
      if (error.case_number != kNoCase) line << " for case " << error.case_number;
      return;
    case Input_Fault::Internal:
      line << "internal error: the selection for case " << error.case_number
           << " does not match its answer";
      return;
    case Input_Fault::No_Number:
      line << "case numbers end at " << error.case_number;
      return;
  }
}

void Put_Start(Line_Writer& line, std::string_view source, std::int64_t at) {
  line << "select-students: ";
  // Without a line the source is left out as well, so a message that needs it must name it itself.
  if (at <= 0) return;
  if (source.empty()) {
    line << "line " << at;
  } else {
    line << source << ':' << at;
  }
  line << ": ";
}

// The room always keeps a byte for the line's end.
std::string_view End_Line(std::span<char> room, const Line_Writer& line) {
  const std::size_t size = line.Text().size();
  room[size] = '\n';
  return {room.data(), size + 1};
}

}  // namespace

std::string_view Error_Text(std::span<char> room, const Input_Error& error,
                            std::string_view source) {
  // The room must hold at least one byte, or the size minus one wraps around. The writer gets all
  // but the last: ten bytes give "select-st" and the newline.
  Line_Writer line(room.first(room.size() - 1));
  Put_Start(line, source, error.line);
  Put_Message(line, error, source);
  return End_Line(room, line);
}

std::string_view Write_Error_Text(std::span<char> room, int error) {
  Line_Writer line(room.first(room.size() - 1));
  Put_Start(line, "", 0);
  line << "write error: " << std::strerror(error);
  return End_Line(room, line);
}

std::string Error_Line(std::string_view source, std::int64_t at, std::string_view message) {
  // The 512 spare bytes cover the prefix, the line number, the punctuation and the newline, so
  // nothing is cut here.
  std::string room(Error_Room_For(source.size()) + message.size(), '\0');
  Line_Writer line{std::span<char>(room).first(room.size() - 1)};
  Put_Start(line, source, at);
  line << message;
  room.resize(End_Line(room, line).size());
  return room;
}

// Returns the message alone, without prefix or newline: "threads", "0" and 8 give "invalid threads
// '0': give 1 to 8".
std::string Number_Refusal(std::string_view what, std::string_view text, std::int64_t most) {
  return "invalid " + std::string(what) + " '" + std::string(text) + "': give 1 to " +
         std::to_string(most);
}

}  // namespace select_students
