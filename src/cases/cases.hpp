// Turns integers into a case: the gap, the budget and, in input order, the
// students that its answer may need, with each HHMM time converted to
// minutes.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "select_students/select_students.hpp"  // Minutes_Of, Is_Illegal_Time
#include "student.hpp"
#include "tokens/tokens.hpp"

namespace select_students {

// Record is Student, or Indexed_Student when the chosen students are to be
// named.
template <class Record>
struct Basic_Case {
  std::int32_t gap = 0;
  std::int32_t budget = 0;
  std::vector<Record> students;
};

using Case = Basic_Case<Student>;
using Indexed_Case = Basic_Case<Indexed_Student>;

enum class Input_Fault {
  Not_Integer,       // a token is not an integer
  Out_Of_Range,      // a token is a sign and digits beyond 32 bits
  Ends_Inside_Case,  // the input ends before the case does
  Negative_Budget,
  Negative_Cost,
  Unreadable,  // opening or reading an input failed
  No_Memory,   // memory ran out for the case
  Internal,    // the case's selection does not match its answer
};

// Whether the bytes themselves are to blame, rather than the system or the
// program.
constexpr bool Is_Refused(Input_Fault fault) {
  return fault == Input_Fault::Not_Integer || fault == Input_Fault::Out_Of_Range ||
         fault == Input_Fault::Ends_Inside_Case || fault == Input_Fault::Negative_Budget ||
         fault == Input_Fault::Negative_Cost;
}

// No input is to blame.
constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// Why the run stops early. It holds in place all that its message needs, so
// that running out of memory can still be reported.
struct Input_Error {
  Input_Fault fault;
  std::size_t source = kNoSource;  // index of the input to blame
  std::int64_t line = 0;           // 0 when no line is to blame
  std::int64_t case_number = 0;
  std::int64_t value = 0;  // the negative budget or cost; the errno value of a failed read
  Kept_Token token;        // the token that is not a 32-bit integer
};

// Where a case starts: its number and the source and line of its student
// count, where running out of memory for it is reported.
struct Case_Place {
  std::int64_t case_number = 0;
  std::size_t source = kNoSource;
  std::int64_t line = 0;
};

// The error of the case at place as a whole: memory ran out for it, or its
// selection did not match its answer.
inline Input_Error Case_Error(Input_Fault fault, const Case_Place& place) {
  return {fault, place.source, place.line, place.case_number, 0, {}};
}

namespace detail {

// Decides, as each student is read, whether the case's list needs it. The
// list stays in input order, and for every time it keeps a cheapest student
// of that time that fits the budget, so the case's answer is unchanged; but
// a long case of few distinct times never grows a long list, which spares
// the memory, the page faults and the ordering of millions of records.
struct Intake {
  std::int32_t count;  // students the case announces
  std::int32_t budget;
  // Open addressing over times: a time, the cost of the student kept for
  // it and 1 + that student's list index, or index 0 for a free slot, or
  // kSeeded for a time that only an earlier list holds, at that cost. The
  // cost is the list's, kept here so that weighing a student against the
  // one kept reads the slot alone. Empty unless students of one time are
  // being merged, which they are only when equal times exclude each other
  // and the case is long enough to repay the table.
  struct Slot {
    std::int32_t time;
    std::int32_t cost;
    std::uint32_t index;
  };
  std::vector<Slot> slots;
  std::size_t distinct_times = 0;
  bool scattered = false;  // whether times are hashed rather than placed at their low bits
};

// The index of a slot of a table seeded from an earlier list's: a student
// of that time must cost less than the slot's cost to be kept, and none is
// in this list yet.
constexpr std::uint32_t kSeeded = std::numeric_limits<std::uint32_t>::max();

// A merging list's table as it stood, for a later part of its case to start
// from: its times, each at the cost of the student kept for it, and seeded.
struct Intake_Seed {
  std::vector<Intake::Slot> slots;
  std::size_t distinct_times;
  bool scattered;
};
Intake_Seed Seed_Of(const Intake& intake);

// Shorter cases are thinned faster after ordering, by one pass over the
// ordered list; merging pays once the list would fill many pages.
constexpr std::int32_t kMergeFrom = 65536;

// The table of an intake that merges, sized for count students, or for
// expected_times distinct times if there are any, in the memory of room.
Intake Start_Merging_Intake(std::int32_t count, std::int32_t budget, std::size_t expected_times,
                            std::vector<Intake::Slot> room);

// merge_from is a parameter so that tests can merge short cases. A table
// that merges is sized for expected_times distinct times if there are any,
// so that it need not grow on the way, and starts in the memory of room,
// so that a table kept from use to use needs no allocation. Inline, as a
// batch of small cases starts one for each.
inline Intake Start_Intake(std::int32_t count, std::int32_t budget, std::int32_t gap,
                           std::int32_t merge_from = kMergeFrom, std::size_t expected_times = 0,
                           std::vector<Intake::Slot> room = {}) {
  assert(count >= 0 && budget >= 0);
  if (Equal_Times_Exclude(gap) && count >= merge_from) {
    return Start_Merging_Intake(count, budget, expected_times, std::move(room));
  }
  room.clear();
  return Intake{count, budget, std::move(room), 0, false};
}

// An intake that merges from the seed's table, copied into room. Such a list
// keeps only students cheaper than the seed's of their time: one of a time
// that the seed holds at a cost no higher would lose to the earlier list's
// student anyway, as it merges into it.
Intake Start_Seeded_Intake(std::int32_t count, std::int32_t budget, const Intake_Seed& seed,
                           std::vector<Intake::Slot> room);

// Moves the list to room for wanted students, advised to huge pages before
// they move in.
template <class Record>
void Make_Room(std::vector<Record>& students, std::size_t wanted);

// Where the table of the given size, a power of two, places a time first:
// at its own low bits, or hashed if the table is scattered.
inline std::size_t Slot_Of(std::int32_t time, std::size_t slots, bool scattered) {
  if (!scattered) return static_cast<std::uint32_t>(time) & (slots - 1);
  // Fibonacci hashing: the top bits of the 32-bit product with 2^32 / phi,
  // shifted in 64 bits so that a table of one slot shifts by less than the
  // width.
  const std::uint64_t hash =
      static_cast<std::uint32_t>(static_cast<std::uint32_t>(time) * 0x9E3779B1u);
  return static_cast<std::size_t>((hash << std::countr_zero(slots)) >> 32);
}

// The parts of Take_In for a time the table does not hold yet, found free at
// slot that many slots past its own, and for a student that the list must
// grow for. Out of line, so that where nearly every student merges into a
// time the table holds, or is simply stored, it costs a few instructions
// where it is read.
template <class Record>
void Take_In_New_Time(Intake& intake, std::vector<Record>& students, Record student,
                      std::size_t slot, std::size_t probes);
template <class Record>
void Append_Growing(Intake& intake, std::vector<Record>& students, Record student);
// A student cheaper than the seed's of its time, found at slot.
template <class Record>
void Take_In_Seeded_Time(Intake& intake, std::vector<Record>& students, Record student,
                         std::size_t slot);

// Take_In for a student that fits the budget, while the table merges.
template <class Record>
inline void Merge_In(Intake& intake, std::vector<Record>& students, Record student) {
  Intake::Slot* const slots = intake.slots.data();
  const std::size_t mask = intake.slots.size() - 1;
  std::size_t slot = Slot_Of(student.time, intake.slots.size(), intake.scattered);
  std::size_t probes = 0;
  for (; slots[slot].index != 0; slot = (slot + 1) & mask, ++probes) {
    if (slots[slot].time != student.time) continue;
    if (Replaces(student, slots[slot])) [[unlikely]] {
      if (slots[slot].index == kSeeded) return Take_In_Seeded_Time(intake, students, student, slot);
      // The slot holds the kept student's cost: the whole record moves, so
      // an index goes with its student.
      students[slots[slot].index - 1] = student;
      slots[slot].cost = student.cost;
    }
    return;
  }
  Take_In_New_Time(intake, students, student, slot, probes);
}

// Stores the student in the list, merges it into the student kept for its
// time, or leaves it out. This is the only place where students over the
// budget are left out: the searches are exact without that, only slower.
template <class Record>
inline void Take_In(Intake& intake, std::vector<Record>& students, Record student) {
  assert(student.cost >= 0);
  if (student.cost > intake.budget) return;  // no selection can afford it
  if (!intake.slots.empty()) return Merge_In(intake, students, student);
  if (students.size() < students.capacity()) [[likely]] {
    students.push_back(student);
    return;
  }
  Append_Growing(intake, students, student);
}

// Take_In for students that were taken in once already, as a part's, in
// order: equal times merge across them, and past merging they are copied
// in bulk.
template <class Record>
void Take_In_All(Intake& intake, std::vector<Record>& students, std::span<const Record> more);

// Take_In for a student as read: its HHMM time, its cost and its position
// in the case.
template <class Record>
void Take_In_As_Read(Intake& intake, std::vector<Record>& students, std::int32_t hhmm,
                     std::int32_t cost, std::uint32_t position) {
  Take_In(intake, students, Record_Of<Record>(Minutes_Of(hhmm), cost, position));
}

}  // namespace detail

// The students of a long case, taken in part by part, each part from one
// chunk and on any thread. The list is kept as one thread keeps it: each
// part merges equal times where it can, and parts that could not go
// straight into the list are merged again as they join it, so what is kept
// does not depend on how the input was cut.
template <class Record>
class Long_Case {
 public:
  // When the input is known to hold at most most_students more students,
  // 0 if not, the list is made room for at once, which spares copying it
  // as it grows and the fresh pages of each copy: on 10,000,000 students a
  // tenth of one core's time.
  Long_Case(std::int32_t count, std::int32_t gap, std::int32_t budget, Case_Place place,
            std::size_t most_students = 0);

