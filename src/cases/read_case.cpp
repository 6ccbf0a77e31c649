#include "cases/cases.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace select_students {

namespace {

constexpr std::size_t kShownTokenBytes = 40;

// The bytes of a token between single quotes, cut short after a few dozen
// bytes and with every byte that is not printable ASCII, and the quote and
// backslash themselves, written as \xHH, so that an error line stays one
// short, harmless line whatever the input holds.
std::string Quote_Token(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  for (const char c : bytes.substr(0, kShownTokenBytes)) {
    const auto byte = static_cast<unsigned char>(c);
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

}  // namespace

Input_Error Token_Error(const Token_Stream& stream, const Token& token, std::int64_t case_number) {
  return Token_Error(token, Source_Name(stream), stream.reader.bad_token, stream.reader.error,
                     case_number);
}

Input_Error Token_Error(const Token& token, const std::string& source, std::string_view bad_token,
                        int error, std::int64_t case_number) {
  switch (token.kind) {
    case Token_Kind::Not_Integer:
      return {Input_Fault::Refused, source, token.line,
              Quote_Token(bad_token) + " is not an integer"};
    case Token_Kind::End:
      return {Input_Fault::Refused, source, token.line,
              "the input ends inside case " + std::to_string(case_number)};
    case Token_Kind::Read_Failed: {
      // A named input's failure says which input; standard input's says
      // what failed.
      const std::string what = source.empty() ? "read error" : source;
      return {Input_Fault::Unreadable, "", 0, what + ": " + std::strerror(error)};
    }
    case Token_Kind::Stopped:
    case Token_Kind::Integer:
      break;
  }
  // The reader stops only when output failed; the driver reports that.
  return {Input_Fault::Stopped, "", 0, ""};
}

Input_Error Negative_Error(std::string_view what, const std::string& source, const Token& token) {
  return {Input_Fault::Refused, source, token.line,
          std::string(what) + " " + std::to_string(token.value) + " is negative"};
}

Input_Error No_Memory_Error(const std::string& source, std::int64_t line,
                            std::int64_t case_number) {
  return {Input_Fault::No_Memory, source, line,
          "not enough memory for case " + std::to_string(case_number)};
}

template <class Record>
std::optional<Input_Error> Read_Case(
    Token_Stream& stream, std::int32_t count, std::int64_t case_number, Basic_Case<Record>& into,
    const std::function<void(std::int32_t hhmm)>& on_illegal_time) {
  // Each token is a fresh local: one variable for them all would live in
  // memory, and reading its fields back stalls on every token.
  const auto failed = [&](Token token) { return Token_Error(stream, token, case_number); };
  const Token gap = Next_Integer(stream);
  if (gap.kind != Token_Kind::Integer) return failed(gap);
  const Token budget = Next_Integer(stream);
  if (budget.kind != Token_Kind::Integer) return failed(budget);
  if (budget.value < 0) return Negative_Error("budget", Source_Name(stream), budget);
  into.gap = gap.value;
  into.budget = budget.value;

  into.students.clear();
  detail::Intake intake = detail::Start_Intake(count, into.budget, into.gap);
  for (std::int32_t i = 0; i < count; ++i) {
    const Token time = Next_Integer(stream);
    if (time.kind != Token_Kind::Integer) [[unlikely]]
      return failed(time);
    if (Is_Illegal_Time(time.value)) on_illegal_time(time.value);
    const Token cost = Next_Integer(stream);
    if (cost.kind != Token_Kind::Integer) [[unlikely]]
      return failed(cost);
    if (cost.value < 0) [[unlikely]]
      return Negative_Error("cost", Source_Name(stream), cost);
    detail::Take_In_As_Read(intake, into.students, time.value, cost.value,
                            static_cast<std::uint32_t>(i));
  }
  return std::nullopt;
}

template std::optional<Input_Error> Read_Case(Token_Stream&, std::int32_t, std::int64_t, Case&,
                                              const std::function<void(std::int32_t)>&);
template std::optional<Input_Error> Read_Case(Token_Stream&, std::int32_t, std::int64_t,
                                              Indexed_Case&,
                                              const std::function<void(std::int32_t)>&);

}  // namespace select_students
