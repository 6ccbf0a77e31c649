// The framer: the one reader of the case grammar in input order, which cuts
// consecutive chunks into batches.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "cases/batch.hpp"
#include "cases/case.hpp"
#include "cases/long_case.hpp"
#include "cases/rules.hpp"
#include "tokens/tokens.hpp"  // Chunk, Token_Vector

namespace select_students {

// Hops through the values of consecutive chunks in input order: count, gap,
// budget and the pairs. It checks what only order can tell (a bad token, a
// negative budget or cost, the end of the input inside a case) and leaves
// the rest of the work on a case to whichever thread answers its batch:
// the costs of whole small cases in a chunk too, which that thread checks
// as it walks them. It alone cuts the input into cases; the answer step and
// a long case's parts walk the values it hands them by the walks of
// layout.hpp.
template <class Record>
class Framer {
 public:
  // The size of all the inputs together, when known, bounds how many
  // students a case can hold. Cases are numbered from first_case, from 1
  // to kLastCase; a case that begins past kLastCase fails the run.
  explicit Framer(std::optional<std::uint64_t> input_size = std::nullopt,
                  std::int64_t first_case = 1)
      : place_{first_case, kNoSource, 0}, input_size_(input_size) {
    assert(first_case >= 1);
  }

  // Frames the chunk, which must follow the last one framed, into the
  // batch, emptied first. Never throws: running out of memory is the
  // batch's error.
  void Frame(const Chunk& chunk, Basic_Batch<Record>& into);

  // Whether the run has ended: nothing more is framed.
  bool Done() const { return want_ == Want::Nothing; }

  // Whether a long case is being framed, and goes on in the next chunk;
  // and whether parts of it of that many pairs would join its list cheaply.
  bool In_Long_Case() const { return long_case_ != nullptr; }
  bool Long_Case_Joins_Cheaply(std::size_t pairs) const {
    return long_case_ != nullptr && long_case_->Joins_Cheaply(pairs);
  }

 private:
  enum class Want { Count, Gap, Budget, Time, Cost, Nothing };

  void Frame_Values(const Chunk& chunk, Basic_Batch<Record>& batch);
  void Frame_Ending(const Chunk& chunk, Basic_Batch<Record>& batch);
  // The value is the chunk's at index at.
  void Feed(Basic_Batch<Record>& batch, std::int32_t value, std::size_t at);
  std::size_t Frame_Whole_Cases(Basic_Batch<Record>& batch, const Chunk& chunk, std::size_t i);
  std::size_t Frame_Long_Run(Basic_Batch<Record>& batch, const Chunk& chunk, std::size_t i);
  std::size_t Frame_Pending_Run(const Chunk& chunk, std::size_t i);
  void Finish_Case(Basic_Batch<Record>& batch);
  // Numbers the next cases, as many as numbers are left for at most.
  void Count_Cases(std::int64_t cases);
  std::int64_t Numbers_Left() const;
  void Warn(Basic_Batch<Record>& batch, std::int32_t hhmm);
  void Warn_Pending(Basic_Batch<Record>& batch);
  Input_Error Memory_Error() const;
  void Fail(Basic_Batch<Record>& batch, Input_Error error);
  Input_Error Error_Here(Input_Fault fault, std::int64_t line) const;
  // At most how many students the input holds from the chunk being framed
  // on, or 0 when that is not known (or none).
  std::size_t Most_Students() const;
  // The line of the chunk's token at index at.
  std::int64_t Line_Of(std::size_t at) const;

  Want want_ = Want::Count;
  Case_Place place_;  // of the case being framed, or the next
  // place_'s number went to a case: the next has none.
  bool numbers_spent_ = false;
  std::int32_t count_ = 0;  // students the case announces
  std::int32_t read_ = 0;   // students read so far
  // A small case so far, laid out as in a batch, and how many of its times
  // have been warned about.
  Token_Vector pending_;
  std::int32_t warned_ = 0;
  // A long case so far.
  std::int32_t time_ = 0;
  std::shared_ptr<Long_Case<Record>> long_case_;
  // Where reading is: the chunk being framed, its source and the line its
  // bytes start on.
  const Chunk* chunk_ = nullptr;
  std::optional<std::uint64_t> input_size_;
  std::uint64_t bytes_before_ = 0;  // in the chunks before chunk_
  std::size_t source_ = kNoSource;
  std::int64_t line_ = 1;
  // Where the input's last byte so far lies, where its end is reported.
  std::size_t last_byte_source_ = kNoSource;
  std::int64_t last_byte_line_ = 0;
};

}  // namespace select_students
