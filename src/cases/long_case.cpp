#include <cassert>
#include <utility>

#include "cases/cases.hpp"

namespace select_students {

template <class Record>
Long_Case<Record>::Long_Case(std::int32_t count, std::int32_t gap, std::int32_t budget,
                             Case_Place place)
    : count_(count),
      gap_(gap),
      budget_(budget),
      place_(place),
      intake_(detail::Start_Intake(count, budget, gap)) {
  assert(count > 0 && budget >= 0);
}

template <class Record>
typename Long_Case<Record>::Part& Long_Case<Record>::Add_Part() {
  const std::lock_guard lock(mutex_);
  Part& part = parts_.emplace_back();
  part.index = parts_.size() - 1;
  return part;
}

template <class Record>
void Long_Case<Record>::Take_In_Part(Part& part, std::span<const Block_Token> pairs,
                                     std::uint32_t first_index) {
  assert(pairs.size() % 2 == 0);
  const auto take_all = [&](detail::Intake& intake, std::vector<Record>& into) {
    std::uint32_t index = first_index;
    for (std::size_t i = 0; i < pairs.size(); i += 2, ++index) {
      detail::Take_In_As_Read(intake, into, pairs[i].value, pairs[i + 1].value, index);
    }
  };
  // The part that follows the list goes straight into it, as one thread
  // takes a case in; any other is taken in on its own and merged later.
  bool into_list = false;
  {
    const std::lock_guard lock(mutex_);
    into_list = !list_busy_ && list_parts_ == part.index;
    list_busy_ = list_busy_ || into_list;
  }
  if (!into_list) {
    // Its own room, of its own size: the list's first reservation, and the
    // huge pages it is advised to, are for the list alone.
    detail::Intake intake = detail::Start_Intake(count_, budget_, gap_);
    part.students.reserve(pairs.size() / 2);
    take_all(intake, part.students);
    // Parts wait until the case is whole: one that merged down to a few
    // times must not keep the room of all its pairs meanwhile.
    if (part.students.size() < part.students.capacity() / 2) part.students.shrink_to_fit();
    return;
  }
  take_all(intake_, list_);
  const std::lock_guard lock(mutex_);
  ++list_parts_;
  list_busy_ = false;
}

template <class Record>
Basic_Case<Record> Long_Case<Record>::Take_Whole() {
  const std::lock_guard lock(mutex_);
  // In input order, so that of equal times the first cheapest is kept.
  for (auto part = parts_.begin(); part != parts_.end(); ++part) {
    if (!intake_.slots.empty()) {
      for (const Record& student : part->students) detail::Take_In(intake_, list_, student);
    } else {
      // Past merging, the rest is copied as it is, into room made once.
      if (list_.size() == list_.capacity()) {
        std::size_t size = list_.size();
        for (auto rest = part; rest != parts_.end(); ++rest) size += rest->students.size();
        detail::Reserve_List(list_, size);
      }
      list_.insert(list_.end(), part->students.begin(), part->students.end());
    }
    part->students = std::vector<Record>{};
  }
  parts_.clear();
  intake_.slots = {};
  return {gap_, budget_, std::move(list_)};
}

template class Long_Case<Student>;
template class Long_Case<Indexed_Student>;

}  // namespace select_students
