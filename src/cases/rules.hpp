// The rules of the case grammar on its values, each here alone: where the
// run ends, which cases are long, and which budgets and costs are refused.
// The program and the library both apply them.
#pragma once

#include <cstdint>

namespace select_students {

// Cases of more students than this are taken in part by part as they are
// framed.
constexpr std::int32_t kLongCaseFrom = 4096;

// The framer asks them value by value and as it hops over whole cases and
// a long case's pairs; the walks of layout.hpp ask the last of them of the
// costs that the framer leaves to the answer step; the library asks them of
// its arguments.
constexpr bool Ends_The_Run(std::int32_t count) { return count <= 0; }
constexpr bool Is_Long_Case(std::int32_t count) { return count > kLongCaseFrom; }
constexpr bool Is_Refused_Budget(std::int32_t budget) { return budget < 0; }
constexpr bool Is_Refused_Cost(std::int32_t cost) { return cost < 0; }

}  // namespace select_students
