// The floor no solver can beat: the program's own reader over the same
// input, doing nothing with the integers but adding them up.
#include <cstdio>

#include "tokens/tokens.hpp"

using namespace select_students;

int main() {
  Integer_Reader reader = Make_Integer_Reader(Read_From_Fd(0), nullptr);
  long long count = 0;
  long long sum = 0;
  for (Token token = Next_Integer(reader); token.kind == Token_Kind::Integer;
       token = Next_Integer(reader)) {
    ++count;
    sum += token.value;
  }
  std::printf("%lld integers, sum %lld\n", count, sum);
  return 0;
}
