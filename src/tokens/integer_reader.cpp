#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "tokens/tokens.hpp"

namespace select_students {

namespace {

// Room before the block for the unfinished token of the previous one; a
// longer token, which can only be an integer if it is mostly leading
// zeros, is read the careful way instead.
constexpr std::size_t kCarryRoom = kByteAlignment;

// The integers read ahead at a time: enough that the tokenizer's start-up
// costs nothing, few enough that they stay in the first-level cache.
constexpr std::size_t kTokensAhead = 4096;

char* Block_Start(Integer_Reader& reader) { return reader.buffer.data() + kCarryRoom; }

// Reads the next block after the last keep bytes of the buffer, which move
// to just before it. Returns false when no more bytes can be had; the reader
// says why.
bool Refill(Integer_Reader& reader, std::size_t keep) {
  if (reader.ended || reader.stopped || reader.error != 0) return false;
  if (reader.before_wait && !reader.before_wait()) {
    reader.stopped = true;
    return false;
  }
  char* const block = Block_Start(reader);
  std::memmove(block - keep, reader.buffer.data() + reader.filled - keep, keep);
  reader.position = kCarryRoom - keep;
  const Read_Result got = reader.source(std::span<char>(block, reader.buffer.size() - kCarryRoom));
  const std::size_t count = got.error != 0 ? 0 : got.count;
  reader.filled = kCarryRoom + count;
  if (got.error != 0) reader.error = got.error;
  if (got.error == 0 && got.count == 0) reader.ended = true;
  if (count > 0) reader.after_newline = block[count - 1] == '\n';
  return count > 0;
}

Token Failure(const Integer_Reader& reader) {
  const Token_Kind kind = reader.error != 0 ? Token_Kind::Read_Failed
                          : reader.stopped  ? Token_Kind::Stopped
                                            : Token_Kind::End;
  const bool at_end = kind == Token_Kind::End;
  return {kind, 0, reader.line - static_cast<std::int64_t>(at_end && reader.after_newline)};
}

void Keep_Token_Bytes(std::string& kept, std::string_view bytes) {
  const std::size_t room =
      detail::kKeptBadTokenBytes - std::min(kept.size(), detail::kKeptBadTokenBytes);
  kept.append(bytes.substr(0, room));
}

// Moves past the whitespace in the buffer, counting lines; returns the
// position reached, which is the buffer's end when it ran out.
const char* Skip_Space_In_Buffer(Integer_Reader& reader) {
  const char* p = reader.buffer.data() + reader.position;
  const char* const end = reader.buffer.data() + reader.filled;
  std::int64_t line = reader.line;
  while (p < end && detail::Is_Space(*p)) {
    line += *p == '\n';
    ++p;
  }
  reader.line = line;
  reader.position = static_cast<std::size_t>(p - reader.buffer.data());
  return p;
}

// One token, a byte at a time and across as many reads as it spans, keeping
// its opening bytes for a message: for the tokens that are not integers,
// for very long ones, and for the end of the input.
Token Read_Carefully(Integer_Reader& reader) {
  while (Skip_Space_In_Buffer(reader) == reader.buffer.data() + reader.filled) {
    if (!Refill(reader, 0)) return Failure(reader);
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
    while (p < end && !detail::Is_Space(*p)) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit < 10) {
        magnitude = detail::Add_Digit(magnitude, digit);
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
    if (!Refill(reader, 0)) {
      if (reader.error != 0 || reader.stopped) return Failure(reader);
      break;  // the end of the input ends the token
    }
  }

  if (malformed || !has_digits || !detail::To_Integer(negative, magnitude, token.value)) {
    Keep_Token_Bytes(reader.bad_token, segment);
    token.kind = Token_Kind::Not_Integer;
  }
  return token;
}

// Forgets the integers read ahead and sets where reading goes on from.
void Start_At_Position(Integer_Reader& reader, Block_Stop stop) {
  reader.stopped_at = {0, 0, 0, stop};
  reader.ahead_line = reader.line;
  reader.next = 0;
  reader.ahead_count = 0;
}

void Read_Ahead(Integer_Reader& reader) {
  const std::string_view bytes(reader.buffer.data() + reader.position,
                               reader.filled - reader.position);
  reader.stopped_at = Tokenize_Block(bytes, reader.ended, reader.ahead, reader.target);
  reader.ahead_line = reader.line;
  reader.next = 0;
  reader.ahead_count = reader.stopped_at.tokens;
}

}  // namespace

Integer_Reader Make_Integer_Reader(Read_Function source, std::function<bool()> before_wait,
                                   std::size_t block_size) {
  Integer_Reader reader;
  reader.source = std::move(source);
  reader.before_wait = std::move(before_wait);
  reader.buffer.resize(kCarryRoom + std::max<std::size_t>(block_size, 1));
  reader.target = Best_Vector_Target();
  reader.ahead.resize(kTokensAhead);
  Restart_Integer_Reader(reader);
  return reader;
}

void Restart_Integer_Reader(Integer_Reader& reader) {
  reader.position = kCarryRoom;
  reader.filled = kCarryRoom;
  reader.line = 1;
  reader.after_newline = false;
  reader.ended = false;
  Start_At_Position(reader, Block_Stop::Full);
}

Token Next_Integer_Anywhere(Integer_Reader& reader) {
  for (;;) {
    // Every integer read ahead has been handed out: go on from where the
    // tokenizer stopped.
    const Block_Stop stop = reader.stopped_at.stop;
    reader.position += reader.stopped_at.end;
    reader.line = reader.ahead_line + reader.stopped_at.newlines;
    Start_At_Position(reader, stop);
    const std::size_t rest = reader.filled - reader.position;
    switch (stop) {
      case Block_Stop::Full:
        if (rest > 0 || reader.ended) {
          Read_Ahead(reader);
          if (reader.ahead_count > 0) return Next_Integer(reader);
          continue;
        }
        [[fallthrough]];
      case Block_Stop::Finished:
        if (reader.ended) break;
        if (!Refill(reader, 0)) return Failure(reader);
        Start_At_Position(reader, Block_Stop::Full);
        continue;
      case Block_Stop::Unfinished:
        if (rest > kCarryRoom) break;
        Refill(reader, rest);
        if (reader.error != 0 || reader.stopped) return Failure(reader);
        Start_At_Position(reader, Block_Stop::Full);
        continue;
      case Block_Stop::Not_Integer:
        break;
    }
    const Token token = Read_Carefully(reader);
    Start_At_Position(reader, Block_Stop::Full);
    return token;
  }
}

}  // namespace select_students
