// The portable block tokenizer, and the choice of target.
#include <algorithm>
#include <array>

#include "processor/processor.hpp"
#include "tokens/kernels.hpp"

namespace select_students {

namespace detail {

namespace {

// One byte at a time, on any machine: what every vector target must agree
// with.
Block_Result Tokenize_Block_Scalar(std::string_view bytes, bool last, std::span<std::int32_t> out) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* p = begin;
  std::uint32_t newlines = 0;
  std::size_t count = 0;
  // Newlines are counted only while whitespace is skipped, and a token holds none, so stopping at
  // a token's first byte still reports the newlines before that byte and no later ones.
  const auto stop = [&](const char* at, Block_Stop why) {
    return Block_Result{count, static_cast<std::size_t>(at - begin), newlines, why};
  };
  for (;;) {
    for (; p < end && Is_Space(*p); ++p) newlines += *p == '\n';
    if (p == end) return stop(p, Block_Stop::Finished);
    // Checked only once a token is found, so a block whose last token fills the output and is
    // followed by whitespace alone ends as Finished, not Full.
    if (count == out.size()) return stop(p, Block_Stop::Full);
    const char* const start = p;
    // Nine digits cannot overflow 32 bits; anything else goes the careful
    // way.
    const char* const digits_end = end - p > 9 ? p + 9 : end;
    std::int32_t value = 0;
    for (; p < digits_end; ++p) {
      // A byte below '0' wraps round to a large unsigned value, so the one comparison rejects
      // bytes on both sides of the digits.
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit >= 10) break;
      value = value * 10 + static_cast<std::int32_t>(digit);
    }
    // Signs, stray bytes, tokens of ten or more digits and tokens touching the block's end leave
    // the fast way here. For 1234567890 the loop stops after 123456789, sees '0' rather than
    // whitespace, and the token is read again from start.
    if (p == start || p == end || !Is_Space(*p)) {
      p = std::find_if(start, end, Is_Space);
      // This must come before parsing: 12 at the end of a block would parse, though the next block
      // may begin with 3 and make it 123. A cut-off 12x falls through and is refused at once.
      if (p == end && !last && Could_Go_On(start, p)) return stop(start, Block_Stop::Unfinished);
      if (!Parse_Token(start, p, value)) return stop(start, Why_Not_Integer(start, p));
    }
    out[count++] = value;
  }
}

struct Targets {
  std::array<Vector_Target, 3> usable{};
  std::size_t count = 0;
};

Targets Find_Usable_Targets() {
  Targets targets;
  // Targets are added from slowest to fastest, and Best_Vector_Target relies on that by taking the
  // last.
  targets.usable[targets.count++] = Vector_Target::Scalar;
#if defined(SELECT_STUDENTS_X86_KERNELS)
  if (Runs_Sse42()) targets.usable[targets.count++] = Vector_Target::Sse42;
  if (Runs_Avx2()) targets.usable[targets.count++] = Vector_Target::Avx2;
#endif
  return targets;
}

const Targets& Usable() {
  // Built once, even when threads race to the first call, and it lives until the program ends, so
  // spans into it stay valid.
  static const Targets targets = Find_Usable_Targets();
  return targets;
}

}  // namespace

bool Parse_Token(const char* begin, const char* end, std::int32_t& value) {
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  if (p == end) return false;
  std::uint64_t magnitude = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit >= 10) return false;
    // Saturating keeps any number of digits from overflowing: 4294967296 ends at 2147483649, which
    // To_Integer refuses with either sign, while 2147483648 passes only when negative.
    magnitude = Add_Digit(magnitude, digit);
  }
  return To_Integer(negative, magnitude, value);
}

namespace {

bool Is_Sign(char c) { return c == '-' || c == '+'; }

// Whether the bytes are an optional sign and then decimal digits, at least
// one.
bool Is_Sign_And_Digits(const char* begin, const char* end) {
  if (begin < end && Is_Sign(*begin)) ++begin;
  return begin < end && std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Meant for a token that Parse_Token has refused: the range itself isn't tested here, so 7 would
// also give Out_Of_Range.
Block_Stop Why_Not_Integer(const char* begin, const char* end) {
  return Is_Sign_And_Digits(begin, end) ? Block_Stop::Out_Of_Range : Block_Stop::Not_Integer;
}

bool Could_Go_On(const char* begin, const char* end) {
  return (end - begin == 1 && Is_Sign(*begin)) || Is_Sign_And_Digits(begin, end);
}

}  // namespace detail

std::span<const Vector_Target> Usable_Vector_Targets() {
  const detail::Targets& targets = detail::Usable();
  return std::span(targets.usable).first(targets.count);
}

// The list is never empty, since the scalar target is always in it.
Vector_Target Best_Vector_Target() { return Usable_Vector_Targets().back(); }

const char* Vector_Target_Name(Vector_Target target) {
  switch (target) {
    case Vector_Target::Sse42:
      return "sse4.2";
    case Vector_Target::Avx2:
      return "avx2";
    case Vector_Target::Scalar:
      break;
  }
  return "scalar";
}

Block_Result Tokenize_Block(std::string_view bytes, bool last, std::span<std::int32_t> out,
                            Vector_Target target) {
#if defined(SELECT_STUDENTS_X86_KERNELS)
  // Only a usable target may run; any other runs as the scalar one.
  const std::span<const Vector_Target> usable = Usable_Vector_Targets();
  if (std::find(usable.begin(), usable.end(), target) != usable.end()) {
    if (target == Vector_Target::Avx2) {
      return detail::Tokenize_Block_Avx2(bytes.data(), bytes.size(), last, out.data(), out.size());
    }
    if (target == Vector_Target::Sse42) {
      return detail::Tokenize_Block_Sse42(bytes.data(), bytes.size(), last, out.data(), out.size());
    }
  }
#endif
  (void)target;
  return detail::Tokenize_Block_Scalar(bytes, last, out);
}

}  // namespace select_students