  const Case_Place& Place() const { return place_; }

  // Whether a part of that many pairs, taken in on its own, would join the
  // list at a small part of the cost of taking it in: the list merges equal
  // times and holds at most a quarter as many as the part has pairs.
  bool Joins_Cheaply(std::size_t pairs);

  // One part's students, kept apart until the case is whole unless they
  // went straight into the list.
  struct Part {
    std::vector<Record> students;
    std::size_t index = 0;  // among the parts
    bool done = false;      // taken in on its own, set under the lock
  };

  // Room for the next part, in input order; for the framer alone. Stays
  // where it is as more are added.
  Part& Add_Part();

  // Takes in the part's pairs of HHMM times and costs, the first of them
  // read at first_index in the case, and hands each illegal time to warn,
  // in order, unless warn is empty. Parts may come in any order and on any
  // thread, each once.
  void Take_In_Part(Part& part, std::span<const std::int32_t> pairs, std::uint32_t first_index,
                    const std::function<void(std::int32_t hhmm)>& warn);

  // The whole case, once every part is taken in; the parts go.
  Basic_Case<Record> Take_Whole();

 private:
  // Moves the parts that follow the list and are done into it, in order,
  // so that few wait apart: their memory is what one thread would use.
  void Absorb_Done_Parts();
  // By the thread that holds the list, once a part has gone into it: the
  // seed for the parts after, made before the lock is taken, since copying a
  // table under it would hold up every thread that takes in a part.
  std::shared_ptr<const detail::Intake_Seed> Next_Seed() const;
  // Then, under the lock.
  void Part_Joined(std::shared_ptr<const detail::Intake_Seed> next_seed);

