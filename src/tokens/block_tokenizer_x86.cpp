// The mask tokenizer for x86-64, built once for each target, with what each
// target needs vector instructions for:
//
// Find_Masks, the masks of a chunk of 64 bytes. Whitespace is ' ' or a byte
// from 9 to 13, and each of those has its own low nibble: a table lookup on
// the low nibble gives the one whitespace byte that a byte could be, and
// comparing tells whether it is.
//
// Find_Values, for each of the 64 bytes of a chunk of digits and
// whitespace, the number that its digits and at most three more digits
// after it make, stopping at whitespace: at a token's first byte, the value
// of a token of up to four digits. It reads 67 bytes, in 16-bit lanes, one
// digit at a time; the lanes whose digits have not yet stopped take it.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tokens/kernels.hpp"

namespace select_students::detail {

namespace {

// Shuffles that move the first length bytes of 16 to the end and clear the
// others.
constexpr auto kRightAlign = [] {
  std::array<std::array<std::uint8_t, 16>, 17> shuffles{};
  for (unsigned length = 0; length <= 16; ++length) {
    for (unsigned i = 0; i < 16; ++i) {
      shuffles[length][i] = i + length >= 16 ? static_cast<std::uint8_t>(i + length - 16) : 0x80;
    }
  }
  return shuffles;
}();

// The value of a token of 1 to 16 digits, with 16 bytes readable from its
// start: the digits moved to the end of a vector with zeros before them,
// then pairs, fours and eights of digits at once by multiplying and adding.
// The AVX2 code inlines it too.
__attribute__((target("sse4.2"), always_inline)) inline std::uint64_t Sixteen_Digits(
    const char* token, unsigned length) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token));
  const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRightAlign[length]));
  const __m128i digits = _mm_subs_epu8(_mm_shuffle_epi8(bytes, shuffle), _mm_set1_epi8('0'));
  const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
}

}  // namespace

namespace sse42 {

#define SELECT_STUDENTS_KERNEL __attribute__((target("sse4.2,popcnt")))

SELECT_STUDENTS_KERNEL inline std::uint64_t Bits(__m128i mask) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))};
}

SELECT_STUDENTS_KERNEL inline Chunk_Masks Find_Masks(const char* bytes) {
  const __m128i table =
      _mm_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
  const __m128i newline = _mm_set1_epi8('\n');
  Chunk_Masks masks{0, 0, 0};
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i space = _mm_cmpeq_epi8(_mm_shuffle_epi8(table, c), c);
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    masks.space |= Bits(space) << (16 * part);
    masks.newline |= Bits(_mm_cmpeq_epi8(c, newline)) << (16 * part);
    masks.other |= (Bits(_mm_or_si128(space, is_digit)) ^ 0xFFFF) << (16 * part);
  }
  return masks;
}

// Eight of Find_Values' numbers, from bytes on.
SELECT_STUDENTS_KERNEL inline __m128i Short_Values(const char* bytes) {
  const __m128i zero = _mm_set1_epi16('0');
  const __m128i ten = _mm_set1_epi16(10);
  __m128i value = _mm_subs_epu16(
      _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes))), zero);
  __m128i going_on = _mm_set1_epi16(-1);
  for (unsigned k = 1; k < 4; ++k) {
    const __m128i next =
        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k)));
    going_on = _mm_and_si128(going_on, _mm_cmpgt_epi16(next, _mm_set1_epi16('0' - 1)));
    const __m128i longer = _mm_add_epi16(_mm_mullo_epi16(value, ten), _mm_subs_epu16(next, zero));
    value = _mm_blendv_epi8(value, longer, going_on);
  }
  return value;
}

SELECT_STUDENTS_KERNEL inline void Find_Values(const char* bytes, std::uint16_t* values) {
  for (std::size_t part = 0; part < 8; ++part) {
    _mm_store_si128(reinterpret_cast<__m128i*>(values + 8 * part), Short_Values(bytes + 8 * part));
  }
}

#include "tokens/masked_kernel.hpp"

#undef SELECT_STUDENTS_KERNEL

}  // namespace sse42

namespace avx2 {

#define SELECT_STUDENTS_KERNEL __attribute__((target("avx2,bmi,bmi2,popcnt")))

SELECT_STUDENTS_KERNEL inline std::uint64_t Bits(__m256i mask) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(mask))};
}

SELECT_STUDENTS_KERNEL inline Chunk_Masks Find_Masks(const char* bytes) {
  const __m256i table =
      _mm256_setr_epi8(' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1,
                       ' ', -1, -1, -1, -1, -1, -1, -1, -1, '\t', '\n', '\v', '\f', '\r', -1, -1);
  const __m256i newline = _mm256_set1_epi8('\n');
  Chunk_Masks masks{0, 0, 0};
  for (std::size_t half = 0; half < 2; ++half) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * half));
    const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, c), c);
    const __m256i digit = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
    const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
    masks.space |= Bits(space) << (32 * half);
    masks.newline |= Bits(_mm256_cmpeq_epi8(c, newline)) << (32 * half);
    masks.other |= (Bits(_mm256_or_si256(space, is_digit)) ^ 0xFFFFFFFF) << (32 * half);
  }
  return masks;
}

// Sixteen of Find_Values' numbers, from bytes on.
SELECT_STUDENTS_KERNEL inline __m256i Short_Values(const char* bytes) {
  const __m256i zero = _mm256_set1_epi16('0');
  const __m256i ten = _mm256_set1_epi16(10);
  __m256i value = _mm256_subs_epu16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))), zero);
  __m256i going_on = _mm256_set1_epi16(-1);
  for (unsigned k = 1; k < 4; ++k) {
    const __m256i next =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
    going_on = _mm256_and_si256(going_on, _mm256_cmpgt_epi16(next, _mm256_set1_epi16('0' - 1)));
    const __m256i longer =
        _mm256_add_epi16(_mm256_mullo_epi16(value, ten), _mm256_subs_epu16(next, zero));
    value = _mm256_blendv_epi8(value, longer, going_on);
  }
  return value;
}

SELECT_STUDENTS_KERNEL inline void Find_Values(const char* bytes, std::uint16_t* values) {
  for (std::size_t part = 0; part < 4; ++part) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(values + 16 * part),
                       Short_Values(bytes + 16 * part));
  }
}

#include "tokens/masked_kernel.hpp"

#undef SELECT_STUDENTS_KERNEL

}  // namespace avx2

Block_Result Tokenize_Block_Sse42(const char* data, std::size_t size, bool last, std::int32_t* out,
                                  std::size_t capacity) {
  return sse42::Tokenize_Masked(data, size, last, out, capacity);
}

Block_Result Tokenize_Block_Avx2(const char* data, std::size_t size, bool last, std::int32_t* out,
                                 std::size_t capacity) {
  return avx2::Tokenize_Masked(data, size, last, out, capacity);
}

}  // namespace select_students::detail
