// Turns bytes into signed 32-bit integers. Whitespace is space, tab, newline,
// vertical tab, form feed and carriage return; a token is a maximal run of
// other bytes, and it is an integer when it is an optional sign followed by
// decimal digits whose value fits in 32 bits.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/io.hpp"

namespace select_students {

// The block tokenizer: the integers of a block of bytes at once. It is a
// pure function of the bytes, so that blocks can be read on many threads.
// It keeps no line for each integer, which only an error needs: the lines
// are counted again, from a mark near the integer, when one does.

// Why the tokenizer stopped. Every token before the stopping point was
// written out, in order.
enum class Block_Stop {
  Finished,      // every token of the block was written
  Unfinished,    // the token at the stopping point reaches the end of a block
                 // that is not the last, so it may go on in the next one, and
                 // what it holds so far is a sign, or a sign and digits
  Not_Integer,   // the token at the stopping point is not a sign and digits,
                 // or, cut short by the end of a block, can no longer become one
  Full,          // the output had no room for the token at the stopping point
  Out_Of_Range,  // the token at the stopping point is a sign and digits whose
                 // value lies outside 32 bits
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
Block_Result Tokenize_Block(std::string_view bytes, bool last, std::span<std::int32_t> out,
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

constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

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

// One input of a run: a name for messages, empty for standard input, and
// the way to open it, which runs once the inputs before it have ended.
struct Source {
  std::string name;
  std::function<Opened_File()> open;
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

// Where a source read at offsets ends: the lowest offset at which a read of
// it came back short, found by the reads of any of its chunks, on any
// thread. A source that shrinks while it is read is read as one thread
// reading it in order would: it ends there, even for a chunk read before.
class Source_End {
 public:
  void Found(std::uint64_t end) {
    std::uint64_t at = at_.load(std::memory_order_relaxed);
    while (end < at && !at_.compare_exchange_weak(at, end, std::memory_order_relaxed)) {
    }
  }
  // The offset, or the largest there is while none is found.
  std::uint64_t At() const { return at_.load(std::memory_order_relaxed); }
  std::optional<std::uint64_t> At_If_Found() const {
    const std::uint64_t at = At();
    return at == kNone ? std::nullopt : std::optional(at);
  }

 private:
  static constexpr std::uint64_t kNone = static_cast<std::uint64_t>(-1);
  std::atomic<std::uint64_t> at_{kNone};
};

// Bytes of a long token that were dropped as it was read, at that index of
// the bytes that hold the rest.
struct Dropped_Bytes {
  std::size_t at;
  std::size_t count;
};

// A stretch of one source's bytes that ends on a token boundary, so that
// it can be tokenized apart from the stretches around it, and its tokens.
struct Chunk {
  std::size_t source = 0;      // index into the sources
  bool source_starts = false;  // the first chunk of its source: its lines count from 1
  Byte_Vector bytes;           // capacity kept from use to use

  // Where the reader left the bytes to be read at their offsets, on any
  // thread, by Tokenize_Chunk: the stretch from read_begin to read_end, cut
  // at whitespace. A token cut by read_begin belongs to the chunk before,
  // and one cut by read_end to this one. The source's last chunk reads on
  // to wherever it really ends.
  std::shared_ptr<const Read_At_Function> read_at;
  std::uint64_t read_begin = 0;
  std::uint64_t read_end = 0;
  bool reads_to_end = false;
  // Of a chunk read at offsets, once it is read: where its source ends, as
  // far as any chunk has found, the offset of its first byte, and the bytes
  // dropped from its last token, a long sign and digits, in order.
  std::shared_ptr<Source_End> source_end;
  std::uint64_t offset = 0;
  std::vector<Dropped_Bytes> dropped;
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

// Where the run stopped reading: just before that offset of that source.
struct Read_Stop {
  std::size_t source;
  std::uint64_t offset;
};

// Cuts the sources into chunks, in order; the only reader of the sources,
// but that a file read at offsets is read by Tokenize_Chunk, chunk by
// chunk, where the reader leaves it.
// Several inputs read as one stream, as if concatenated, except that the end
// of an input also ends a token, each input's lines count from 1, and a
// byte-order mark at the start of each input is skipped.
class Chunk_Reader {
 public:
  // chunk_size is a parameter so that tests can split tokens across reads.
  explicit Chunk_Reader(std::vector<Source> sources, std::size_t chunk_size = kReadBlock);

  // Whether the next Next could wait for input.
  bool Would_Wait() const;

  // The size of the chunks from the next Next on; any thread may set it
  // while another reads.
  void Set_Chunk_Size(std::size_t chunk_size) {
    chunk_size_.store(std::max<std::size_t>(chunk_size, 1), std::memory_order_relaxed);
  }

  // Fills into with the next chunk; waits for input when there is none yet.
  // Returns false once a chunk has said that the input ends or failed, or
  // that memory ran out. Never throws. A token that can no longer be an
  // integer ends its chunk, with as much of it as its message shows, and
  // the input after it: whatever follows is never read.
  bool Next(Chunk& into);

  // Once the run has ended and no chunk is being read: leaves each input
  // that someone may read after this program (Opened_File::leave_at) as
  // head(1) does, just after the last byte used. That is where stop says
  // in its source; the end of one read to its end; and, for one opened
  // but not used, where it stood when opened.
  void Leave_Inputs(std::optional<Read_Stop> stop);

 private:
  struct Left_Input {
    std::size_t source;
    std::uint64_t found_at;
    std::function<void(std::uint64_t)> leave_at;
    std::shared_ptr<const Source_End> end;
  };

  bool Open_Next(Chunk& into);
  void Fill(Chunk& into);
  void Place(Chunk& into);
  Read_Result Read_While_Ready(std::span<char> room);

  std::vector<Source> sources_;
  std::size_t opened_ = 0;
  Read_Function read_;  // of sources_[opened_ - 1] while it is open
  std::function<bool()> ready_;
  // Or, while a source read at offsets is open, its function, where its
  // next chunk starts and where it ends.
  std::shared_ptr<const Read_At_Function> read_at_;
  std::shared_ptr<Source_End> source_end_;
  std::uint64_t next_ = 0;
  std::uint64_t end_ = 0;
  std::vector<Left_Input> to_leave_;
  Byte_Vector carry_;                // the opening bytes of a token that the last chunk cut short
  std::optional<Read_Result> held_;  // the end or failure met after a chunk's bytes
  std::atomic<std::size_t> chunk_size_;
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
