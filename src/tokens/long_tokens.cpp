// Keeping a token that goes on past the bytes read so far: ending reading
// at one that can no longer be a sign and digits, and cutting a long sign
// and digits down as it is read.
#include "tokens/long_tokens.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokens/block_tokenizer.hpp"
#include "tokens/chunk.hpp"  // kKeptBadTokenBytes

namespace select_students::detail {

namespace {

// Significant digits kept past the opening: eleven make a value of 10^10 or
// more, out of range whatever digits follow, and ten or fewer are kept whole.
constexpr std::size_t kKeptSignificant = 11;

}  // namespace

bool Ends_Reading(Byte_Vector& bytes, std::size_t start) {
  if (bytes.size() - start < kKeptBadTokenBytes) return false;
  std::array<std::int32_t, 1> room;
  const std::string_view token(bytes.data() + start, bytes.size() - start);
  if (Tokenize_Block(token, false, room, Best_Vector_Target()).stop != Block_Stop::Not_Integer) {
    return false;
  }
  // After the bytes kept, one that makes no number of them: what is kept
  // alone, digits for one, may read as a number.
  bytes.resize(start + kKeptBadTokenBytes + 1);
  bytes.back() = 'x';
  return true;
}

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

std::size_t After_Last_Space(const Byte_Vector& bytes) {
  return static_cast<std::size_t>(
      std::find_if(bytes.rbegin(), bytes.rend(), detail::Is_Space).base() - bytes.begin());
}

}  // namespace select_students::detail
