// The C interface: every exception becomes its return code here, since none
// may unwind into C.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "library/library.hpp"
#include "select_students/select_students.h"

namespace {

using select_students::Limits;
using select_students::detail::Students_View;

// Runs a search and turns what it throws into a return code. noexcept makes anything that still
// escaped end the program rather than unwind into C.
template <class Search>
std::int64_t Guarded(const Search& search) noexcept {
  try {
    return search();
  } catch (const std::invalid_argument&) {
    // Thrown for a case that cannot be taken: too many students, a negative budget or a negative
    // cost.
    return SELECT_STUDENTS_BAD_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return SELECT_STUDENTS_NO_MEMORY;
  } catch (...) {
    // Also takes the plain std::logic_error of a selection that fails its check, as that is no
    // invalid_argument.
    return SELECT_STUDENTS_INTERNAL_ERROR;
  }
}

// Null arrays are fine for an empty case, since no element is then read. Callers test this first
// because Students_View reads through the pointers unchecked.
bool Arrays_Missing(const std::int32_t* times, const std::int32_t* costs, std::size_t n) {
  return n > 0 && (times == nullptr || costs == nullptr);
}

}  // namespace

std::int64_t select_students_largest(const std::int32_t* times, const std::int32_t* costs,
                                     std::size_t n, std::int32_t gap, std::int32_t budget) {
  if (Arrays_Missing(times, costs, n)) return SELECT_STUDENTS_BAD_ARGUMENT;
  return Guarded([&] {
    return select_students::detail::Largest_Selection(Students_View(times, costs, n),
                                                      Limits{gap, budget});
  });
}

std::int64_t select_students_choose(const std::int32_t* times, const std::int32_t* costs,
                                    std::size_t n, std::int32_t gap, std::int32_t budget,
                                    std::size_t* chosen) {
  if (Arrays_Missing(times, costs, n) || (n > 0 && chosen == nullptr)) {
    return SELECT_STUDENTS_BAD_ARGUMENT;
  }
  return Guarded([&] {
    // Written only once it is whole, so that a failure leaves chosen as it
    // was.
    const std::vector<std::size_t> best = select_students::detail::Best_Selection(
        Students_View(times, costs, n), Limits{gap, budget});
    // Fills just the first best.size() entries, at most n; later ones keep their values.
    std::copy(best.begin(), best.end(), chosen);
    return static_cast<std::int64_t>(best.size());
  });
}
