// Reading in chunks that end between tokens, for tokenizing on many threads
// at once: the bytes after a chunk's last whitespace wait for the next one.
#include "tokens/chunk_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "tokens/long_tokens.hpp"

namespace select_students {

using detail::After_Last_Space;
using detail::Ends_Reading;
using detail::kLongestKeptToken;
using detail::Shorten_Token;

Chunk_Reader::Chunk_Reader(std::vector<Source> sources, std::size_t chunk_size)
    : sources_(std::move(sources)), chunk_size_(std::max<std::size_t>(chunk_size, 1)) {}

bool Chunk_Reader::Would_Wait() const { return read_ && ready_ && !ready_(); }

bool Chunk_Reader::Open_Next(Chunk& into) {
  into.source = opened_;
  into.source_starts = true;
  Opened_File file = sources_[opened_++].open();
  const std::uint64_t found_at = file.start;
  Skip_Byte_Order_Mark(file);
  if (file.error != 0) {
    into.error = file.error;
    return false;
  }
  if (file.read_at) {
    read_at_ = std::make_shared<const Read_At_Function>(std::move(file.read_at));
    source_end_ = std::make_shared<Source_End>();
    next_ = file.start;
    end_ = std::max(file.end, file.start);
    if (file.leave_at) {
      left_.Add(into.source, found_at, std::move(file.leave_at), source_end_);
    }
    return true;
  }
  read_ = std::move(file.read);
  ready_ = std::move(file.ready);
  return true;
}

bool Chunk_Reader::Next(Chunk& into) {
  into.source = opened_ == 0 ? 0 : opened_ - 1;
  into.source_starts = false;
  into.error = 0;
  into.input_ends = false;
  into.no_memory = false;
  into.bytes.clear();
  into.placed.read_at.reset();
  into.placed.source_end.reset();
  into.placed.dropped.clear();
  try {
    if (!read_ && !read_at_) {
      if (opened_ == sources_.size()) {
        into.input_ends = true;
        return false;
      }
      if (!Open_Next(into)) return false;
    }
    if (read_at_) {
      Place(into);
    } else {
      Fill(into);
    }
  } catch (const std::bad_alloc&) {
    // The bytes read so far are lost, so nothing after them can be read.
    into.bytes.clear();
    into.no_memory = true;
    return false;
  }
  return into.error == 0;
}

Read_Result Chunk_Reader::Read_While_Ready(std::span<char> room) {
  if (held_) {
    const Read_Result held = *held_;
    held_.reset();
    return held;
  }
  Read_Result got = read_(room);
  // A pipe hands over at most what it holds, 64 KiB on Linux: the chunk
  // goes on filling while more is there, and only its first read may wait.
  while (got.error == 0 && got.count > 0 && got.count < room.size() && ready_ && ready_()) {
    const Read_Result more = read_(room.subspan(got.count));
    if (more.error != 0 || more.count == 0) {
      held_ = more;  // for the next read, after these bytes
      break;
    }
    got.count += more.count;
  }
  return got;
}

// Only says where the chunk lies: Tokenize_Chunk reads it, on any thread.
void Chunk_Reader::Place(Chunk& into) {
  const std::uint64_t size = chunk_size_.load(std::memory_order_relaxed);
  into.placed.read_at = read_at_;
  into.placed.source_end = source_end_;
  into.placed.read_begin = next_;
  into.placed.read_end = next_ + std::min(size, end_ - next_);
  into.placed.reads_to_end = into.placed.read_end == end_;
  next_ = into.placed.read_end;
  if (into.placed.reads_to_end) read_at_.reset();
}

void Chunk_Reader::Fill(Chunk& into) {
  const std::size_t chunk_size = chunk_size_.load(std::memory_order_relaxed);
  // Room for a chunk and a token carried into it, made once, so that the
  // buffer is not grown, and copied, as carried tokens vary.
  into.bytes.reserve(chunk_size + kLongestKeptToken + 1);
  into.bytes.assign(carry_.begin(), carry_.end());
  carry_.clear();
  for (;;) {
    // Every byte kept so far belongs to one unfinished token.
    const std::size_t kept = into.bytes.size();
    into.bytes.resize(kept + chunk_size);
    const Read_Result got = Read_While_Ready(std::span(into.bytes).subspan(kept));
    into.bytes.resize(kept + got.count);
    if (got.error != 0) {
      // The failure ends the run; a token it cut short is never seen.
      into.error = got.error;
      into.bytes.resize(After_Last_Space(into.bytes));
      return;
    }
    if (got.count == 0) {  // the end of a source ends its last token
      read_ = nullptr;
      ready_ = nullptr;
      return;
    }
    const std::size_t token = After_Last_Space(into.bytes);
    if (Ends_Reading(into.bytes, token)) {
      // Nothing after a bad token is used, of this input or another.
      read_ = nullptr;
      ready_ = nullptr;
      held_.reset();
      opened_ = sources_.size();
      return;
    }
    if (token == 0) {
      if (into.bytes.size() > kLongestKeptToken) Shorten_Token(into.bytes, 0);
      continue;
    }
    const auto cut = into.bytes.begin() + static_cast<std::ptrdiff_t>(token);
    carry_.assign(cut, into.bytes.end());
    into.bytes.erase(cut, into.bytes.end());
    return;
  }
}

}  // namespace select_students
