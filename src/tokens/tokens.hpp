// Turns bytes into signed 32-bit integers. Whitespace is space, tab, newline,
// vertical tab, form feed and carriage return; a token is a maximal run of
// other bytes, and it is an integer when it is an optional sign followed by
// decimal digits whose value fits in 32 bits.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/io.hpp"

namespace select_students {

enum class Token_Kind {
  Integer,      // value holds it
  End,          // the input ended before another token
  Not_Integer,  // Integer_Reader::bad_token holds the token's opening bytes
  Read_Failed,  // Integer_Reader::error holds the errno value
  Stopped,      // before_wait refused to let the reader wait for input
};

struct Token {
  Token_Kind kind;
  std::int32_t value;
  // 1-based line of the token; at the end of the input, the line of the
  // input's last byte.
  std::int64_t line;
};

// The block tokenizer: the integers of a block of bytes at once. It is a
// pure function of the bytes, so that blocks can be read on many threads.

// An integer of a block, and the number of newlines in the block before it.
struct Block_Token {
  std::int32_t value;
  std::uint32_t newlines;
};

// Why the tokenizer stopped. Every token before the stopping point was
// written out, in order.
enum class Block_Stop {
  Finished,     // every token of the block was written
  Unfinished,   // the token at the stopping point reaches the end of a block
                // that is not the last, so it may go on in the next one
  Not_Integer,  // the token at the stopping point is not an integer
  Full,         // the output had no room for the token at the stopping point
};

struct Block_Result {
  std::size_t tokens;      // written to the output
  std::size_t end;         // the stopping point: the block's size, or a token's first byte
  std::uint32_t newlines;  // newlines before end
  Block_Stop stop;

  friend bool operator==(const Block_Result&, const Block_Result&) = default;
};

// The ways the tokenizer can run; which of them a build has depends on the
// machine it is built for, and which it uses on the processor it runs on.
enum class Vector_Target {
  Scalar,  // portable C++
  Sse42,   // x86-64 with SSE4.2 and POPCNT
  Avx2,    // x86-64 with AVX2, BMI1, BMI2 and POPCNT
};

// The block, under 4 GiB, must begin at a token's first byte or at
// whitespace. When last is set, the block ends the input, and so does its
// last token. Room for (size + 1) / 2 tokens always finishes a block.
Block_Result Tokenize_Block(std::string_view bytes, bool last, std::span<Block_Token> out,
                            Vector_Target target);

// The fastest target that this build has and this processor runs.
Vector_Target Best_Vector_Target();

// Every target that this build has and this processor runs, the scalar one
// first.
std::span<const Vector_Target> Usable_Vector_Targets();

// "scalar", "sse4.2" or "avx2".
const char* Vector_Target_Name(Vector_Target target);

// The name of the target that the reader uses here, for --version.
inline const char* Vector_Target_Name() { return Vector_Target_Name(Best_Vector_Target()); }

struct Integer_Reader {
  Read_Function source;
  // Runs before every read of the source, that is whenever the program is
  // about to wait for input; returning false stops the reader.
  std::function<bool()> before_wait;
  // The bytes are read into the block after a few bytes of room for the
  // unfinished token of the previous block, so that the read's destination
  // starts on a cache line and the token still reads as one.
  Byte_Vector buffer;
  std::size_t position = 0;  // in buffer
  std::size_t filled = 0;
  // The line of the last token handed out; between tokens, 1 + the newlines
  // before position.
  std::int64_t line = 1;
  // Whether the last byte read was a newline, so that the end of the input
  // can be placed on the line that holds its last byte.
  bool after_newline = false;
  bool ended = false;
  bool stopped = false;
  int error = 0;
  // The first bytes of the last token that was not an integer, for messages.
  std::string bad_token;

