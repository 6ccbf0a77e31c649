#include "reference/memo_search.hpp"

namespace reference {

namespace {

// The first student after i who lies more than the gap after it, found
// here again so that a fault in the program's own scan cannot hide.
std::size_t Next_After(const Student_List& students, std::size_t i, std::int32_t gap) {
  std::size_t j = i + 1;
  while (j < students.size() &&
         std::int64_t{students[j].time} - std::int64_t{students[i].time} <= gap) {
    ++j;
  }
  return j;
}

}  // namespace

Memo_Table Make_Memo_Table(std::size_t rows, std::int32_t largest_budget) {
  const auto columns = static_cast<std::size_t>(largest_budget) + 1;
  return {columns, std::vector<std::int32_t>(rows * columns, -1)};
}

// The recursion Solve(i, b) = max(Solve(i + 1, b), 1 + Solve(next(i), b - cost))
// step by step, with its calls kept on a heap stack instead of the
// machine's, so that a long list cannot overflow it.
std::int32_t Solve(const Student_List& students, Memo_Table& memo, std::size_t i,
                   std::int32_t budget, std::int32_t gap) {
  enum class Step { Start, Skipped, Taken };
  struct Call {
    std::size_t i;
    std::int32_t budget;
    Step step;
    std::int32_t skip;
  };
  const std::size_t n = students.size();
  const auto entry = [&](const Call& call) -> std::int32_t& {
    return memo.entries[call.i * memo.columns + static_cast<std::size_t>(call.budget)];
  };
  std::vector<Call> calls = {{i, budget, Step::Start, 0}};
  std::int32_t returned = 0;  // the result of the call last finished
  while (!calls.empty()) {
    Call& call = calls.back();
    if (call.step == Step::Start) {
      if (call.i >= n) {
        returned = 0;
        calls.pop_back();
      } else if (entry(call) != -1) {
        returned = entry(call);
        calls.pop_back();
      } else {
        call.step = Step::Skipped;
        calls.push_back({call.i + 1, call.budget, Step::Start, 0});
      }
      continue;
    }
    const std::int32_t cost = students[call.i].cost;
    if (call.step == Step::Skipped) {
      call.skip = returned;
      if (cost <= call.budget) {
        call.step = Step::Taken;
        calls.push_back({Next_After(students, call.i, gap), call.budget - cost, Step::Start, 0});
        continue;
      }
      returned = 0;  // the take value of a student who does not fit
    } else {
      returned = 1 + returned;
    }
    const std::int32_t best = call.skip >= returned ? call.skip : returned;
    entry(call) = best;
    returned = best;
    calls.pop_back();
  }
  return returned;
}

}  // namespace reference
