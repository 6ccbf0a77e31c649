// Reading the inputs as one stream of chunks that end between tokens: a
// stream is read here, and a file read at offsets only placed, for its
// chunks to be read where they are tokenized.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/io.hpp"
#include "memory/memory.hpp"
#include "tokens/at_offsets.hpp"
#include "tokens/chunk.hpp"
#include "tokens/left_inputs.hpp"

namespace select_students {

constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

// One input of a run: a name for messages, empty for standard input, and
// the way to open it, which runs once the inputs before it have ended.
struct Source {
  std::string name;
  std::function<Opened_File()> open;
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
  // that memory ran out. Never throws. A token that can no longer be a
  // sign and digits ends its chunk, with as much of it as its message
  // shows, and the input after it: whatever follows is never read.
  bool Next(Chunk& into);

  // Once the run has ended and no chunk is being read: leaves each input
  // that someone may read after this program as head(1) does (Left_Inputs).
  void Leave_Inputs(std::optional<Read_Stop> stop) const { left_.Leave(stop); }

 private:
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
  Left_Inputs left_;
  Byte_Vector carry_;                // the opening bytes of a token that the last chunk cut short
  std::optional<Read_Result> held_;  // the end or failure met after a chunk's bytes
  std::atomic<std::size_t> chunk_size_;
};

}  // namespace select_students
