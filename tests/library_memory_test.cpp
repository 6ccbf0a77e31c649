// Running out of memory at every allocation the library makes: the C++
// functions must throw std::bad_alloc, the C ones return
// SELECT_STUDENTS_NO_MEMORY, and neither may answer wrongly or leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <random>
#include <vector>

#include "failing_allocations.hpp"
#include "select_students/select_students.h"
#include "select_students/select_students.hpp"

namespace {

using select_students::Limits;
using select_students::Student;

struct Case {
  const char* name;
  std::vector<Student> students;
  Limits limits;
};

std::vector<Case> Cases() {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> time(0, 2000);
  std::uniform_int_distribution<std::int32_t> cost(0, 50);
  // Short, for the count table; longer, for the reward search; long with a
  // gap of 0, so that equal times are merged as they are taken in.
  std::vector<Case> cases = {{"short", std::vector<Student>(40), {5, 300}},
                             {"longer", std::vector<Student>(3000), {3, 2000}},
                             {"long", std::vector<Student>(70000), {0, 5000}}};
  for (Case& c : cases) {
    for (Student& s : c.students) s = {time(random), cost(random)};
  }
  return cases;
}

// Runs the search with the k-th allocation failing, for every k from 0 until
// the search makes fewer than k allocations. failed tells whether a result
// is that of a failure; when no allocation failed the result must be
// answer.
template <class Result>
void Fail_Every_Allocation(const char* name, const std::function<Result()>& search,
                           const std::function<bool(const Result&)>& failed, const Result& answer) {
  for (long k = 0;; ++k) {
    ASSERT_LT(k, 10000) << name << ": too many allocations";
    failing_allocations::Fail_After(k);
    const Result result = search();
    const bool failure_came = failing_allocations::Failed() > 0;
    failing_allocations::Stop_Failing();
    if (failure_came) {
      ASSERT_TRUE(failed(result)) << name << ", allocation " << k;
    } else {
      ASSERT_EQ(result, answer) << name << ", allocation " << k;
      return;
    }
  }
}

// The C++ results, with an out-of-memory failure as nullopt-like flag.
struct Cpp_Result {
  bool out_of_memory = false;
  std::int64_t largest = 0;
  std::vector<std::size_t> chosen;

  friend bool operator==(const Cpp_Result&, const Cpp_Result&) = default;
};

TEST(Library_Memory, Cpp_Functions_Throw_Bad_Alloc) {
  for (const Case& c : Cases()) {
    const Cpp_Result largest{false, select_students::Largest_Selection(c.students, c.limits), {}};
    Fail_Every_Allocation<Cpp_Result>(
        c.name,
        [&] {
          try {
            return Cpp_Result{false, select_students::Largest_Selection(c.students, c.limits), {}};
          } catch (const std::bad_alloc&) {
            return Cpp_Result{true, 0, {}};
          }
        },
        [](const Cpp_Result& r) { return r.out_of_memory; }, largest);
    const Cpp_Result best{false, 0, select_students::Best_Selection(c.students, c.limits)};
    Fail_Every_Allocation<Cpp_Result>(
        c.name,
        [&] {
          try {
            return Cpp_Result{false, 0, select_students::Best_Selection(c.students, c.limits)};
          } catch (const std::bad_alloc&) {
            return Cpp_Result{true, 0, {}};
          }
        },
        [](const Cpp_Result& r) { return r.out_of_memory; }, best);
  }
}

TEST(Library_Memory, C_Functions_Return_No_Memory) {
  for (const Case& c : Cases()) {
    std::vector<std::int32_t> times;
    std::vector<std::int32_t> costs;
    for (const Student& s : c.students) {
      times.push_back(s.time);
      costs.push_back(s.cost);
    }
    const std::size_t n = times.size();
    const auto no_memory = [](const std::int64_t& r) { return r == SELECT_STUDENTS_NO_MEMORY; };
    Fail_Every_Allocation<std::int64_t>(
        c.name,
        [&] {
          return select_students_largest(times.data(), costs.data(), n, c.limits.gap,
                                         c.limits.budget);
        },
        no_memory, select_students::Largest_Selection(c.students, c.limits));
    std::vector<std::size_t> chosen(n);
    Fail_Every_Allocation<std::int64_t>(
        c.name,
        [&] {
          return select_students_choose(times.data(), costs.data(), n, c.limits.gap,
                                        c.limits.budget, chosen.data());
        },
        no_memory,
        static_cast<std::int64_t>(select_students::Best_Selection(c.students, c.limits).size()));
  }
}

}  // namespace
