// Reading in chunks that end between tokens, for tokenizing on many threads
// at once: the bytes after a chunk's last whitespace wait for the next one.
#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <string_view>
#include <utility>

#include "tokens/tokens.hpp"

namespace select_students {

namespace {

// A token of a sign and digits that grows longer than this is cut down as
// it is read (Shorten_Token), so that one endless token cannot take endless
// memory; the opening bytes are kept as they are, for its message.
constexpr std::size_t kLongestKeptToken = 4096;
constexpr std::size_t kKeptOpening = 64;
// Significant digits kept past the opening: eleven make a value of 10^10 or
// more, out of range whatever digits follow, and ten or fewer are kept whole.
constexpr std::size_t kKeptSignificant = 11;

// The bytes from one line mark to the next: finding a token's line tokenizes
// again from the mark before it, so at most about this far, and each mark
// costs the tokenizer one more start.
constexpr std::size_t kMarkBytes = 4096;

// A token that cannot become a sign and digits ends reading once this much
// of it is kept, which is all that its message needs; one that still can
// is read to its end, to tell an integer from a number out of range, and
// cut down as it is read instead, so that one endless token takes endless
// memory never, and endless time only if it is a sign and digits for ever.
// The token runs from start to the end of the bytes and may go on.
bool Ends_Reading(Byte_Vector& bytes, std::size_t start) {
  if (bytes.size() - start < detail::kKeptBadTokenBytes) return false;
  std::array<std::int32_t, 1> room;
  const std::string_view token(bytes.data() + start, bytes.size() - start);
  if (Tokenize_Block(token, false, room, Best_Vector_Target()).stop != Block_Stop::Not_Integer) {
    return false;
  }
  // After the bytes kept, one that makes no number of them: what is kept
  // alone, digits for one, may read as a number.
  bytes.resize(start + detail::kKeptBadTokenBytes + 1);
  bytes.back() = 'x';
  return true;
}

// For a token that Ends_Reading let go on, a sign and digits: drops its
// leading zeros past the opening, and its digits past the opening and past
// its eleventh significant digit. An integer keeps its value, a number out
// of range stays one, and the opening stays as it was. Returns the zeros
// dropped, then the digits, in the order of their places.
std::array<Dropped_Bytes, 2> Shorten_Token(Byte_Vector& bytes, std::size_t start) {
  const auto token = bytes.begin() + static_cast<std::ptrdiff_t>(start);
  const auto digits = token + static_cast<std::ptrdiff_t>(*token == '-' || *token == '+');
  const auto first_nonzero = std::find_if(digits, bytes.end(), [](char c) { return c != '0'; });
  const auto opening_end = token + static_cast<std::ptrdiff_t>(kKeptOpening);
  const auto zeros_end = std::max(first_nonzero, opening_end);
  const Dropped_Bytes zeros{start + kKeptOpening,
                            static_cast<std::size_t>(zeros_end - opening_end)};
  bytes.erase(opening_end, zeros_end);
  // The first significant digit, or the end, now lies at or before the
  // opening's end.
  const std::size_t significant =
      static_cast<std::size_t>(std::min(first_nonzero, opening_end) - token);
  const std::size_t kept = start + std::max(kKeptOpening, significant + kKeptSignificant);
  const Dropped_Bytes rest{kept, bytes.size() > kept ? bytes.size() - kept : 0};
  bytes.resize(std::min(bytes.size(), kept));
  return {zeros, rest};
}

// Keeps the place of bytes that Shorten_Token dropped from a chunk read at
// offsets, so that its bytes can still be found in its source. A token is
// shortened again at the same places, where the stretches join.
void Note_Dropped(Chunk& chunk, const std::array<Dropped_Bytes, 2>& stretches) {
  for (const Dropped_Bytes& stretch : stretches) {
    if (stretch.count == 0) continue;
    if (!chunk.dropped.empty() && chunk.dropped.back().at == stretch.at) {
      chunk.dropped.back().count += stretch.count;
    } else {
      assert(chunk.dropped.empty() || chunk.dropped.back().at < stretch.at);
      chunk.dropped.push_back({stretch.at, stretch.count});
    }
  }
}

// Bytes read past a chunk's end at once, for the token that the end cuts,
// and the pieces in which a token that goes on further is read.
constexpr std::size_t kPastEnd = 64;
constexpr std::size_t kLongTokenPiece = std::size_t{64} << 10;

std::size_t After_Last_Space(const Byte_Vector& bytes) {
  return static_cast<std::size_t>(
      std::find_if(bytes.rbegin(), bytes.rend(), detail::Is_Space).base() - bytes.begin());
}

// Reads a chunk that the reader placed: from the first whitespace at or
// after read_begin, unless the source starts there, to the first at or
// after read_end, so that a chunk and the next agree on where one ends.
// Every read that comes back short tells where the source ends.
void Read_Placed(Chunk& chunk, const Read_At_Function& read_at) {
  Source_End& source_end = *chunk.source_end;
  const auto read = [&](std::span<char> into, std::uint64_t at) {
    const Read_Result got = read_at(into, at);
    if (got.error == 0 && got.count < into.size()) source_end.Found(at + got.count);
    return got;
  };
  std::uint64_t begin = chunk.read_begin;
  const std::uint64_t end = chunk.read_end;
  chunk.offset = begin;
  if (!chunk.source_starts) {
    std::array<char, kPastEnd> probe;
    for (;;) {
      // A token that runs past the end leaves the chunk empty.
      if (begin >= end && !chunk.reads_to_end) return;
      const std::size_t want =
          chunk.reads_to_end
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
  chunk.offset = begin;
  Byte_Vector& bytes = chunk.bytes;
  const std::size_t own = static_cast<std::size_t>(end > begin ? end - begin : 0);
  // Room for the whole stretch, not only for what follows the token cut at
  // its start, so that every chunk of one size fits the room that the first
  // made: a room grown by a few bytes is a fresh allocation, and its pages
  // cost more to fault in than the bytes cost to read. On two CPUs, 2M
  // students with warning lines took 578 page faults against 941 when the
  // room fitted each chunk's own bytes, and 0.0175 s against 0.0184.
  const std::size_t stretch = static_cast<std::size_t>(end - chunk.read_begin);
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
    if (!chunk.reads_to_end) {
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

// The offset in the chunk's source of its byte at index, or of its end at
// its size, for a chunk read at offsets.
std::uint64_t Source_Offset(const Chunk& chunk, std::size_t index) {
  std::uint64_t offset = chunk.offset + index;
  for (const Dropped_Bytes& dropped : chunk.dropped) {
    if (dropped.at <= index) offset += dropped.count;
  }
  return offset;
}

}  // namespace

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
      to_leave_.push_back({into.source, found_at, std::move(file.leave_at), source_end_});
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
  into.read_at.reset();
  into.source_end.reset();
  into.dropped.clear();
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
  into.read_at = read_at_;
  into.source_end = source_end_;
  into.read_begin = next_;
  into.read_end = next_ + std::min(size, end_ - next_);
  into.reads_to_end = into.read_end == end_;
  next_ = into.read_end;
  if (into.reads_to_end) read_at_.reset();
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

void Tokenize_Chunk(Chunk& chunk, Vector_Target target) {
  if (chunk.read_at) {
    // The last chunk to let go of its source closes it.
    const std::shared_ptr<const Read_At_Function> read_at = std::move(chunk.read_at);
    try {
      Read_Placed(chunk, *read_at);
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
  if (!chunk.source_end) return std::nullopt;
  const auto start =
      chunk.bytes.begin() + static_cast<std::ptrdiff_t>(Find_Token(chunk, index).offset);
  const auto end = std::find_if(start, chunk.bytes.end(), detail::Is_Space);
  return Source_Offset(chunk, static_cast<std::size_t>(end - chunk.bytes.begin()));
}

void Cut_At_Source_End(Chunk& chunk) {
  if (!chunk.source_end || chunk.no_memory) return;
  const std::uint64_t end = chunk.source_end->At();
  if (end >= Source_Offset(chunk, chunk.bytes.size())) return;
  // The bytes before end, where dropped bytes count as if they were there.
  std::size_t keep = static_cast<std::size_t>(end > chunk.offset ? end - chunk.offset : 0);
  for (const Dropped_Bytes& dropped : chunk.dropped) {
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

void Chunk_Reader::Leave_Inputs(std::optional<Read_Stop> stop) {
  for (const Left_Input& input : to_leave_) {
    if (stop && input.source == stop->source) {
      input.leave_at(stop->offset);
    } else if (stop && input.source > stop->source) {
      input.leave_at(input.found_at);
    } else if (const std::optional<std::uint64_t> end = input.end->At_If_Found()) {
      input.leave_at(*end);
    }
  }
}

}  // namespace select_students
