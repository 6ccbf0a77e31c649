// The program as first described, to check answers and to time the fast
// search against: every student kept, the plain memo-table search, and a
// reading loop of its own that trusts its input.
//   select-students-reference [--reduced]
// --reduced drops needless students after ordering, which keeps the answers
// and makes the reference usable on long cases with few distinct times.
#include <cstring>

#include "cases/cases.hpp"
#include "io/io.hpp"
#include "order/order.hpp"
#include "reference/memo_search.hpp"
#include "report/report.hpp"
#include "solve/solve.hpp"
#include "tokens/tokens.hpp"

using namespace select_students;
using namespace select_students::detail;

int main(int argc, char** argv) {
  const bool reduced = argc > 1 && std::strcmp(argv[1], "--reduced") == 0;
  Output out{Write_To_Fd(1), {}, 0};
  // The whole input, as integers, through the program's own reader.
  Chunk_Reader reader({{"", [] { return Open_Fd(0); }}});
  std::vector<std::int32_t> values;
  for (bool more = true; more;) {
    Chunk chunk;
    more = reader.Next(chunk);
    Tokenize_Chunk(chunk);
    values.insert(values.end(), chunk.tokens.begin(), chunk.tokens.end());
  }
  std::size_t position = 0;
  const auto next = [&]() { return position < values.size() ? values[position++] : 0; };
  for (std::int32_t number = 1;; ++number) {
    const std::int32_t count = next();
    if (count <= 0) break;
    const std::int32_t gap = next();
    const std::int32_t budget = next();
    if (budget < 0 || budget > 1000) return 1;
    Student_List students(static_cast<std::size_t>(count));
    for (Student& student : students) {
      const std::int32_t hhmm = next();
      if (Is_Illegal_Time(hhmm)) Put_Warning_Line(out, hhmm);
      student = {Minutes_Of(hhmm), next()};
    }
    Sort_By_Time(students);
    if (reduced) Drop_Needless_Students(students, gap, budget);
    reference::Memo_Table memo = reference::Make_Memo_Table(students.size());
    Put_Answer(out, number, reference::Solve(students, memo, 0, budget, gap));
  }
  return Flush(out) ? 0 : 2;
}
