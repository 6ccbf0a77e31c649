// Any bytes through the block tokenizer on every target this processor
// runs: each must agree with the scalar one on every token, and on where
// and why it stopped (a number out of range too) and the lines before
// that. The first byte says whether the block is the last and how much
// room the output has, so that every stopping point is reached; the rest
// is the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tokens/tokens.hpp"

using namespace select_students;

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool last = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t capacity = data[0] >> 1 != 0 ? std::size_t{data[0]} >> 1 : bytes.size();
  std::vector<std::int32_t> expected(capacity);
  const Block_Result scalar = Tokenize_Block(bytes, last, expected, Vector_Target::Scalar);
  Check(scalar.tokens <= capacity && scalar.end <= bytes.size());
  for (const Vector_Target target : Usable_Vector_Targets()) {
    std::vector<std::int32_t> got(capacity);
    const Block_Result result = Tokenize_Block(bytes, last, got, target);
    Check(result == scalar);
    for (std::size_t i = 0; i < result.tokens; ++i) Check(got[i] == expected[i]);
  }
  return 0;
}
