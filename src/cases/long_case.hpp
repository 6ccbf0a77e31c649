// A long case, taken in part by part on any thread and kept as one thread
// keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "cases/case.hpp"
#include "cases/intake.hpp"

namespace select_students {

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
  std::int32_t Count() const { return count_; }
  std::int32_t Gap() const { return gap_; }
  std::int32_t Budget() const { return budget_; }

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

}  // namespace select_students
