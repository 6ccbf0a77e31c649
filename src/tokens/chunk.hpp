// A chunk: a stretch of one source's bytes that ends between tokens, and
// what tokenizing it finds, with the ways back from a token to its line
// and to its place in its source.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "io/io.hpp"
#include "memory/memory.hpp"
#include "tokens/at_offsets.hpp"
#include "tokens/block_tokenizer.hpp"

namespace select_students {

namespace detail {

// The opening bytes kept of a token that is not an integer: its message
// shows the first 40, and whether there are more.
constexpr std::size_t kKeptBadTokenBytes = 49;

}  // namespace detail

// The opening bytes of a token that is not an integer, held in place so
// that keeping them, and the error that shows them, needs no memory.
struct Kept_Token {
  std::array<char, detail::kKeptBadTokenBytes> bytes{};
  std::size_t size = 0;

  void Assign(std::string_view token) {
    size = std::min(token.size(), bytes.size());
    std::copy_n(token.data(), size, bytes.data());
  }
  std::string_view View() const { return {bytes.data(), size}; }
};

// Integers as the tokenizer leaves them; growing one leaves its new tokens
// as they are, since they are written before anything reads them.
using Token_Vector = std::vector<std::int32_t, Aligned_Allocator<std::int32_t>>;

// Where a stretch of a chunk's bytes starts, from which the line of any
// token after it is counted: the byte's offset, and the tokens and newlines
// before it.
struct Line_Mark {
  std::uint32_t offset;
  std::uint32_t tokens;
  std::uint32_t newlines;
};

// A stretch of one source's bytes that ends on a token boundary, so that
// it can be tokenized apart from the stretches around it, and its tokens.
struct Chunk {
  std::size_t source = 0;      // index into the sources
  bool source_starts = false;  // the first chunk of its source: its lines count from 1
  Byte_Vector bytes;           // capacity kept from use to use
  Placement placed;            // where a chunk of a source read at offsets lies

  // After the bytes: the errno value of a failed open or read of the
  // source, or the end of the last source.
  int error = 0;
  bool input_ends = false;
  bool no_memory = false;  // memory ran out while the chunk was read or tokenized

  // Filled by Tokenize_Chunk. Stops at the first token that is not an
  // integer, which is all that can ever be used: reading stops there.
  Token_Vector tokens;
  std::vector<Line_Mark> line_marks;  // in order, the first at the chunk's start
  bool has_bad_token = false;
  bool bad_token_out_of_range = false;  // a sign and digits beyond 32 bits
  std::uint32_t bad_token_line = 0;     // newlines before it
  Kept_Token bad_token;
  std::int64_t newlines = 0;  // in all of bytes
  bool ends_with_newline = false;
};

// Turns a chunk's bytes into its tokens and first bad token, reading the
// bytes first where the reader left them to be read at their offsets (a
// failed read sets the chunk's error, after the bytes before it). Touches
// nothing but the chunk and its source, so chunks can be tokenized side by
// side. Never throws: running out of memory sets the chunk's no_memory.
// The target is a parameter so that tests can run each one.
void Tokenize_Chunk(Chunk& chunk, Vector_Target target = Best_Vector_Target());

// The newlines in a tokenized chunk's bytes before its token at index,
// which must be one of its tokens. Counted from the nearest line mark, a
// few KiB at most; for errors and the places of cases, never for each
// token.
std::int64_t Newlines_Before(const Chunk& chunk, std::size_t index);

// Of a tokenized chunk read at offsets, the offset in its source just after
// its token at index; nothing for a chunk of a stream.
std::optional<std::uint64_t> Offset_After(const Chunk& chunk, std::size_t index);

// Drops what a tokenized chunk read at offsets holds from where its source
// was found to end on, and tokenizes again what is left: a read of another
// chunk, made after this one was read, may have found that end. Call in
// input order, once every earlier chunk has been tokenized, before the
// chunk's tokens are used. Never throws.
void Cut_At_Source_End(Chunk& chunk);

}  // namespace select_students
