// The program with its search replaced by the plain memo-table one, to check
// answers and to time the fast search against.
//   select-students-reference [--reduced]
// --reduced drops needless students first, which keeps the answers and
// makes the reference usable on long cases with few distinct times.
#include <cstring>
#include <optional>

#include "1_bytes/output.hpp"
#include "3_case/read_case.hpp"
#include "6_line/lines.hpp"
#include "reference/memo_search.hpp"

int main(int argc, char** argv) {
  const bool reduced = argc > 1 && std::strcmp(argv[1], "--reduced") == 0;
  Output out{Write_To_Fd(1), {}, 0};
  Integer_Reader reader = Make_Integer_Reader(Read_From_Fd(0), nullptr);
  Case current;
  for (std::int32_t number = 1;; ++number) {
    const Token count = Next_Integer(reader);
    if (count.kind != Token_Kind::Integer || count.value <= 0) break;
    const auto warn = [&out](std::int32_t hhmm) { Put_Warning_Line(out, hhmm); };
    if (Read_Case(reader, count.value, number, current, warn) || current.budget > 1000) return 1;
    Sort_By_Time(current.students);
    if (reduced) Drop_Needless_Students(current.students, current.budget, current.gap);
    reference::Memo_Table memo = reference::Make_Memo_Table(current.students.size());
    Put_Answer_Line(out, number,
                    reference::Solve(current.students, memo, 0, current.budget, current.gap));
  }
  return Flush(out) ? 0 : 2;
}
