// How the readers keep a token that goes on past the bytes read so far:
// one that can no longer be a sign and digits ends reading, and a long sign
// and digits is cut down as it is read. What the stream reader and the
// reader at offsets share; no other stage includes this.
#pragma once

#include <array>
#include <cstddef>

#include "io/io.hpp"
#include "memory/memory.hpp"
#include "tokens/at_offsets.hpp"

namespace select_students::detail {

// A token of a sign and digits that grows longer than this is cut down as
// it is read (Shorten_Token), so that one endless token cannot take endless
// memory; the opening bytes are kept as they are, for its message.
constexpr std::size_t kLongestKeptToken = 4096;
constexpr std::size_t kKeptOpening = 64;

// A token that cannot become a sign and digits ends reading once this much
// of it is kept, which is all that its message needs; one that still can
// is read to its end, to tell an integer from a number out of range, and
// cut down as it is read instead, so that one endless token takes endless
// memory never, and endless time only if it is a sign and digits for ever.
// The token runs from start to the end of the bytes and may go on.
bool Ends_Reading(Byte_Vector& bytes, std::size_t start);

// For a token that Ends_Reading let go on, a sign and digits: drops its
// leading zeros past the opening, and its digits past the opening and past
// its eleventh significant digit. An integer keeps its value, a number out
// of range stays one, and the opening stays as it was. Returns the zeros
// dropped, then the digits, in the order of their places.
std::array<Dropped_Bytes, 2> Shorten_Token(Byte_Vector& bytes, std::size_t start);

// Where the last token of the bytes starts: just after their last
// whitespace, or at 0.
std::size_t After_Last_Space(const Byte_Vector& bytes);

}  // namespace select_students::detail
