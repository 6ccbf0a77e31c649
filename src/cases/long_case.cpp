// Long_Case: a long case's parts taken in on any thread, and joined into
// its list in input order.
#include "cases/long_case.hpp"

#include <cassert>
#include <new>
#include <utility>

#include "cases/layout.hpp"

namespace select_students {

namespace {

// The largest table that parts start from: 16,384 slots, 192 KiB.
constexpr std::size_t kMostSeedSlots = std::size_t{1} << 14;

}  // namespace

template <class Record>
Long_Case<Record>::Long_Case(std::int32_t count, std::int32_t gap, std::int32_t budget,
                             Case_Place place, std::size_t most_students)
    : count_(count),
      gap_(gap),
      budget_(budget),
      place_(place),
      intake_(detail::Start_Intake(count, budget, gap)) {
  assert(count > 0 && budget >= 0);
  list_merges_ = !intake_.slots.empty();
  if (most_students == 0) return;
  try {
    detail::Make_Room(list_, std::min(most_students, static_cast<std::size_t>(count)));
  } catch (const std::bad_alloc&) {
    // Then the list grows as the students come, as it does when the input's
    // size is not known, and runs out of memory only if they do not fit.
  }
}

template <class Record>
typename Long_Case<Record>::Part& Long_Case<Record>::Add_Part() {
  const std::lock_guard lock(mutex_);
  Part& part = parts_.emplace_back();
  part.index = parts_.size() - 1;
  return part;
}

template <class Record>
void Long_Case<Record>::Take_In_Part(Part& part, std::span<const std::int32_t> pairs,
                                     std::uint32_t first_index,
                                     const std::function<void(std::int32_t hhmm)>& warn) {
  assert(pairs.size() % 2 == 0);
  // Warned about in the same pass, while each time is at hand: a pass of
  // its own over 5,000,000 students took 8% of one thread's time.
  const auto take_all = [&](detail::Intake& intake, std::vector<Record>& into) {
    Walk_Checked_Pairs(
        pairs.data(), pairs.size() / 2, static_cast<bool>(warn),
        [&](std::int32_t hhmm) { warn(hhmm); },
        [&](std::size_t k, std::int32_t hhmm, std::int32_t cost) {
          detail::Take_In_As_Read(intake, into, hhmm, cost,
                                  first_index + static_cast<std::uint32_t>(k));
        });
  };
  // The part that follows the list goes straight into it, as one thread
  // takes a case in; any other is taken in on its own and merged later.
  // Either way, and with a seed or without, the list ends the same: going
  // straight in spares merging the part again, and a seed spares it only
  // students that would lose to the list's.
  bool into_list = false;
  std::size_t list_times = 0;
  bool list_merges = false;
  std::shared_ptr<const detail::Intake_Seed> seed;
  Part_Room room;
  {
    const std::lock_guard lock(mutex_);
    into_list = !list_busy_ && list_parts_ == part.index;
    list_busy_ = list_busy_ || into_list;
    list_times = list_times_;
    list_merges = list_merges_;
    if (!into_list) {
      seed = seed_;
      if (!rooms_.empty()) {
        room = std::move(rooms_.back());
        rooms_.pop_back();
      }
    }
  }
  if (into_list) {
    take_all(intake_, list_);
    std::shared_ptr<const detail::Intake_Seed> next_seed = Next_Seed();
    const std::lock_guard lock(mutex_);
    Part_Joined(std::move(next_seed));
  } else {
    // Its own room, of its own size: the list's first reservation, and the
    // huge pages it is advised to, are for the list alone. Its table starts
    // as large as the list's times say it will grow: 5,000,000 students
    // over 6,000 times took 0.082 s on two threads with a table grown part
    // by part, and 0.065 s so. It is kept from part to part, as is the room
    // a part that merges is taken into before it keeps only what it merged
    // to: fresh memory for each part took a page fault every 4 KiB, 6,000 on
    // 5,000,000 students over 6,000 times on two threads.
    //
    // Where the list has a seed, the part starts from the list's times, so
    // that it keeps only students cheaper than the list's, rather than a
    // student of every time it holds, each to be merged again as it joins:
    // with 1,480 times, a part of 256 KiB kept one student in twenty.
    //
    // Once the list has stopped merging, the part merges nothing either, as
    // one thread would append its students. With a table for each part,
    // which kept fewer of them than one thread keeps, 10M students of
    // distinct times took 0.200 s on two CPUs against 0.186 s without, and
    // 0.073 s against 0.065 s on 15.
    detail::Intake intake =
        seed != nullptr ? detail::Start_Seeded_Intake(count_, budget_, *seed, std::move(room.slots))
        : list_merges ? detail::Start_Intake(count_, budget_, gap_, detail::kMergeFrom, list_times,
                                             std::move(room.slots))
                      : detail::Intake{count_, budget_, {}, 0, false};
    if (intake.slots.empty()) {
      part.students.reserve(pairs.size() / 2);
      take_all(intake, part.students);
    } else {
      room.students.clear();
      room.students.reserve(pairs.size() / 2);
      take_all(intake, room.students);
      part.students.assign(room.students.begin(), room.students.end());
    }
    room.slots = std::move(intake.slots);
    const std::lock_guard lock(mutex_);
    part.done = true;
    try {
      rooms_.push_back(std::move(room));
    } catch (const std::bad_alloc&) {
      // A room only spares the next part fresh memory: this one goes.
    }
  }
  Absorb_Done_Parts();
}

template <class Record>
bool Long_Case<Record>::Joins_Cheaply(std::size_t pairs) {
  const std::lock_guard lock(mutex_);
  return list_merges_ && list_times_ * 4 <= pairs;
}

template <class Record>
void Long_Case<Record>::Absorb_Done_Parts() {
  std::unique_lock lock(mutex_);
  while (!list_busy_ && list_parts_ < parts_.size() && parts_[list_parts_].done) {
    Part& next = parts_[list_parts_];
    list_busy_ = true;
    lock.unlock();
    detail::Take_In_All(intake_, list_, std::span<const Record>(next.students));
    next.students = std::vector<Record>{};
    std::shared_ptr<const detail::Intake_Seed> next_seed = Next_Seed();
    lock.lock();
    Part_Joined(std::move(next_seed));
  }
}

template <class Record>
std::shared_ptr<const detail::Intake_Seed> Long_Case<Record>::Next_Seed() const {
  // Seeded again only once the list holds an eighth more times, or twice the
  // parts, as a seed stays true: the list's costs only fall, so a student at
  // or over a seed's cost loses to the list's whenever it comes. But a seed
  // grows loose as they fall: one kept from the list's first parts had each
  // later part of 2M students over 1,480 times keep one student in 26, and
  // seeded again as the parts double, on two CPUs, that case took 0.0155 s
  // against 0.0164 s, 5M students over 6,000 times 0.0285 s against 0.0303.
  // Doubling bounds the copies by the log of the parts. A table of many
  // times would cost its parts more to copy than it spares them.
  if (intake_.slots.empty() || intake_.slots.size() > kMostSeedSlots) return nullptr;
  // list_parts_ + 1: the parts in the list once this one has joined.
  if (seed_ != nullptr && intake_.distinct_times <= seed_->distinct_times * 9 / 8 &&
      list_parts_ + 1 < 2 * seed_parts_) {
    return seed_;
  }
  try {
    return std::make_shared<const detail::Intake_Seed>(detail::Seed_Of(intake_));
  } catch (const std::bad_alloc&) {
    return seed_;  // still true, only looser
  }
}

template <class Record>
void Long_Case<Record>::Part_Joined(std::shared_ptr<const detail::Intake_Seed> next_seed) {
  ++list_parts_;
  list_busy_ = false;
  list_times_ = intake_.distinct_times;
  list_merges_ = !intake_.slots.empty();
  if (next_seed != seed_) {
    seed_ = std::move(next_seed);
    seed_parts_ = list_parts_;
  }
}

template <class Record>
Basic_Case<Record> Long_Case<Record>::Take_Whole() {
  Absorb_Done_Parts();
  const std::lock_guard lock(mutex_);
  assert(list_parts_ == parts_.size());
  parts_.clear();
  intake_.slots = {};
  seed_ = nullptr;
  rooms_ = {};
  return {gap_, budget_, std::move(list_)};
}

template class Long_Case<Student>;
template class Long_Case<Indexed_Student>;

}  // namespace select_students
