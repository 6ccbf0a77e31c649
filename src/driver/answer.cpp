// The answer step: each item of a batch in turn, on any thread.
#include <cassert>
#include <type_traits>
#include <variant>

#include "cases/layout.hpp"
#include "driver/driver.hpp"
#include "report/report.hpp"
#include "solve/solve.hpp"

namespace select_students::detail {

// Record picks the way at compile time: for Student the value that Order_And_Solve returns is put,
// and for the other record read.students itself, which is why Order_And_Choose must run before the
// put.
template <class Record>
void Answer_Case(Output& out, std::int64_t case_number, Basic_Case<Record>& read,
                 const Parallel_For& parallel) {
  if constexpr (std::is_same_v<Record, Student>) {
    Put_Answer(out, case_number, Order_And_Solve(read.students, read.budget, read.gap, parallel));
  } else {
    Order_And_Choose(read.students, read.budget, read.gap, parallel);
    Put_Answer(out, case_number, read.students);
  }
}

namespace {

// Visits a batch's items one after another, and keeps where it is in its fields, so that Place can
// still name the failing case after an exception has left a call.
template <class Record>
class Batch_Answerer {
 public:
  Batch_Answerer(Answered<Record>& into, const Chunk& chunk, const std::int32_t* batch_values)
      : into_(into), chunk_(chunk), batch_values_(batch_values) {}

  // The place of the case being answered, found only when it fails.
  Case_Place Place() const {
    // While small_ is set it wins over place_, which may still hold an earlier item's place.
    if (small_ == nullptr) return place_ != nullptr ? *place_ : Case_Place{};
    Case_Place place = small_->first;
    // With a first case number of 7 and small_case_ at 2, the place is case 9.
    place.case_number += small_case_;
    if (small_->in_chunk) place.line = Chunk_Line(small_at_);
    return place;
  }

  void operator()(const Small_Cases_Item& item) {
    small_ = &item;
    small_case_ = 0;
    const std::int32_t* const values = item.in_chunk ? chunk_.tokens.data() : batch_values_;
    // The header only counts cases; the body moves at. A case of 2 students at offset 0 has its
    // pairs at 3 and the next count at 3 + 4 = 7.
    for (const std::int32_t* at = values + item.begin; at < values + item.end; ++small_case_) {
      small_at_ = at;
      const Case_Head head = Head_At(at);
      into_.current.gap = head.gap;
      into_.current.budget = head.budget;
      into_.current.students.clear();
      detail::Intake intake = detail::Start_Intake(head.count, head.budget, head.gap);
      const std::int32_t* const pairs = at + kCaseHead;
      const auto count = static_cast<std::size_t>(head.count);
      // Only the item's first case may have had times warned about before: with warned at 3, its
      // walk warns from the fourth pair on, and later cases from their first.
      const std::size_t warned = small_case_ == 0 ? static_cast<std::size_t>(item.warned) : 0;
      const std::size_t taken = Walk_Pairs<Costs::To_Check>(
          pairs, count, warned, [this](std::int32_t hhmm) { Put_Warning_Line(into_.out, hhmm); },
          [&](std::size_t k, std::int32_t hhmm, std::int32_t cost) {
            detail::Take_In_As_Read(intake, into_.current.students, hhmm, cost,
                                    static_cast<std::uint32_t>(k));
          });
      // taken is the index of the refused pair, so at 2 the cost is pairs[5]. That pair's own time
      // has been warned about by then, if illegal.
      if (taken < count) [[unlikely]] {
        Refuse_Cost(pairs + 2 * taken + 1);
        return;
      }
      at = pairs + 2 * count;
      // A small case runs its passes in turn: its thread has others to
      // answer.
      Answer_Case(into_.out, item.first.case_number + small_case_, into_.current, Parallel_For());
    }
    // Left set, it would give a later item's failure the place of a small case.
    small_ = nullptr;
  }

  void operator()(const Warnings_Item& item) {
    place_ = &item.place;
    for (std::size_t i = item.begin; i < item.end; ++i) {
      Put_Warning_Line(into_.out, batch_values_[i]);
    }
  }

  void operator()(const Long_Part_Item<Record>& item) {
    place_ = &item.whole->Place();
    const std::int32_t* const values = item.in_chunk ? chunk_.tokens.data() : batch_values_;
    const std::span<const std::int32_t> pairs(values + item.begin, item.end - item.begin);
    // Holding one pointer, it needs no allocation.
    std::function<void(std::int32_t)> warn;
    // Left empty, warn makes Take_In_Part pass over illegal times in silence.
    if (item.in_chunk) warn = [this](std::int32_t hhmm) { Put_Warning_Line(into_.out, hhmm); };
    item.whole->Take_In_Part(*item.part, pairs, item.first_index, warn);
  }

  // Its parts may still be taken in on other threads: it is answered when
  // the batch is written.
  void operator()(const Long_Case_Item<Record>& item) {
    place_ = &item.whole->Place();
    // The size of out.pending now marks where this case's answer belongs among the output of its
    // neighbours.
    into_.long_cases.push_back({into_.out.pending.size(), item.whole});
  }

 private:
  // The framer leaves the costs of whole cases in a chunk to this step.
  void Refuse_Cost(const std::int32_t* cost) {
    assert(small_->in_chunk);
    const Case_Place place = Place();
    into_.error = Refused_Value_Error(Input_Fault::Negative_Cost, place.source, Chunk_Line(cost),
                                      place.case_number, *cost);
  }

  // The line of a value of the chunk's small cases.
  std::int64_t Chunk_Line(const std::int32_t* value) const {
    // The subtraction gives the token's index, and is defined only for a pointer into
    // chunk_.tokens.
    return Line_In_Chunk(chunk_, small_->line_base,
                         static_cast<std::size_t>(value - chunk_.tokens.data()));
  }

  const Case_Place* place_ = nullptr;  // of the item being answered
  const Small_Cases_Item* small_ = nullptr;
  std::int64_t small_case_ = 0;  // among the item's cases
  const std::int32_t* small_at_ = nullptr;
  Answered<Record>& into_;
  const Chunk& chunk_;
  const std::int32_t* batch_values_;
};

}  // namespace

template <class Record>
void Answer_Batch(const Basic_Batch<Record>& batch, const Chunk& chunk, Answered<Record>& into) {
  into.out.pending.clear();
  into.long_cases.clear();
  into.error.reset();
  Batch_Answerer<Record> answerer(into, chunk, batch.values.data());
  const auto answer_all = [&] {
    for (const Batch_Item<Record>& item : batch.items) {
      std::visit(answerer, item);
      // Nothing after the first error is answered, while output already put stays in into.out.
      if (into.error) return;
    }
  };
  // Place is passed as a function, to be worked out from the answerer's state at the failure;
  // hence the answerer lives outside answer_all.
  if (auto failure = Failure_Of(answer_all, [&answerer] { return answerer.Place(); })) {
    // Assigned only on a failure, so an error that Refuse_Cost set is kept.
    into.error = failure;
  }
}

template struct Answered<Student>;
template struct Answered<Indexed_Student>;
template void Answer_Case(Output&, std::int64_t, Case&, const Parallel_For&);
template void Answer_Case(Output&, std::int64_t, Indexed_Case&, const Parallel_For&);
template void Answer_Batch(const Basic_Batch<Student>&, const Chunk&, Answered<Student>&);
template void Answer_Batch(const Basic_Batch<Indexed_Student>&, const Chunk&,
                           Answered<Indexed_Student>&);

}  // namespace select_students::detail
