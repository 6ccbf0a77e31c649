// Framing hops through the integers in input order: count, gap, budget and
// the pairs. It checks what only order can tell (a bad token, a negative
// budget or cost, the end of the input inside a case) and leaves the rest
// of the work on a case to whichever thread answers its batch.
#include <algorithm>
#include <new>

#include "cases/cases.hpp"

namespace select_students {

namespace {

using Kind = Batch_Item_Kind;
using Want = Framer_Want;

template <class Record>
using Item = typename Basic_Batch<Record>::Item;

// The part of the long case that pairs framed one by one go to.
template <class Record>
Item<Record>& Long_Part_Of(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch) {
  if (batch.items.empty() || batch.items.back().kind != Kind::Long_Part ||
      batch.items.back().in_chunk) {
    framer.long_parts->parts.emplace_back();
    batch.items.push_back({Kind::Long_Part,
                           batch.values.size(),
                           batch.values.size(),
                           framer.case_number,
                           framer.long_parts,
                           &framer.long_parts->parts.back(),
                           {},
                           false,
                           0,
                           static_cast<std::uint32_t>(framer.read)});
  }
  return batch.items.back();
}

template <class Record>
void Add_To_Long_Case(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch, std::int32_t time,
                      std::int32_t cost) {
  Item<Record>& item = Long_Part_Of(framer, batch);
  batch.values.insert(batch.values.end(), {time, cost});
  item.end = batch.values.size();
}

// Warnings of one chunk share an item, as long as nothing is added after
// them to the batch's values.
template <class Record>
void Warn(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch, std::int32_t hhmm) {
  if (!Is_Illegal_Time(hhmm)) return;
  if (batch.items.empty() || batch.items.back().kind != Kind::Warnings) {
    batch.items.push_back({Kind::Warnings,
                           batch.values.size(),
                           batch.values.size(),
                           framer.case_number,
                           nullptr,
                           nullptr,
                           {}});
  }
  batch.values.push_back(hhmm);
  batch.items.back().end = batch.values.size();
}

// A small case's times not yet warned about are warned about now: the case
// is about to fail, or the input may wait, and either way its warnings are
// due as if each had been written as its time was read.
template <class Record>
void Warn_Pending(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch) {
  const bool in_students = framer.want == Want::Time || framer.want == Want::Cost;
  if (framer.is_long || !in_students) return;
  for (std::size_t i = 3 + 2 * static_cast<std::size_t>(framer.warned); i < framer.pending.size();
       i += 2) {
    Warn(framer, batch, framer.pending[i]);
    ++framer.warned;
  }
}

template <class Record>
void Fail(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch, Input_Error error) {
  Warn_Pending(framer, batch);
  batch.items.push_back(
      {Kind::Error, 0, 0, framer.case_number, nullptr, nullptr, std::move(error)});
  framer.long_parts.reset();
  batch.ends_run = true;
  framer.want = Want::Nothing;
}

template <class Record>
void Finish_Case(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch, std::int64_t line) {
  batch.case_lines.push_back(line);
  batch.case_sources.push_back(framer.source);
  if (framer.is_long) {
    batch.items.push_back(
        {Kind::Long_Case, 0, 0, framer.case_number, std::move(framer.long_parts), nullptr, {}});
    framer.long_parts.reset();
  } else {
    // Its own item: only its times can have been warned about already.
    batch.items.push_back({Kind::Small_Cases,
                           batch.values.size(),
                           0,
                           framer.case_number,
                           nullptr,
                           nullptr,
                           {},
                           false,
                           framer.warned});
    batch.values.insert(batch.values.end(), framer.pending.begin(), framer.pending.end());
    batch.items.back().end = batch.values.size();
  }
  ++framer.case_number;
  framer.want = Want::Count;
}

template <class Record>
void Feed(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch, const std::string& source,
          std::int32_t value, std::int64_t line) {
  const Token token{Token_Kind::Integer, value, line};
  switch (framer.want) {
    case Want::Count:
      if (value <= 0) {
        batch.ends_run = true;
        framer.want = Want::Nothing;
        return;
      }
      framer.count = value;
      framer.read = 0;
      framer.is_long = value > kLongCaseFrom;
      framer.pending.assign(1, value);
      framer.want = Want::Gap;
      return;
    case Want::Gap:
      framer.pending.push_back(value);
      framer.want = Want::Budget;
      return;
    case Want::Budget:
      if (value < 0) return Fail(framer, batch, Negative_Error("budget", source, token));
      framer.pending.push_back(value);
      framer.warned = 0;
      if (framer.is_long) {
        framer.long_parts = std::make_shared<Long_Case_Parts<Record>>();
        framer.long_parts->count = framer.count;
        framer.long_parts->gap = framer.pending[1];
        framer.long_parts->budget = value;
      }
      framer.want = Want::Time;
      return;
    case Want::Time:
      framer.time = value;
      if (framer.is_long) {
        Warn(framer, batch, value);
      } else {
        framer.pending.push_back(value);
      }
      framer.want = Want::Cost;
      return;
    case Want::Cost:
      if (value < 0) return Fail(framer, batch, Negative_Error("cost", source, token));
      if (framer.is_long) {
        Add_To_Long_Case(framer, batch, framer.time, value);
      } else {
        framer.pending.push_back(value);
      }
      framer.want = ++framer.read == framer.count ? (Finish_Case(framer, batch, line), Want::Count)
                                                  : Want::Time;
      return;
    case Want::Nothing:
      return;
  }
}

// A whole small case that lies in the chunk from values[i]: framed at once
// when it holds no negative budget or cost. Returns the values it took, or 0
// to let the case go value by value.
template <class Record>
std::size_t Frame_Whole_Case(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch,
                             const Chunk& chunk, std::size_t i) {
  const std::int32_t* const at = chunk.values.data() + i;
  const std::int64_t count = at[0];
  if (count <= 0 || count > kLongCaseFrom) return 0;
  const std::size_t size = 3 + 2 * static_cast<std::size_t>(count);
  if (chunk.values.size() - i < size || at[2] < 0) return 0;
  std::int32_t lowest = 0;
  for (std::size_t k = 4; k < size; k += 2) lowest = std::min(lowest, at[k]);
  if (lowest < 0) return 0;
  // Whole cases that follow each other are one range of the chunk.
  if (batch.items.empty() || batch.items.back().kind != Kind::Small_Cases ||
      !batch.items.back().in_chunk || batch.items.back().end != i) {
    batch.items.push_back(
        {Kind::Small_Cases, i, i, framer.case_number, nullptr, nullptr, {}, true, 0});
  }
  batch.items.back().end = i + size;
  batch.case_lines.push_back(framer.line + chunk.lines[i + size - 1]);
  batch.case_sources.push_back(framer.source);
  ++framer.case_number;
  return size;
}

// The pairs of a long case from values[i] on, as long as they last in the
// chunk and hold no negative cost. Returns the values it took.
template <class Record>
std::size_t Frame_Long_Run(Basic_Framer<Record>& framer, Basic_Batch<Record>& batch,
                           const Chunk& chunk, std::size_t i) {
  const std::size_t pairs =
      std::min((chunk.values.size() - i) / 2, static_cast<std::size_t>(framer.count - framer.read));
  const std::int32_t* const at = chunk.values.data() + i;
  std::size_t taken = 0;
  while (taken < pairs && at[2 * taken + 1] >= 0) ++taken;
  if (taken == 0) return 0;
  // The warnings may follow the pairs: a part says nothing.
  framer.long_parts->parts.emplace_back();
  batch.items.push_back({Kind::Long_Part,
                         i,
                         i + 2 * taken,
                         framer.case_number,
                         framer.long_parts,
                         &framer.long_parts->parts.back(),
                         {},
                         true,
                         0,
                         static_cast<std::uint32_t>(framer.read)});
  for (std::size_t k = 0; k < taken; ++k) Warn(framer, batch, at[2 * k]);
  framer.read += static_cast<std::int32_t>(taken);
  if (framer.read == framer.count)
    Finish_Case(framer, batch, framer.line + chunk.lines[i + 2 * taken - 1]);
  return 2 * taken;
}

}  // namespace

template <class Record>
void Frame_Chunk(Basic_Framer<Record>& framer, const Chunk& chunk,
                 const std::vector<Source>& sources, Basic_Batch<Record>& into) {
  if (framer.want == Want::Nothing) return;
  if (chunk.source_starts) {
    framer.source = chunk.source;
    framer.line = 1;
    framer.after_newline = false;
  }
  const std::string& source = sources.at(framer.source).name;
  std::int64_t line = framer.line;  // of the value being framed
  try {
    for (std::size_t i = 0; i < chunk.values.size() && framer.want != Want::Nothing;) {
      if (framer.want == Want::Count) {
        if (const std::size_t taken = Frame_Whole_Case(framer, into, chunk, i)) {
          i += taken;
          continue;
        }
      }
      if (framer.want == Want::Time && framer.is_long) {
        if (const std::size_t taken = Frame_Long_Run(framer, into, chunk, i)) {
          i += taken;
          continue;
        }
      }
      line = framer.line + chunk.lines[i];
      Feed(framer, into, source, chunk.values[i], line);
      ++i;
    }
  } catch (const std::bad_alloc&) {
    framer.long_parts.reset();
    return Fail(framer, into, No_Memory_Error(source, line, framer.case_number));
  }
  if (framer.want == Want::Nothing) return;
  if (chunk.no_memory) {
    return Fail(framer, into, No_Memory_Error(source, line, framer.case_number));
  }
  if (chunk.has_bad_token) {
    const Token bad{Token_Kind::Not_Integer, 0, framer.line + chunk.bad_token_line};
    return Fail(framer, into, Token_Error(bad, source, chunk.bad_token, 0, framer.case_number));
  }
  framer.line += chunk.newlines;
  if (!chunk.bytes.empty()) framer.after_newline = chunk.ends_with_newline;
  if (chunk.error != 0) {
    const std::string& failed = sources[chunk.source].name;
    const Token read_failed{Token_Kind::Read_Failed, 0, 0};
    return Fail(framer, into, Token_Error(read_failed, failed, "", chunk.error, 0));
  }
  if (chunk.input_ends) {
    if (framer.want == Want::Count) {
      into.ends_run = true;
      framer.want = Want::Nothing;
      return;
    }
    const Token end{Token_Kind::End, 0, framer.line - framer.after_newline};
    return Fail(framer, into, Token_Error(end, source, "", 0, framer.case_number));
  }
  // The input may wait after this chunk, and then the warnings so far are
  // due, as if each had been written as its time was read.
  Warn_Pending(framer, into);
}

template void Frame_Chunk(Framer&, const Chunk&, const std::vector<Source>&, Batch&);
template void Frame_Chunk(Basic_Framer<Indexed_Student>&, const Chunk&, const std::vector<Source>&,
                          Basic_Batch<Indexed_Student>&);

}  // namespace select_students
