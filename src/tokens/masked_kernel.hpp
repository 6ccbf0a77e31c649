// The block tokenizer over bit masks, 64 bytes at a time: masks of
// whitespace and newlines give every token's start and length, and the
// lines the block spans. In the usual chunk, of digits and whitespace alone
// in tokens of at most four digits, the values of all its tokens come from
// vector registers at once; any other token of up to 16 digits is read from
// two words without a loop, and only the rest go the careful way. This file
// is included once per target, inside that target's namespace, after its
// Find_Masks and Find_Values and with SELECT_STUDENTS_KERNEL set to its
// function attributes; hence no include guard.

// A token of an optional sign and up to 16 digits whose value fits, with 17
// bytes readable from its start; false for anything else.
SELECT_STUDENTS_KERNEL inline bool Read_Short(const char* token, unsigned length,
                                              std::int32_t& value) {
  const bool negative = *token == '-';
  if (negative || *token == '+') {
    ++token;
    --length;
  }
  if (length - 1 >= 16) return false;
  const std::uint64_t first = Load_Word(token) ^ kZeros;
  std::uint64_t number;
  if (length <= 8) {
    // Shifting the token to the top fills its front with zeros.
    const unsigned shift = 64 - 8 * length;
    if ((Non_Digits(first) << shift) != 0) return false;
    number = Eight_Digits(first << shift);
  } else {
    const unsigned shift = 128 - 8 * length;
    const std::uint64_t last = Load_Word(token + length - 8) ^ kZeros;
    if (((Non_Digits(first) << shift) | Non_Digits(last)) != 0) return false;
    number = Eight_Digits(first << shift) * 100000000 + Eight_Digits(last);
  }
  if (number > std::uint64_t{0x7FFFFFFF} + negative) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(number)
                                             : static_cast<std::int64_t>(number));
  return true;
}

// The newlines before byte at of a chunk whose masks are here, given those
// before the chunk.
SELECT_STUDENTS_KERNEL inline std::uint32_t Newlines_Before(const Chunk_Masks& here,
                                                            std::uint32_t newlines, unsigned at) {
  return newlines +
         static_cast<std::uint32_t>(std::popcount(here.newline & ((std::uint64_t{1} << at) - 1)));
}

// Reads tokens until one needs the careful way, which is what stopping at
// Not_Integer means here; the caller settles that token and starts again
// after it, with the newlines before the bytes. A function of its own,
// without calls, so that every value stays in a register.
// Tokens written at once by the chunks of short tokens, and the room they
// need: a chunk holds at most 64 tokens, which fill whole batches.
constexpr std::size_t kBatch = 8;
constexpr std::size_t kBatchRoom = 64;
static_assert(kBatchRoom % kBatch == 0);

