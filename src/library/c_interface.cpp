// The C interface: every exception becomes its return code here, since none
// may unwind into C, and a refused argument becomes a call's report.
#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "library/library.hpp"
#include "select_students/select_students.h"

namespace {

using select_students::Limits;
using select_students::detail::kMostStudents;
using select_students::detail::Refused;
using select_students::detail::Refused_Argument;
using select_students::detail::Students_View;

// The size of the first version of the call struct, whose fields are all
// that this version writes; later versions only add fields after them.
constexpr std::size_t kFirstCallSize = offsetof(select_students_call, most) + sizeof(std::size_t);

// The call's job count, where its size covers the field; 1 for one made
// before there was one, and for the functions without a call struct.
unsigned Jobs_Of(const select_students_call* call) {
  if (call == nullptr || call->size < offsetof(select_students_call, jobs) + sizeof(call->jobs)) {
    return 1;
  }
  return call->jobs;
}

// Where a call says what it refused: nowhere for the functions without a
// call struct.
class Report {
 public:
  explicit Report(select_students_call* call) : call_(call) {
    if (call_ == nullptr) return;
    call_->refused = SELECT_STUDENTS_REFUSED_NONE;
    call_->value = 0;
    call_->index = 0;
    call_->count = 0;
    call_->most = 0;
  }

  void Refuse(int refused) const {
    if (call_ != nullptr) call_->refused = refused;
  }

  void Refuse(const Refused_Argument& refused) const {
    if (call_ == nullptr) return;
    switch (refused.argument) {
      case Refused::Count:
        call_->refused = SELECT_STUDENTS_REFUSED_COUNT;
        call_->count = refused.count;
        call_->most = kMostStudents;
        return;
      case Refused::Budget:
        call_->refused = SELECT_STUDENTS_REFUSED_BUDGET;
        call_->value = refused.value;
        return;
      case Refused::Cost:
        call_->refused = SELECT_STUDENTS_REFUSED_COST;
        call_->value = refused.value;
        call_->index = refused.index;
        return;
    }
  }

 private:
  select_students_call* call_;
};

// Whether a call struct can hold the report. Of one too small for it, only
// refused is written, where its size covers that field.
bool Takes_Report(select_students_call* call) {
  if (call == nullptr) return false;
  if (call->size >= kFirstCallSize) return true;
  if (call->size >= offsetof(select_students_call, refused) + sizeof(call->refused)) {
    call->refused = SELECT_STUDENTS_REFUSED_SIZE;
  }
  return false;
}

template <class Search>
std::int64_t Guarded(const Search& search, const Report& report) noexcept {
  try {
    return search();
  } catch (const Refused_Argument& refused) {
    report.Refuse(refused);
    return SELECT_STUDENTS_BAD_ARGUMENT;
  } catch (const std::invalid_argument&) {
    return SELECT_STUDENTS_BAD_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return SELECT_STUDENTS_NO_MEMORY;
  } catch (...) {
    return SELECT_STUDENTS_INTERNAL_ERROR;
  }
}

// Null arrays are fine for an empty case, since no element is then read. Callers test this first
// because Students_View reads through the pointers unchecked.
bool Arrays_Missing(const std::int32_t* times, const std::int32_t* costs, std::size_t n) {
  return n > 0 && (times == nullptr || costs == nullptr);
}

std::int64_t Largest(const std::int32_t* times, const std::int32_t* costs, std::size_t n,
                     Limits limits, const Report& report, unsigned jobs) noexcept {
  if (Arrays_Missing(times, costs, n)) {
    report.Refuse(SELECT_STUDENTS_REFUSED_POINTER);
    return SELECT_STUDENTS_BAD_ARGUMENT;
  }
  return Guarded(
      [&] {
        return select_students::detail::Largest_Selection(Students_View(times, costs, n), limits,
                                                          jobs);
      },
      report);
}

std::int64_t Choose(const std::int32_t* times, const std::int32_t* costs, std::size_t n,
                    Limits limits, std::size_t* chosen, const Report& report,
                    unsigned jobs) noexcept {
  if (Arrays_Missing(times, costs, n) || (n > 0 && chosen == nullptr)) {
    report.Refuse(SELECT_STUDENTS_REFUSED_POINTER);
    return SELECT_STUDENTS_BAD_ARGUMENT;
  }
  return Guarded(
      [&] {
        // Written only once it is whole, so that a failure leaves chosen as
        // it was.
        const std::vector<std::size_t> best =
            select_students::detail::Best_Selection(Students_View(times, costs, n), limits, jobs);
        std::copy(best.begin(), best.end(), chosen);
        return static_cast<std::int64_t>(best.size());
      },
      report);
}

}  // namespace

std::int64_t select_students_largest(const std::int32_t* times, const std::int32_t* costs,
                                     std::size_t n, std::int32_t gap, std::int32_t budget) {
  return Largest(times, costs, n, Limits{gap, budget}, Report(nullptr), 1);
}

std::int64_t select_students_choose(const std::int32_t* times, const std::int32_t* costs,
                                    std::size_t n, std::int32_t gap, std::int32_t budget,
                                    std::size_t* chosen) {
  return Choose(times, costs, n, Limits{gap, budget}, chosen, Report(nullptr), 1);
}

std::int64_t select_students_largest_ex(const std::int32_t* times, const std::int32_t* costs,
                                        std::size_t n, std::int32_t gap, std::int32_t budget,
                                        select_students_call* call) {
  if (!Takes_Report(call)) return SELECT_STUDENTS_BAD_ARGUMENT;
  return Largest(times, costs, n, Limits{gap, budget}, Report(call), Jobs_Of(call));
}

std::int64_t select_students_choose_ex(const std::int32_t* times, const std::int32_t* costs,
                                       std::size_t n, std::int32_t gap, std::int32_t budget,
                                       std::size_t* chosen, select_students_call* call) {
  if (!Takes_Report(call)) return SELECT_STUDENTS_BAD_ARGUMENT;
  return Choose(times, costs, n, Limits{gap, budget}, chosen, Report(call), Jobs_Of(call));
}
