// Tokenizing a chunk, reading it first where it was placed, and finding a
// token's line and its place in its source again.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "tokens/chunk.hpp"
#include "tokens/read_at_offsets.hpp"

namespace select_students {

namespace {

// The bytes from one line mark to the next: finding a token's line tokenizes
// again from the mark before it, so at most about this far, and each mark
// costs the tokenizer one more start.
constexpr std::size_t kMarkBytes = 4096;

}  // namespace

void Tokenize_Chunk(Chunk& chunk, Vector_Target target) {
  if (chunk.placed.read_at) {
    // The last chunk to let go of its source closes it.
    const std::shared_ptr<const Read_At_Function> read_at = std::move(chunk.placed.read_at);
    try {
      detail::Read_Placed(chunk, *read_at);
    } catch (const std::bad_alloc&) {
      chunk.bytes.clear();
      chunk.no_memory = true;
    }
  }
  // The block tokenizer counts in 32 bits.
  assert(chunk.bytes.size() < (std::size_t{1} << 32));
  chunk.tokens.clear();
  chunk.line_marks.clear();
  chunk.has_bad_token = false;
  chunk.bad_token_out_of_range = false;
  chunk.bad_token = {};
  chunk.ends_with_newline = !chunk.bytes.empty() && chunk.bytes.back() == '\n';
  const std::string_view bytes(chunk.bytes.data(), chunk.bytes.size());
  try {
    // Room for every token at once, as a token takes two bytes at least,
    // its whitespace included: the block tokenizer writes them in place.
    chunk.tokens.reserve((chunk.bytes.capacity() + 1) / 2);
    chunk.tokens.resize((bytes.size() + 1) / 2);
    // Every stretch but the last is kMarkBytes long at least.
    chunk.line_marks.reserve(chunk.bytes.capacity() / kMarkBytes + 1);
  } catch (const std::bad_alloc&) {
    chunk.tokens.clear();
    chunk.no_memory = true;
    return;
  }
  std::size_t offset = 0;
  std::size_t tokens = 0;
  std::uint32_t newlines = 0;
  for (;;) {
    chunk.line_marks.push_back(
        {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(tokens), newlines});
    // A stretch ends at whitespace, or where the chunk does, which ends a
    // token too: its last token is whole.
    const std::size_t stretch_end =
        bytes.size() - offset <= kMarkBytes
            ? bytes.size()
            : static_cast<std::size_t>(
                  std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(offset + kMarkBytes),
                               bytes.end(), detail::Is_Space) -
                  bytes.begin());
    const Block_Result result = Tokenize_Block(bytes.substr(offset, stretch_end - offset), true,
                                               std::span(chunk.tokens).subspan(tokens), target);
    assert(result.stop != Block_Stop::Full && result.stop != Block_Stop::Unfinished);
    tokens += result.tokens;
    newlines += result.newlines;
    if (result.stop == Block_Stop::Not_Integer || result.stop == Block_Stop::Out_Of_Range) {
      const std::string_view rest = bytes.substr(offset + result.end);
      chunk.has_bad_token = true;
      chunk.bad_token_out_of_range = result.stop == Block_Stop::Out_Of_Range;
      chunk.bad_token_line = newlines;
      const auto token_end = std::find_if(rest.begin(), rest.end(), detail::Is_Space);
      chunk.bad_token.Assign(rest.substr(0, static_cast<std::size_t>(token_end - rest.begin())));
      // Past a bad token nothing is used, but its lines still count.
      chunk.newlines = newlines + std::count(rest.begin(), rest.end(), '\n');
      break;
    }
    offset = stretch_end;
    if (offset == bytes.size()) {
      chunk.newlines = newlines;
      break;
    }
  }
  chunk.tokens.resize(tokens);
}

namespace {

// Where the chunk's token at index starts in its bytes, and the newlines
// before it. Tokenizing again from the nearest line mark, with room for
// the tokens before it, stops at the token's first byte.
struct Token_Place {
  std::size_t offset;
  std::int64_t newlines;
};

Token_Place Find_Token(const Chunk& chunk, std::size_t index) {
  assert(index < chunk.tokens.size());
  // The last mark with at most index tokens before it.
  const auto after = std::upper_bound(
      chunk.line_marks.begin(), chunk.line_marks.end(), index,
      [](std::size_t tokens, const Line_Mark& mark) { return tokens < mark.tokens; });
  assert(after != chunk.line_marks.begin());
  const Line_Mark& mark = *(after - 1);
  const std::string_view bytes(chunk.bytes.data(), chunk.bytes.size());
  std::size_t offset = mark.offset;
  std::size_t tokens = mark.tokens;
  std::int64_t newlines = mark.newlines;
  std::array<std::int32_t, 256> scratch;
  for (;;) {
    const std::size_t room = std::min(index - tokens, scratch.size());
    const Block_Result result = Tokenize_Block(
        bytes.substr(offset), true, std::span(scratch).first(room), Best_Vector_Target());
    assert(result.stop == Block_Stop::Full && result.tokens == room);
    newlines += result.newlines;
    tokens += room;
    offset += result.end;
    if (tokens == index) return {offset, newlines};
  }
}

}  // namespace

std::int64_t Newlines_Before(const Chunk& chunk, std::size_t index) {
  return Find_Token(chunk, index).newlines;
}

std::optional<std::uint64_t> Offset_After(const Chunk& chunk, std::size_t index) {
  if (!chunk.placed.source_end) return std::nullopt;
  const auto start =
      chunk.bytes.begin() + static_cast<std::ptrdiff_t>(Find_Token(chunk, index).offset);
  const auto end = std::find_if(start, chunk.bytes.end(), detail::Is_Space);
  return detail::Source_Offset(chunk, static_cast<std::size_t>(end - chunk.bytes.begin()));
}

}  // namespace select_students