SELECT_STUDENTS_KERNEL __attribute__((noinline)) Block_Result Walk_Short_Tokens(
    const char* data, std::size_t size, bool last, std::int32_t* out, std::size_t capacity,
    std::uint32_t newlines) {
  std::size_t count = 0;
  // newlines counts those before the chunk at hand.
  std::uint64_t after_space = 1;  // 1 when the byte before that chunk is whitespace
  // Chunks are read in place while a whole chunk follows them, whose masks
  // tell where a token goes on and whose bytes the reads of the tokens may
  // touch: a token read here ends at least 48 bytes before the block does.
  // The rest, under 128 bytes, is read from a copy padded with whitespace,
  // so that nothing is read past the block; unless the block is the last,
  // the byte after it is no digit, so that a token that reaches the end
  // goes the careful way, which tells that it may go on.
  alignas(64) char rest[192];
  std::size_t rest_offset = size;
  Chunk_Masks here{};
  if (size >= 128) here = Find_Masks(data);
  for (std::size_t offset = 0; offset < size; offset += 64) {
    if (offset + 128 > size && rest_offset == size) {
      std::memset(rest, ' ', sizeof rest);
      std::memcpy(rest, data + offset, size - offset);
      if (!last) rest[size - offset] = '?';
      rest_offset = offset;
      here = Find_Masks(rest);
    }
    const char* const chunk = offset >= rest_offset ? rest + (offset - rest_offset) : data + offset;
    const Chunk_Masks next = Find_Masks(chunk + 64);
    std::uint64_t starts = ~here.space & ((here.space << 1) | after_space);
    after_space = here.space >> 63;
    // Where the output fills up, the chunk's tokens stop short of it.
    std::uint64_t full_at = 0;
    if (static_cast<std::size_t>(std::popcount(starts)) > capacity - count) {
      full_at = starts;
      for (std::size_t room = capacity - count; room > 0; --room) full_at &= full_at - 1;
      full_at &= -full_at;
      starts &= full_at - 1;
    }
    // Most chunks hold only digits and whitespace, in tokens of at most
    // four digits: the values of all of those come from vector registers,
    // and each token costs little more than finding it.
    const std::uint64_t non_space = ~here.space;
    const std::uint64_t next_non_space = ~next.space;
    const auto goes_on = [&](unsigned by) {
      return (non_space >> by) | (next_non_space << (64 - by));
    };
    const std::uint64_t long_starts = starts & goes_on(1) & goes_on(2) & goes_on(3) & goes_on(4);
    if ((long_starts | here.other | (next.other & 7)) == 0) {
      alignas(32) std::uint16_t values[64];
      Find_Values(chunk, values);
      const auto tokens = static_cast<std::size_t>(std::popcount(starts));
      if (capacity - count >= kBatchRoom) {
        // Eight at a time, with no branch on each: the loop ends where the
        // count of tokens, not each token, says, and is mispredicted far
        // less often. Past the last token the writes are spare, within the
        // room: a start of 64 reads lane 0, and the next chunk writes over
        // them. With less room the loop below writes them one by one.
        for (std::size_t written = 0; written < tokens; written += kBatch) {
          for (std::size_t k = 0; k < kBatch; ++k) {
            out[count + written + k] = values[std::countr_zero(starts) & 63];
            starts &= starts - 1;
          }
        }
        count += tokens;
      }
      while (starts != 0) {
        const auto at = static_cast<unsigned>(std::countr_zero(starts));
        starts &= starts - 1;
        out[count++] = values[at];
      }
    }
    // In other chunks of digits and whitespace alone, a vector reads each
    // token of up to 16 digits.
    if ((here.other | (next.other & 0xFFFF)) == 0) {
      while (starts != 0) {
        const auto at = static_cast<unsigned>(std::countr_zero(starts));
        const std::uint64_t ahead = (here.space >> at) | (next.space << 1 << (63 - at));
        const auto length = static_cast<unsigned>(std::countr_zero(ahead));
        // Leaves a long token to the loop below, which gives it the careful way.
        if (ahead == 0 || length > 16) break;
        const std::uint64_t number = Sixteen_Digits(chunk + at, length);
        if (number > 0x7FFFFFFF) break;
        starts &= starts - 1;
        out[count++] = static_cast<std::int32_t>(number);
      }
    }
    while (starts != 0) {
      const auto at = static_cast<unsigned>(std::countr_zero(starts));
      starts &= starts - 1;
      // The whitespace of the 64 bytes from the token's start; with none,
      // the token is long, and its length here only has to exceed 16.
      const std::uint64_t ahead = (here.space >> at) | (next.space << 1 << (63 - at));
      const auto length = static_cast<unsigned>(ahead == 0 ? 64 : std::countr_zero(ahead));
      std::int32_t value = 0;
      if (!Read_Short(chunk + at, length, value)) {
        return {count, offset + at, Newlines_Before(here, newlines, at), Block_Stop::Not_Integer};
      }
      out[count++] = value;
    }
    if (full_at != 0) {
      const auto at = static_cast<unsigned>(std::countr_zero(full_at));
      // The byte after the block is no token.
      const Block_Stop stop = offset + at < size ? Block_Stop::Full : Block_Stop::Finished;
      return {count, offset + at, Newlines_Before(here, newlines, at), stop};
    }
    newlines += static_cast<std::uint32_t>(std::popcount(here.newline));
    here = next;
  }
  return {count, size, newlines, Block_Stop::Finished};
}

SELECT_STUDENTS_KERNEL Block_Result Tokenize_Masked(const char* data, std::size_t size, bool last,
                                                    std::int32_t* out, std::size_t capacity) {
  Block_Result done{0, 0, 0, Block_Stop::Finished};
  for (;;) {
    const Block_Result walked =
        Walk_Short_Tokens(data + done.end, size - done.end, last, out + done.tokens,
                          capacity - done.tokens, done.newlines);
    done = {done.tokens + walked.tokens, done.end + walked.end, walked.newlines, walked.stop};
    if (walked.stop != Block_Stop::Not_Integer) return done;
    // The careful way, for the token at done.end; the byte after the block
    // may have looked like one.
    if (done.end == size) return {done.tokens, size, done.newlines, Block_Stop::Finished};
    const char* const start = data + done.end;
    const char* const end = std::find_if(start, data + size, Is_Space);
    if (end == data + size && !last && Could_Go_On(start, end)) {
      return {done.tokens, done.end, done.newlines, Block_Stop::Unfinished};
    }
    std::int32_t value = 0;
    if (!Parse_Token(start, end, value)) {
      return {done.tokens, done.end, done.newlines, Why_Not_Integer(start, end)};
    }
    out[done.tokens++] = value;
    done.end = static_cast<std::size_t>(end - data);
  }
}
