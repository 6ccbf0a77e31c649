// Reading a chunk at its offsets, on any thread, from whitespace to
// whitespace, and cutting it back where a read of any chunk found that its
// source ends.
#include "tokens/read_at_offsets.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tokens/long_tokens.hpp"

namespace select_students {

namespace detail {

namespace {

// Keeps the place of bytes that Shorten_Token dropped from a chunk read at
// offsets, so that its bytes can still be found in its source. A token is
// shortened again at the same places, where the stretches join.
void Note_Dropped(Chunk& chunk, const std::array<Dropped_Bytes, 2>& stretches) {
  for (const Dropped_Bytes& stretch : stretches) {
    if (stretch.count == 0) continue;
    if (!chunk.placed.dropped.empty() && chunk.placed.dropped.back().at == stretch.at) {
      chunk.placed.dropped.back().count += stretch.count;
    } else {
      assert(chunk.placed.dropped.empty() || chunk.placed.dropped.back().at < stretch.at);
      chunk.placed.dropped.push_back({stretch.at, stretch.count});
    }
  }
}

// Bytes read past a chunk's end at once, for the token that the end cuts,
// and the pieces in which a token that goes on further is read.
constexpr std::size_t kPastEnd = 64;
constexpr std::size_t kLongTokenPiece = std::size_t{64} << 10;

}  // namespace

void Read_Placed(Chunk& chunk, const Read_At_Function& read_at) {
  Source_End& source_end = *chunk.placed.source_end;
  const auto read = [&](std::span<char> into, std::uint64_t at) {
    const Read_Result got = read_at(into, at);
    if (got.error == 0 && got.count < into.size()) source_end.Found(at + got.count);
    return got;
  };
  std::uint64_t begin = chunk.placed.read_begin;
  const std::uint64_t end = chunk.placed.read_end;
  chunk.placed.offset = begin;
  if (!chunk.source_starts) {
    std::array<char, kPastEnd> probe;
    for (;;) {
      // A token that runs past the end leaves the chunk empty.
      if (begin >= end && !chunk.placed.reads_to_end) return;
      const std::size_t want =
          chunk.placed.reads_to_end
              ? probe.size()
              : static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), end - begin));
      const Read_Result got = read(std::span(probe).first(want), begin);
      const auto space = std::find_if(probe.begin(), probe.begin() + got.count, detail::Is_Space);
      begin += static_cast<std::uint64_t>(space - probe.begin());
      if (space != probe.begin() + got.count) break;
      if (got.error != 0) {
        chunk.error = got.error;
        return;
      }
      if (got.count < want) return;  // the source ended early
    }
  }
  chunk.placed.offset = begin;
  Byte_Vector& bytes = chunk.bytes;
  const std::size_t own = static_cast<std::size_t>(end > begin ? end - begin : 0);
  // Room for the whole stretch, not only for what follows the token cut at
  // its start, so that every chunk of one size fits the room that the first
  // made: a room grown by a few bytes is a fresh allocation, and its pages
  // cost more to fault in than the bytes cost to read.
  const std::size_t stretch = static_cast<std::size_t>(end - chunk.placed.read_begin);
  bytes.reserve(stretch + kPastEnd + kLongestKeptToken + 1);
  std::size_t want = own + kPastEnd;
  std::size_t searched = own;  // for the whitespace that ends the chunk
  for (std::uint64_t at = begin;;) {
    const std::size_t kept = bytes.size();
    bytes.resize(kept + want);
    const Read_Result got = read(std::span(bytes).subspan(kept), at);
    bytes.resize(kept + got.count);
    at += got.count;
    if (got.error != 0) {
      // As with a stream: the failure ends the run, and a token it cut
      // short is never seen.
      chunk.error = got.error;
      bytes.resize(After_Last_Space(bytes));
      return;
    }
    bool done = got.count < want;  // the end of a source ends its last token
    if (!chunk.placed.reads_to_end) {
      // A source that shrank since it was opened may end before the
      // chunk's end: then all of it is the chunk's.
      const auto from =
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min(searched, bytes.size()));
      const auto space = std::find_if(from, bytes.end(), detail::Is_Space);
      done = done || space != bytes.end();
      bytes.erase(space, bytes.end());
    }
    const std::size_t token = After_Last_Space(bytes);
    if (Ends_Reading(bytes, token)) return;
    if (bytes.size() - token > kLongestKeptToken) {
      Note_Dropped(chunk, Shorten_Token(bytes, token));
    }
    if (done) return;
    // The last token goes on, or the source has grown since it was opened.
    searched = bytes.size();
    want = kLongTokenPiece;
  }
}

std::uint64_t Source_Offset(const Chunk& chunk, std::size_t index) {
  std::uint64_t offset = chunk.placed.offset + index;
  for (const Dropped_Bytes& dropped : chunk.placed.dropped) {
    if (dropped.at <= index) offset += dropped.count;
  }
  return offset;
}

}  // namespace detail

void Cut_At_Source_End(Chunk& chunk) {
  if (!chunk.placed.source_end || chunk.no_memory) return;
  const std::uint64_t end = chunk.placed.source_end->At();
  if (end >= detail::Source_Offset(chunk, chunk.bytes.size())) return;
  // The bytes before end, where dropped bytes count as if they were there.
  std::size_t keep =
      static_cast<std::size_t>(end > chunk.placed.offset ? end - chunk.placed.offset : 0);
  for (const Dropped_Bytes& dropped : chunk.placed.dropped) {
    if (keep <= dropped.at) break;
    if (keep < dropped.at + dropped.count) {
      keep = dropped.at;
      break;
    }
    keep -= dropped.count;
  }
  chunk.bytes.resize(std::min(keep, chunk.bytes.size()));
  // A failure met after the end is never reached.
  chunk.error = 0;
  Tokenize_Chunk(chunk);
}

}  // namespace select_students