  std::int32_t count_;
  std::int32_t gap_;
  std::int32_t budget_;
  Case_Place place_;
  std::mutex mutex_;
  // The list so far, in input order: the first list_parts_ parts went into
  // it, and while no part is going in, the next may.
  std::vector<Record> list_;
  detail::Intake intake_;
  std::size_t list_parts_ = 0;
  bool list_busy_ = false;
  std::size_t list_times_ = 0;  // the list's distinct times when a part last joined it
  bool list_merges_ = false;    // whether it merged equal times then
  std::deque<Part> parts_;      // in input order
  // The list's table as it stood when it last held notably more times or
  // parts, for parts taken in on their own; null while it holds none or too
  // many times. seed_parts_ is list_parts_ as it was made.
  std::shared_ptr<const detail::Intake_Seed> seed_;
  std::size_t seed_parts_ = 0;
  // Room for the parts taken in on their own, free for the next part on any
  // thread; no more than there are parts at once. The case owns them rather
  // than each thread, as a thread_local with a destructor is freed before
  // that destructor runs under MinGW-w64's emulated TLS (GCC bug 80816): a
  // worker that ended read freed memory.
  struct Part_Room {
    std::vector<detail::Intake::Slot> slots;
    std::vector<Record> students;
  };
  std::vector<Part_Room> rooms_;
};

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

// Cases of more students than this are taken in part by part as they are
// framed.
constexpr std::int32_t kLongCaseFrom = 4096;

// The rules of the case grammar on its values, each here alone. The framer
// asks them value by value and as it hops over whole cases and a long
// case's pairs; the answer step asks the last of them of the costs that
// the framer leaves to it; the library asks them of its arguments.
constexpr bool Ends_The_Run(std::int32_t count) { return count <= 0; }
constexpr bool Is_Long_Case(std::int32_t count) { return count > kLongCaseFrom; }
constexpr bool Is_Refused_Budget(std::int32_t budget) { return budget < 0; }
constexpr bool Is_Refused_Cost(std::int32_t cost) { return cost < 0; }

// Hops through the values of consecutive chunks in input order: count, gap,
// budget and the pairs. It checks what only order can tell (a bad token, a
// negative budget or cost, the end of the input inside a case) and leaves
// the rest of the work on a case to whichever thread answers its batch:
// the costs of whole small cases in a chunk too, which that thread checks
// by the rule above. The only one that finds where cases lie.
template <class Record>
class Framer {
 public:
  // The size of all the inputs together, when known, bounds how many
  // students a case can hold.
  explicit Framer(std::optional<std::uint64_t> input_size = std::nullopt)
      : input_size_(input_size) {}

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
  void Warn(Basic_Batch<Record>& batch, std::int32_t hhmm);
  void Warn_Pending(Basic_Batch<Record>& batch);
  void Fail(Basic_Batch<Record>& batch, Input_Error error);
  Input_Error Error_Here(Input_Fault fault, std::int64_t line) const;
  // At most how many students the input holds from the chunk being framed
  // on, or 0 when that is not known (or none).
  std::size_t Most_Students() const;
  // The line of the chunk's token at index at.
  std::int64_t Line_Of(std::size_t at) const;

  Want want_ = Want::Count;
  Case_Place place_{1, kNoSource, 0};  // of the case being framed, or the next
  std::int32_t count_ = 0;             // students the case announces
  std::int32_t read_ = 0;              // students read so far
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
