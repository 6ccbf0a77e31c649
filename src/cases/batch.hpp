// What the framer makes of a chunk for the answer step: a batch of items in
// input order (runs of small cases, warnings, a long case's parts and its
// end) and the error that ends the run after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cases/case.hpp"
#include "cases/long_case.hpp"
#include "tokens/tokens.hpp"  // Token_Vector

namespace select_students {

// Small cases, one after the other in [begin, end) of a chunk's values or
// of the batch's: each case's count, gap, budget, then its pairs. In a
// chunk, each case's count lies line_base plus the newlines before it in
// the chunk down the source, and its costs are yet to be checked; in the
// batch there is only one case, at first, and it is checked.
struct Small_Cases_Item {
  std::size_t begin;
  std::size_t end;
  bool in_chunk;        // whether the values are the chunk's rather than the batch's
  std::int32_t warned;  // the first case's times already warned about
  Case_Place first;     // of the first case
  std::int64_t line_base;
};

// Times to warn about, as read, in the batch's values [begin, end).
struct Warnings_Item {
  std::size_t begin;
  std::size_t end;
  Case_Place place;
};

// Pairs of a long case in [begin, end) of the chunk's or the batch's
// values, to take into part. The illegal times of pairs in the chunk's
// values are warned about as the part is taken in, any thread doing it;
// those in the batch's were warned about as they were framed.
template <class Record>
struct Long_Part_Item {
  std::size_t begin;
  std::size_t end;
  bool in_chunk;
  std::shared_ptr<Long_Case<Record>> whole;
  typename Long_Case<Record>::Part* part;
  std::uint32_t first_index;  // of its first pair in the case, from 0
};

// The long case is whole: to order and answer once all its parts are in.
template <class Record>
struct Long_Case_Item {
  std::shared_ptr<Long_Case<Record>> whole;
};

template <class Record>
using Batch_Item =
    std::variant<Small_Cases_Item, Warnings_Item, Long_Part_Item<Record>, Long_Case_Item<Record>>;

// What a chunk frames to: items in input order, for answering on any
// thread, and the error that ends the run after them. Small cases travel
// as their values; a long case as parts, which are taken in as they come,
// so that its memory is what taking it in takes.
template <class Record>
struct Basic_Batch {
  Token_Vector values;
  std::vector<Batch_Item<Record>> items;
  std::optional<Input_Error> error;
  bool ends_run = false;  // nothing is framed after this batch
  // Where a final count ended the run: the index of that count in the chunk.
  std::optional<std::size_t> final_count;
};

}  // namespace select_students
