// The case reader: the program's reader and framer on the calling thread,
// each case handed over whole, with every student as read.
#include <cassert>
#include <deque>
#include <new>
#include <variant>

#include "cases/layout.hpp"
#include "driver/driver.hpp"
#include "library/library.hpp"
#include "report/report.hpp"

namespace select_students {

struct Case_Reader::State {
  State(Stream_Input input, std::int64_t first_case)
      : input(std::move(input)),
        reader(detail::Stream_Access::Sources(this->input), kSmallChunkForReading),
        framer(std::nullopt, first_case) {}

  // Chunks of the size a run on one thread reads.
  static constexpr std::size_t kSmallChunkForReading = std::size_t{64} << 10;

  Stream_Input input;
  Chunk_Reader reader;
  // No input size: a long case's list is made room for as it is read,
  // since the reader holds every student rather than the few a case keeps.
  Framer<Student> framer;
  Chunk chunk;
  Basic_Batch<Student> batch;
  std::deque<Stream_Case> ready;
  // The long case being read, and its students so far.
  std::shared_ptr<Long_Case<Student>> long_case;
  Stream_Case long_students;
  // The small cases being taken, and where the one being taken begins.
  const Small_Cases_Item* small = nullptr;
  std::int64_t small_number = 0;
  const std::int32_t* small_at = nullptr;
  std::optional<Read_Stop> stop;
  bool ended = false;
  Stream_Result result;

  void Read_Chunk();
  void Take_Small_Cases(const Small_Cases_Item& item);
  void Take_Part(const Long_Part_Item<Student>& item);
  void End(const std::optional<Input_Error>& error);
  // Where the case being read begins, or where reading is.
  Case_Place Place() const;
};

namespace {

void Append_Pairs(std::vector<Student>& students, const std::int32_t* pairs, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    students.push_back({Minutes_Of(pairs[2 * k]), pairs[2 * k + 1]});
  }
}

}  // namespace

void Case_Reader::State::Take_Small_Cases(const Small_Cases_Item& item) {
  const std::int32_t* const values = item.in_chunk ? chunk.tokens.data() : batch.values.data();
  small = &item;
  std::int64_t& number = small_number;
  number = item.first.case_number;
  for (const std::int32_t* at = values + item.begin; at < values + item.end; ++number) {
    small_at = at;
    const Case_Head head = Head_At(at);
    const std::int32_t* const pairs = at + kCaseHead;
    const auto count = static_cast<std::size_t>(head.count);
    // The framer leaves the costs of whole cases in a chunk to whoever
    // takes them, as the answer step does.
    const std::size_t fit = Pairs_Before_Negative_Cost(pairs, count);
    if (fit < count) {
      assert(item.in_chunk);
      const std::int32_t* const cost = pairs + 2 * fit + 1;
      const std::int64_t line = Line_In_Chunk(chunk, item.line_base,
                                              static_cast<std::size_t>(cost - chunk.tokens.data()));
      End(Refused_Value_Error(Input_Fault::Negative_Cost, item.first.source, line, number, *cost));
      return;
    }
    Stream_Case read;
    read.number = number;
    read.limits = {head.gap, head.budget};
    read.students.reserve(count);
    Append_Pairs(read.students, pairs, count);
    ready.push_back(std::move(read));
    at = pairs + 2 * count;
  }
  small = nullptr;
}

Case_Place Case_Reader::State::Place() const {
  if (small != nullptr) {
    Case_Place place = small->first;
    place.case_number = small_number;
    if (small->in_chunk) {
      place.line = Line_In_Chunk(chunk, small->line_base,
                                 static_cast<std::size_t>(small_at - chunk.tokens.data()));
    }
    return place;
  }
  return long_case ? long_case->Place() : Case_Place{};
}

void Case_Reader::State::Take_Part(const Long_Part_Item<Student>& item) {
  if (item.whole != long_case) {
    long_case = item.whole;
    long_students = {};
    long_students.number = long_case->Place().case_number;
    long_students.limits = {long_case->Gap(), long_case->Budget()};
  }
  const std::int32_t* const values = item.in_chunk ? chunk.tokens.data() : batch.values.data();
  Append_Pairs(long_students.students, values + item.begin, (item.end - item.begin) / 2);
}

void Case_Reader::State::End(const std::optional<Input_Error>& error) {
  ended = true;
  reader.Leave_Inputs(stop);
  if (!error) return;
  try {
    const std::string name = detail::Stream_Access::Name_Of(input, error->source);
    std::vector<char> room(Error_Room_For(name.size()));
    result.error_line = Error_Text(room, *error, name);
  } catch (const std::bad_alloc&) {
    result.error_line = kNoMemoryLine;  // short enough to fit where the string was
  }
  result.exit_status = static_cast<int>(Is_Refused(error->fault) ? Exit_Status::Refused_Input
                                                                 : Exit_Status::System_Failure);
  detail::Report_Failure(input, Run_Report{error, 0}, result);
}

void Case_Reader::State::Read_Chunk() {
  const bool more = reader.Next(chunk);
  Tokenize_Chunk(chunk);
  Cut_At_Source_End(chunk);
  framer.Frame(chunk, batch);
  if (batch.final_count) {
    if (const auto offset = Offset_After(chunk, *batch.final_count))
      stop = Read_Stop{chunk.source, *offset};
  }
  for (const Batch_Item<Student>& item : batch.items) {
    if (const auto* small = std::get_if<Small_Cases_Item>(&item)) {
      Take_Small_Cases(*small);
      if (ended) return;
    } else if (const auto* part = std::get_if<Long_Part_Item<Student>>(&item)) {
      Take_Part(*part);
    } else if (std::holds_alternative<Long_Case_Item<Student>>(item)) {
      ready.push_back(std::move(long_students));
      long_case.reset();
    }
  }
  if (batch.error || !more || batch.ends_run) End(batch.error);
}

Case_Reader::Case_Reader(Stream_Input input, std::int64_t first_case) {
  try {
    if (auto refused = detail::Refused_First_Case(first_case)) {
      state_ = std::make_unique<State>(Stream_Input::Bytes({}), 1);
      state_->ended = true;
      state_->result = std::move(*refused);
      return;
    }
    state_ = std::make_unique<State>(std::move(input), first_case);
  } catch (const std::bad_alloc&) {
    state_.reset();
  }
}

Case_Reader::~Case_Reader() = default;

std::optional<Stream_Case> Case_Reader::Next() {
  if (!state_) return std::nullopt;
  State& state = *state_;
  try {
    while (state.ready.empty() && !state.ended) state.Read_Chunk();
  } catch (const std::bad_alloc&) {
    // The cases read whole before it are still handed over.
    state.End(Case_Error(Input_Fault::No_Memory, state.Place()));
  }
  if (state.ready.empty()) return std::nullopt;
  Stream_Case next = std::move(state.ready.front());
  state.ready.pop_front();
  return next;
}

const Stream_Result& Case_Reader::Result() const {
  static const Stream_Result kNoMemory = detail::No_Memory_Result();
  return state_ ? state_->result : kNoMemory;
}

}  // namespace select_students
