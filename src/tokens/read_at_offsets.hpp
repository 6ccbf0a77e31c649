// Reading a chunk that the reader placed, at its offsets in its source, and
// finding its bytes there again. What the chunk's own files share; no
// other stage includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/io.hpp"
#include "tokens/chunk.hpp"

namespace select_students::detail {

// Reads a chunk that the reader placed: from the first whitespace at or
// after read_begin, unless the source starts there, to the first at or
// after read_end, so that a chunk and the next agree on where one ends.
// Every read that comes back short tells where the source ends.
void Read_Placed(Chunk& chunk, const Read_At_Function& read_at);

// The offset in the chunk's source of its byte at index, or of its end at
// its size, for a chunk read at offsets.
std::uint64_t Source_Offset(const Chunk& chunk, std::size_t index);

}  // namespace select_students::detail
