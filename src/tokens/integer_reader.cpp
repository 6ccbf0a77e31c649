#include "tokens/tokens.hpp"

#include <algorithm>
#include <span>
#include <string_view>

namespace select_students {

namespace {

// bad_token keeps this many bytes; a message needs no more to show the fault.
constexpr std::size_t kKeptTokenBytes = 48;

// Saturating here keeps the magnitude far from overflow while still telling
// every out-of-range token apart from 2^31, the largest magnitude allowed.
constexpr std::uint64_t kMagnitudeCap = (std::uint64_t{1} << 31) + 1;

// Returns false when no more bytes can be had; the reader says why.
bool Refill(Integer_Reader& reader) {
  if (reader.ended || reader.stopped || reader.error != 0) return false;
  if (reader.before_wait && !reader.before_wait()) {
    reader.stopped = true;
    return false;
  }
  const Read_Result got = reader.source(std::span<char>(reader.buffer));
  reader.position = 0;
  reader.filled = got.error != 0 ? 0 : got.count;
  if (got.error != 0) reader.error = got.error;
  if (got.error == 0 && got.count == 0) reader.ended = true;
  if (reader.filled > 0) reader.after_newline = reader.buffer[reader.filled - 1] == '\n';
  return reader.filled > 0;
}

Token Failure(const Integer_Reader& reader) {
  const Token_Kind kind = reader.error != 0 ? Token_Kind::Read_Failed
                          : reader.stopped  ? Token_Kind::Stopped
                                            : Token_Kind::End;
  const bool at_end = kind == Token_Kind::End;
  return {kind, 0, reader.line - static_cast<std::int64_t>(at_end && reader.after_newline)};
}

void Keep_Token_Bytes(std::string& kept, std::string_view bytes) {
  const std::size_t room = kKeptTokenBytes + 1 - std::min(kept.size(), kKeptTokenBytes + 1);
  kept.append(bytes.substr(0, room));
}

}  // namespace

Integer_Reader Make_Integer_Reader(Read_Function source, std::function<bool()> before_wait,
                                   std::size_t block_size) {
  Integer_Reader reader;
  reader.source = std::move(source);
  reader.before_wait = std::move(before_wait);
  reader.buffer.resize(std::max<std::size_t>(block_size, 1));
  return reader;
}

Token Next_Integer_Anywhere(Integer_Reader& reader) {
  while (detail::Skip_Space_In_Buffer(reader) == reader.buffer.data() + reader.filled) {
    if (!Refill(reader)) return Failure(reader);
  }

  Token token{Token_Kind::Integer, 0, reader.line};
  bool negative = false;
  bool has_digits = false;
  bool malformed = false;
  bool at_start = true;
  std::uint64_t magnitude = 0;
  std::string_view segment;
  reader.bad_token.clear();
  for (;;) {
    const char* const begin = reader.buffer.data() + reader.position;
    const char* const end = reader.buffer.data() + reader.filled;
    const char* p = begin;
    if (at_start && (*p == '-' || *p == '+')) {
      negative = *p == '-';
      ++p;
    }
    at_start = false;
    while (p < end && !detail::kSpace[static_cast<unsigned char>(*p)]) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit < 10) {
        magnitude = std::min(magnitude * 10 + digit, kMagnitudeCap);
        has_digits = true;
      } else {
        malformed = true;
      }
      ++p;
    }
    reader.position = static_cast<std::size_t>(p - reader.buffer.data());
    segment = std::string_view(begin, static_cast<std::size_t>(p - begin));
    if (p < end) break;
    // The buffer is about to be overwritten: keep what a message may need.
    Keep_Token_Bytes(reader.bad_token, segment);
    segment = {};
    if (!Refill(reader)) {
      if (reader.error != 0 || reader.stopped) return Failure(reader);
      break;  // the end of the input ends the token
    }
  }

  const std::uint64_t limit = negative ? kMagnitudeCap - 1 : kMagnitudeCap - 2;
  if (malformed || !has_digits || magnitude > limit) {
    Keep_Token_Bytes(reader.bad_token, segment);
    token.kind = Token_Kind::Not_Integer;
    return token;
  }
  token.value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                   : static_cast<std::int64_t>(magnitude));
  return token;
}

}  // namespace select_students
