// The text of a case of n students, one a line, of distinct times before
// midnight and costs of 0, with no gap and a budget of 0: every student is
// chosen, unless a cost of -3 at student bad, if any, refuses the input.
#pragma once

#include <cstdint>
#include <string>

inline std::string Free_Case(std::int32_t n, std::int32_t bad = -1) {
  std::string text = std::to_string(n) + " 0 0\n";
  for (std::int32_t i = 0; i < n; ++i) {
    text += "-" + std::to_string(i / 60 * 100 + i % 60) + (i == bad ? " -3\n" : " 0\n");
  }
  return text;
}