  // The integers after position, from the block tokenizer: ahead[next] is
  // the next one, up to ahead_count. Once they are handed out, the reader
  // moves on to where the tokenizer stopped.
  Vector_Target target = Vector_Target::Scalar;
  std::vector<Block_Token> ahead;
  std::size_t next = 0;
  std::size_t ahead_count = 0;
  std::int64_t ahead_line = 1;  // the line at position
  // Where the tokenizer stopped, counted from position; Full until it has
  // run from position, as then the bytes there are still to be tokenized.
  Block_Result stopped_at{0, 0, 0, Block_Stop::Full};
};

constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

// block_size is a parameter so that tests can split tokens across reads.
Integer_Reader Make_Integer_Reader(Read_Function source, std::function<bool()> before_wait,
                                   std::size_t block_size = kReadBlock);

// Makes the reader start on a new input, from its first line, keeping its
// memory; the caller sets the source.
void Restart_Integer_Reader(Integer_Reader& reader);

// Reads the next token, whatever it holds and wherever it lies.
Token Next_Integer_Anywhere(Integer_Reader& reader);

namespace detail {

constexpr std::array<bool, 256> Make_Space_Table() {
  std::array<bool, 256> table{};
  for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
  return table;
}
inline constexpr std::array<bool, 256> kSpace = Make_Space_Table();

inline bool Is_Space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// Digits accumulate saturating at this: far from overflow, yet every
// magnitude past 2^31, the largest allowed, stays apart from 2^31.
constexpr std::uint64_t kMagnitudeCap = (std::uint64_t{1} << 31) + 1;

inline std::uint64_t Add_Digit(std::uint64_t magnitude, unsigned digit) {
  return std::min(magnitude * 10 + digit, kMagnitudeCap);
}

// Whether the sign and magnitude of a token make a 32-bit integer; if so,
// value holds it.
inline bool To_Integer(bool negative, std::uint64_t magnitude, std::int32_t& value) {
  if (magnitude > (negative ? kMagnitudeCap - 1 : kMagnitudeCap - 2)) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

// The opening bytes kept of a token that is not an integer: its message
// shows the first 40, and whether there are more.
constexpr std::size_t kKeptBadTokenBytes = 49;

}  // namespace detail

// Nearly every token was read ahead by the block tokenizer and is handed
// out here, inline in the caller's loop; everything else is handed on.
inline Token Next_Integer(Integer_Reader& reader) {
  if (reader.next < reader.ahead_count) {
    const Block_Token token = reader.ahead[reader.next++];
    reader.line = reader.ahead_line + token.newlines;
    return {Token_Kind::Integer, token.value, reader.line};
  }
  return Next_Integer_Anywhere(reader);
}

// One input of a run: a name for messages, empty for standard input, and
// the way to open it, which runs once the inputs before it have ended.
struct Source {
  std::string name;
  std::function<Opened_File()> open;
};

// Opens the source for reading as tokens: past a byte-order mark at its
// start.
Opened_File Open_Source(const Source& source);

// Several inputs read as one stream of tokens, as if concatenated, except
// that the end of an input also ends a token, each input's lines count
// from 1, and a byte-order mark at the start of each input is skipped.
struct Token_Stream {
  std::vector<Source> sources;
  std::size_t opened = 0;  // how many sources have been opened
  // Reads sources[opened - 1]; an input that cannot be opened is reported
  // through it as a failed read.
  Integer_Reader reader;
};

Token_Stream Make_Token_Stream(std::vector<Source> sources, std::function<bool()> before_wait,
                               std::size_t block_size = kReadBlock);

// The name of the source of the last token.
inline const std::string& Source_Name(const Token_Stream& stream) {
  static const std::string kNone;
  return stream.opened == 0 ? kNone : stream.sources[stream.opened - 1].name;
}

namespace detail {
// Moves on to the next source that holds a token, once the reader's has
// ended with the given token. By value: a token whose address escapes
// lives in memory, and reading it back after its fields were stored one by
// one stalls every token (it doubled the time of a long case).
Token Next_Source_Token(Token_Stream& stream, Token end);
}  // namespace detail

inline Token Next_Integer(Token_Stream& stream) {
  const Token token = Next_Integer(stream.reader);
  if (token.kind != Token_Kind::End) [[likely]]
    return token;
  return detail::Next_Source_Token(stream, token);
}

// A stretch of one source's bytes that ends on a token boundary, so that
// it can be tokenized apart from the stretches around it, and its tokens.
struct Chunk {
  std::size_t source = 0;      // index into the sources
  bool source_starts = false;  // the first chunk of its source: its lines count from 1
  Byte_Vector bytes;           // capacity kept from use to use
  // After the bytes: the errno value of a failed open or read of the
  // source, or the end of the last source, or a wait for input ahead.
  int error = 0;
  bool input_ends = false;
  bool no_memory = false;  // memory ran out while the chunk was read or tokenized

  // Filled by Tokenize_Chunk. values stops at the first token that is not
  // an integer, which is all that can ever be used: reading stops there.
  std::vector<std::int32_t> values;
  std::vector<std::uint32_t> lines;  // each value's newlines before it in the chunk
  bool has_bad_token = false;
  std::uint32_t bad_token_line = 0;  // newlines before it
  std::string bad_token;             // its opening bytes
  std::int64_t newlines = 0;         // in all of bytes
  bool ends_with_newline = false;
};

// Cuts the sources into chunks, in order. Only this reads the sources.
struct Chunk_Reader {
  std::vector<Source> sources;
  std::size_t opened = 0;
  Read_Function read;  // of sources[opened - 1] while it is open
  std::function<bool()> ready;
  Byte_Vector carry;  // the opening bytes of a token that the last chunk cut short
  std::size_t chunk_size = kReadBlock;
};

Chunk_Reader Make_Chunk_Reader(std::vector<Source> sources, std::size_t chunk_size = kReadBlock);

// Whether the next Next_Chunk could wait for input.
bool Chunk_Would_Wait(const Chunk_Reader& reader);

// Fills into with the next chunk; waits for input when there is none yet.
// Returns false once a chunk has said that the input ends or failed.
bool Next_Chunk(Chunk_Reader& reader, Chunk& into);

// Turns a chunk's bytes into its values, lines and first bad token. Touches
// nothing but the chunk, so chunks can be tokenized side by side.
void Tokenize_Chunk(Chunk& chunk);

}  // namespace select_students
