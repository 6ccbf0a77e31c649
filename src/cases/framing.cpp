// The framer: the case grammar read value by value, and hops over whole
// small cases and runs of a case's pairs, in input order.
#include <algorithm>
#include <cassert>
#include <new>

#include "cases/framer.hpp"
#include "cases/layout.hpp"

namespace select_students {

template <class Record>
std::int64_t Framer<Record>::Line_Of(std::size_t at) const {
  return Line_In_Chunk(*chunk_, line_, at);
}

template <class Record>
std::size_t Framer<Record>::Most_Students() const {
  if (!input_size_) return 0;
  // Each student takes two tokens of a digit and a whitespace byte at
  // least, but for the input's last byte. Only room is made for them: too
  // few, and the list grows as the students come; too many, and the count
  // caps them.
  const std::uint64_t left = *input_size_ - std::min(*input_size_, bytes_before_);
  return static_cast<std::size_t>((left + 1) / 4);
}

template <class Record>
Input_Error Framer<Record>::Error_Here(Input_Fault fault, std::int64_t line) const {
  return {fault, source_, line, place_.case_number, 0, {}};
}

// Warnings of one chunk share an item, as long as nothing is added after
// them to the batch's values.
template <class Record>
void Framer<Record>::Warn(Basic_Batch<Record>& batch, std::int32_t hhmm) {
  if (!Is_Illegal_Time(hhmm)) return;
  Warnings_Item* last =
      batch.items.empty() ? nullptr : std::get_if<Warnings_Item>(&batch.items.back());
  if (last == nullptr || last->end != batch.values.size()) {
    batch.items.push_back(Warnings_Item{batch.values.size(), batch.values.size(), place_});
    last = &std::get<Warnings_Item>(batch.items.back());
  }
  batch.values.push_back(hhmm);
  ++last->end;
}

// A small case's times not yet warned about are warned about now: the case
// is about to fail, or the input may wait, and either way its warnings are
// due as if each had been written as its time was read.
template <class Record>
void Framer<Record>::Warn_Pending(Basic_Batch<Record>& batch) {
  const bool in_students = want_ == Want::Time || want_ == Want::Cost;
  if (long_case_ || !in_students) return;
  // The times read so far: the last may wait for its cost.
  const std::size_t times = (pending_.size() - kCaseHead + 1) / 2;
  // Should memory run out for a warning, the times before it stay warned.
  Warn_Times(pending_.data() + kCaseHead, static_cast<std::size_t>(warned_), times,
             [&](std::size_t k, std::int32_t hhmm) {
               warned_ = static_cast<std::int32_t>(k);
               Warn(batch, hhmm);
             });
  warned_ = static_cast<std::int32_t>(times);
}

// Between cases no case is named: the count that memory ran out for may be
// the one that ends the run.
template <class Record>
Input_Error Framer<Record>::Memory_Error() const {
  Input_Error error = Case_Error(Input_Fault::No_Memory, place_);
  if (want_ == Want::Count) error.case_number = kNoCase;
  return error;
}

template <class Record>
void Framer<Record>::Fail(Basic_Batch<Record>& batch, Input_Error error) {
  try {
    Warn_Pending(batch);
  } catch (const std::bad_alloc&) {
    error = Case_Error(Input_Fault::No_Memory, place_);
  }
  batch.error = error;
  long_case_.reset();
  batch.ends_run = true;
  want_ = Want::Nothing;
}

template <class Record>
std::int64_t Framer<Record>::Numbers_Left() const {
  return numbers_spent_ ? 0 : kLastCase - place_.case_number + 1;
}

template <class Record>
void Framer<Record>::Count_Cases(std::int64_t cases) {
  assert(cases <= Numbers_Left());
  if (cases == Numbers_Left()) {
    // The last number is taken; the error of a case after it names it.
    numbers_spent_ = true;
    place_.case_number = kLastCase;
  } else {
    place_.case_number += cases;
  }
}

template <class Record>
void Framer<Record>::Finish_Case(Basic_Batch<Record>& batch) {
  if (long_case_) {
    batch.items.push_back(Long_Case_Item<Record>{long_case_});
    long_case_.reset();
  } else {
    // Its own item: only its times can have been warned about already.
    const std::size_t begin = batch.values.size();
    batch.values.insert(batch.values.end(), pending_.begin(), pending_.end());
    batch.items.push_back(Small_Cases_Item{begin, batch.values.size(), false, warned_, place_, 0});
  }
  Count_Cases(1);
  want_ = Want::Count;
}

template <class Record>
void Framer<Record>::Feed(Basic_Batch<Record>& batch, std::int32_t value, std::size_t at) {
  switch (want_) {
    case Want::Count:
      if (Ends_The_Run(value)) {
        batch.ends_run = true;
        batch.final_count = at;
        want_ = Want::Nothing;
        return;
      }
      if (numbers_spent_) return Fail(batch, Error_Here(Input_Fault::No_Number, Line_Of(at)));
      place_.source = source_;
      place_.line = Line_Of(at);
      count_ = value;
      read_ = 0;
      pending_.assign(1, value);
      want_ = Want::Gap;
      return;
    case Want::Gap:
      pending_.push_back(value);
      want_ = Want::Budget;
      return;
    case Want::Budget:
      if (Is_Refused_Budget(value)) {
        return Fail(batch, Refused_Value_Error(Input_Fault::Negative_Budget, source_, Line_Of(at),
                                               place_.case_number, value));
      }
      pending_.push_back(value);
      warned_ = 0;
      if (Is_Long_Case(count_)) {
        long_case_ = std::make_shared<Long_Case<Record>>(count_, pending_[1], value, place_,
                                                         Most_Students());
      }
      want_ = Want::Time;
      return;
    case Want::Time:
      time_ = value;
      if (long_case_) {
        Warn(batch, value);
      } else {
        pending_.push_back(value);
      }
      want_ = Want::Cost;
      return;
    case Want::Cost:
      if (Is_Refused_Cost(value)) {
        return Fail(batch, Refused_Value_Error(Input_Fault::Negative_Cost, source_, Line_Of(at),
                                               place_.case_number, value));
      }
      if (long_case_) {
        // A pair framed on its own goes into a part of its own, in the
        // batch's values.
        const std::size_t begin = batch.values.size();
        batch.values.push_back(time_);
        batch.values.push_back(value);
        batch.items.push_back(Long_Part_Item<Record>{begin, begin + 2, false, long_case_,
                                                     &long_case_->Add_Part(),
                                                     static_cast<std::uint32_t>(read_)});
      } else {
        pending_.push_back(value);
      }
      if (++read_ == count_) {
        Finish_Case(batch);
      } else {
        want_ = Want::Time;
      }
      return;
    case Want::Nothing:
      return;
  }
}

// The whole small cases that lie in the chunk from values[i] on, one after
// the other: framed at once, as one item, while their budgets are not
// negative and numbers are left for them. Their costs are left to the
// answer step, on any thread, which refuses a negative one in its place in
// input order; so framing hops from count to count. Returns the values they
// took, or 0 to let the next case go value by value.
template <class Record>
std::size_t Framer<Record>::Frame_Whole_Cases(Basic_Batch<Record>& batch, const Chunk& chunk,
                                              std::size_t i) {
  const std::int32_t* const tokens = chunk.tokens.data();
  const std::size_t size = chunk.tokens.size();
  std::size_t end = i;
  std::int64_t cases = 0;
  const std::int64_t most = Numbers_Left();
  while (cases < most) {
    const std::int32_t count = tokens[end];
    if (Ends_The_Run(count) || Is_Long_Case(count)) break;
    const std::size_t length = Case_Length(count);
    if (size - end < length || Is_Refused_Budget(Head_At(tokens + end).budget)) break;
    end += length;
    ++cases;
    if (end == size) break;
  }
  if (cases == 0) return 0;
  place_.source = source_;
  place_.line = Line_Of(i);
  batch.items.push_back(Small_Cases_Item{i, end, true, 0, place_, line_});
  Count_Cases(cases);
  return end - i;
}

// The pairs of a long case from values[i] on, as long as they last in the
// chunk and hold no negative cost. Returns the values it took.
template <class Record>
std::size_t Framer<Record>::Frame_Long_Run(Basic_Batch<Record>& batch, const Chunk& chunk,
                                           std::size_t i) {
  const std::size_t pairs =
      std::min((chunk.tokens.size() - i) / 2, static_cast<std::size_t>(count_ - read_));
  const std::int32_t* const at = chunk.tokens.data() + i;
  const std::size_t taken = Pairs_Before_Negative_Cost(at, pairs);
  if (taken == 0) return 0;
  batch.items.push_back(Long_Part_Item<Record>{i, i + 2 * taken, true, long_case_,
                                               &long_case_->Add_Part(),
                                               static_cast<std::uint32_t>(read_)});
  read_ += static_cast<std::int32_t>(taken);
  if (read_ == count_) Finish_Case(batch);
  return 2 * taken;
}

// The pairs of a small case cut by a chunk's end, from values[i] on, as
// long as they last and hold no negative cost, but its last pair, which
// finishes it. Returns the values it took.
template <class Record>
std::size_t Framer<Record>::Frame_Pending_Run(const Chunk& chunk, std::size_t i) {
  const std::size_t pairs =
      std::min((chunk.tokens.size() - i) / 2, static_cast<std::size_t>(count_ - read_ - 1));
  const std::int32_t* const at = chunk.tokens.data() + i;
  const std::size_t taken = Pairs_Before_Negative_Cost(at, pairs);
  pending_.insert(pending_.end(), at, at + 2 * taken);
  read_ += static_cast<std::int32_t>(taken);
  return 2 * taken;
}

template <class Record>
void Framer<Record>::Frame_Values(const Chunk& chunk, Basic_Batch<Record>& batch) {
  for (std::size_t i = 0; i < chunk.tokens.size() && want_ != Want::Nothing;) {
    if (want_ == Want::Count) {
      if (const std::size_t taken = Frame_Whole_Cases(batch, chunk, i)) {
        i += taken;
        continue;
      }
    }
    if (want_ == Want::Time) {
      // Values, two a pair: none, or two at least.
      const std::size_t taken =
          long_case_ ? Frame_Long_Run(batch, chunk, i) : Frame_Pending_Run(chunk, i);
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    Feed(batch, chunk.tokens[i], i);
    ++i;
  }
}

// What follows the chunk's values: a bad token, a failed read, the end of
// the input, or a wait for more.
template <class Record>
void Framer<Record>::Frame_Ending(const Chunk& chunk, Basic_Batch<Record>& batch) {
  if (chunk.has_bad_token) {
    const Input_Fault fault =
        chunk.bad_token_out_of_range ? Input_Fault::Out_Of_Range : Input_Fault::Not_Integer;
    Input_Error error = Error_Here(fault, line_ + chunk.bad_token_line);
    error.token = chunk.bad_token;
    return Fail(batch, error);
  }
  if (!chunk.bytes.empty()) {
    last_byte_source_ = source_;
    last_byte_line_ = line_ + chunk.newlines - static_cast<std::int64_t>(chunk.ends_with_newline);
  }
  line_ += chunk.newlines;
  if (chunk.error != 0) {
    // No line and no case are to blame.
    Input_Error error{Input_Fault::Unreadable, chunk.source, 0, 0, chunk.error, {}};
    return Fail(batch, error);
  }
  if (chunk.input_ends) {
    if (want_ == Want::Count) {
      // The reader has ended the run already, with this chunk.
      batch.ends_run = true;
      want_ = Want::Nothing;
      return;
    }
    Input_Error error = Error_Here(Input_Fault::Ends_Inside_Case, last_byte_line_);
    error.source = last_byte_source_;
    return Fail(batch, error);
  }
  // The input may wait after this chunk, and then the warnings so far are
  // due, as if each had been written as its time was read.
  Warn_Pending(batch);
}

template <class Record>
void Framer<Record>::Frame(const Chunk& chunk, Basic_Batch<Record>& into) {
  // The batch's memory is kept from chunk to chunk.
  into.values.clear();
  into.items.clear();
  into.error.reset();
  into.ends_run = false;
  into.final_count.reset();
  // Chunks come in input order.
  assert(source_ == kNoSource || chunk.source >= source_);
  assert(chunk.source_starts || chunk.source == source_ || chunk.input_ends);
  if (want_ == Want::Nothing) return;
  if (chunk.source_starts) {
    source_ = chunk.source;
    line_ = 1;
  }
  // Memory ran out for the case in progress, or where the next student
  // count is read.
  if (want_ == Want::Count) place_ = {place_.case_number, source_, line_};
  chunk_ = &chunk;
  try {
    if (chunk.no_memory) return Fail(into, Memory_Error());
    Frame_Values(chunk, into);
    if (want_ != Want::Nothing) Frame_Ending(chunk, into);
  } catch (const std::bad_alloc&) {
    Fail(into, Memory_Error());
  }
  bytes_before_ += chunk.bytes.size();
}

template class Framer<Student>;
template class Framer<Indexed_Student>;

}  // namespace select_students
