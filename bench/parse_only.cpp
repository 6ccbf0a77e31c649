// The floors no solver can beat, over the same input, doing nothing with
// the integers but adding them up:
//   select-students-parse-only [scalar|tokenizer]
// scalar (the default): a plain loop, a byte at a time, over blocks read as
// the program reads them; tokenizer: the program's own reader, with the
// fastest block tokenizer this processor runs.
#include <cstdio>
#include <cstring>

#include "io/io.hpp"
#include "memory/memory.hpp"
#include "tokens/tokens.hpp"

using namespace select_students;

namespace {

struct Sum {
  long long count = 0;
  long long sum = 0;
};

// Trusts its input, as a floor may: minus signs and digits, nothing else
// checked.
Sum Parse_Scalar() {
  const Read_Function source = Read_From_Fd(0);
  Byte_Vector buffer(kReadBlock);
  Sum total;
  long long value = 0;
  bool negative = false;
  bool in_token = false;
  for (;;) {
    const Read_Result got = source(std::span<char>(buffer.data(), kReadBlock));
    if (got.error != 0 || got.count == 0) break;
    for (const char* p = buffer.data(); p < buffer.data() + got.count; ++p) {
      if (detail::kSpace[static_cast<unsigned char>(*p)]) {
        if (in_token) {
          ++total.count;
          total.sum += negative ? -value : value;
        }
        value = 0;
        negative = false;
        in_token = false;
      } else {
        in_token = true;
        if (*p == '-') {
          negative = true;
        } else {
          value = value * 10 + (*p - '0');
        }
      }
    }
  }
  if (in_token) {
    ++total.count;
    total.sum += negative ? -value : value;
  }
  return total;
}

Sum Parse_With_Reader() {
  Chunk_Reader reader({{"", [] { return Open_Fd(0); }}});
  Chunk chunk;
  Sum total;
  for (bool more = true; more;) {
    more = reader.Next(chunk);
    Tokenize_Chunk(chunk);
    for (const std::int32_t value : chunk.tokens) {
      ++total.count;
      total.sum += value;
    }
    if (chunk.has_bad_token) break;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tokenizer = argc > 1 && std::strcmp(argv[1], "tokenizer") == 0;
  const Sum total = tokenizer ? Parse_With_Reader() : Parse_Scalar();
  std::printf("%lld integers, sum %lld (%s)\n", total.count, total.sum,
              tokenizer ? Vector_Target_Name() : "plain loop");
  return 0;
}
