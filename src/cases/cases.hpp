// Turns integers into a case: the gap, the budget and, in input order, the
// students that its answer may need, with each HHMM time converted to
// minutes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  Refused,     // the bytes are not a valid stream of cases
  Unreadable,  // opening or reading failed
  No_Memory,   // memory ran out while the case was read
  Stopped,     // the reader was stopped because output failed
};

// Why reading stopped early.
struct Input_Error {
  Input_Fault fault;
  std::string source;  // the input's name, empty for standard input
  std::int64_t line;   // 0 when no input line is to blame
  std::string message;
};

// The error for a token that should have been an integer and was not; also
// used for the student count, which is read outside a case.
Input_Error Token_Error(const Token_Stream& stream, const Token& token, std::int64_t case_number);

// The same from its parts: the source's name, the opening bytes of a token
// that is not an integer and the errno value of a failed read.
Input_Error Token_Error(const Token& token, const std::string& source, std::string_view bad_token,
                        int error, std::int64_t case_number);

// The error for a budget or a cost below 0; what names which.
Input_Error Negative_Error(std::string_view what, const std::string& source, const Token& token);

// The error for running out of memory while case case_number was read or
// answered; line is where reading was.
Input_Error No_Memory_Error(const std::string& source, std::int64_t line, std::int64_t case_number);

// Reads the rest of case case_number, whose student count has been read,
// into into. on_illegal_time runs for each time whose minute part exceeds
// 59, in input order, as soon as the time is read.
template <class Record>
std::optional<Input_Error> Read_Case(Token_Stream& stream, std::int32_t count,
                                     std::int64_t case_number, Basic_Case<Record>& into,
                                     const std::function<void(std::int32_t hhmm)>& on_illegal_time);

namespace detail {

// Decides, as each student is read, whether the case's list needs it. The
// list stays in input order, and for every time it keeps a cheapest student
// of that time that fits the budget, so the case's answer is unchanged; but
// a long case of few distinct times never grows a long list, which spares
// the memory, the page faults and the ordering of millions of records.
struct Intake {
  std::int32_t count;  // students the case announces
  std::int32_t budget;
  // Open addressing over times: a time and 1 + the list index of the
  // student kept for it, or index 0 for a free slot. Empty unless students
  // of one time are being merged, which they are only when equal times
  // exclude each other and the case is long enough to repay the table.
  struct Slot {
    std::int32_t time;
    std::uint32_t index;
  };
  std::vector<Slot> slots;
  std::size_t distinct_times = 0;
};

// Shorter cases are thinned faster after ordering, by one pass over the
// ordered list; merging pays once the list would fill many pages.
constexpr std::int32_t kMergeFrom = 65536;

// merge_from is a parameter so that tests can merge short cases.
Intake Start_Intake(std::int32_t count, std::int32_t budget, std::int32_t gap,
                    std::int32_t merge_from = kMergeFrom);

// Stores the student in the list, merges it into the student kept for its
// time, or leaves it out. This is the only place where students over the
// budget are left out: the searches are exact without that, only slower.
template <class Record>
void Take_In(Intake& intake, std::vector<Record>& students, Record student);

// Take_In for a student as read: its HHMM time, its cost and its position
// in the case.
template <class Record>
void Take_In_As_Read(Intake& intake, std::vector<Record>& students, std::int32_t hhmm,
                     std::int32_t cost, std::uint32_t position) {
  Take_In(intake, students, Record_Of<Record>(Minutes_Of(hhmm), cost, position));
}

}  // namespace detail

// The students of a long case, taken in part by part, each part from one
// chunk and on any thread; parts stay where they are as more are added.
// Record is that of the case's list, as in Basic_Case.
template <class Record>
struct Long_Case_Parts {
  std::int32_t count = 0;  // students the case announces
  std::int32_t gap = 0;
  std::int32_t budget = 0;
  std::deque<std::vector<Record>> parts;  // in input order
  // Whether parts still merge equal times. A part that finds them mostly
  // distinct clears it, for itself and the parts that start after: then
  // the hash table costs more than it saves. Which parts merged changes
  // no answer and no selection, since ordering and thinning the joined
  // list keep the first cheapest student of each time either way.
  std::atomic<bool> merging = true;
};

enum class Batch_Item_Kind {
  Small_Cases,  // values[begin, end): each case's count, gap, budget, then its pairs
  Long_Part,    // values[begin, end): pairs of a long case, to take into *part
  Long_Case,    // the long case of long_parts is whole: to order and answer
  Warnings,     // values[begin, end): times to warn about, as read
  Error,        // the run ends here with error
};

// Whole cases framed from chunks in input order, for answering on any
// thread. Small cases travel as their values; a long case as parts, which
// are taken in as they come, so that its memory is what taking it in takes.
template <class Record>
struct Basic_Batch {
  struct Item {
    using Kind = Batch_Item_Kind;
    Kind kind;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t case_number = 0;  // of the first case
    std::shared_ptr<Long_Case_Parts<Record>> long_parts;
    std::vector<Record>* part = nullptr;
    Input_Error error{};
    // Whether the values are the chunk's, which saves copying the cases
    // that lie wholly in it, rather than the batch's.
    bool in_chunk = false;
    std::int32_t warned = 0;  // the first case's times already warned about
    // For a Long_Part: its first pair's place in the case, from 0.
    std::uint32_t first_index = 0;
  };
  std::vector<std::int32_t> values;
  // For each small case, and for a long one: the source and line of its
  // last token, where running out of memory is reported.
  std::vector<std::int64_t> case_lines;
  std::vector<std::size_t> case_sources;
  std::vector<Item> items;
  bool ends_run = false;  // nothing is framed after this batch
};

using Batch = Basic_Batch<Student>;

enum class Framer_Want { Count, Gap, Budget, Time, Cost, Nothing };

// The state of framing between chunks.
template <class Record>
struct Basic_Framer {
  using Want = Framer_Want;
  Want want = Want::Count;
  std::int64_t case_number = 1;
  std::int32_t count = 0;  // students the case announces
  std::int32_t read = 0;   // students read so far
  // A small case so far, laid out as in a batch, and how many of its times
  // have been warned about.
  std::vector<std::int32_t> pending;
  std::int32_t warned = 0;
  // A long case so far.
  bool is_long = false;
  std::int32_t time = 0;
  std::shared_ptr<Long_Case_Parts<Record>> long_parts;
  // Where reading is: the chunk's source and the line its bytes start on.
  std::size_t source = 0;
  std::int64_t line = 1;
  bool after_newline = false;
};

using Framer = Basic_Framer<Student>;

// Cases of more students than this are taken in part by part as they are
// framed.
constexpr std::int32_t kLongCaseFrom = 4096;

// Frames the chunk's values, which must follow the last chunk framed, into
// the batch. names are the sources' names.
template <class Record>
void Frame_Chunk(Basic_Framer<Record>& framer, const Chunk& chunk,
                 const std::vector<Source>& sources, Basic_Batch<Record>& into);

}  // namespace select_students
