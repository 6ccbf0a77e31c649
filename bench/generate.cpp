// Writes a seeded, reproducible workload to standard output.
//   select-students-generate KIND [SEED [STUDENTS]]
// KIND: big, spread, many, medium, warned, few, huge, unsplit (huge with a
// gap that every neighbour lies within) or giant (see the tables in run.sh
// and threads.sh).
// STUDENTS sets the size of the one case of big, spread, huge and unsplit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

struct Generator {
  std::mt19937_64 random;
  // Plain modulo: the tiny bias does not matter here, and unlike the
  // standard distributions it gives the same numbers on every library.
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
  }
};

void Put_Case(Generator& g, std::int64_t students, std::int64_t gap, std::int64_t budget,
              std::int64_t largest_hour, std::int64_t largest_cost,
              std::int64_t largest_minute = 59) {
  std::printf("%lld %lld %lld\n", static_cast<long long>(students), static_cast<long long>(gap),
              static_cast<long long>(budget));
  for (std::int64_t i = 0; i < students; ++i) {
    const std::int64_t hhmm = g.Between(0, largest_hour) * 100 + g.Between(0, largest_minute);
    std::printf("%04lld %lld\n", static_cast<long long>(hhmm),
                static_cast<long long>(g.Between(0, largest_cost)));
  }
}

// The layout of many, shared with giant so that giant is many made longer.
void Put_Small_Cases(Generator& g, int cases) {
  for (int c = 0; c < cases; ++c) {
    Put_Case(g, g.Between(1, 12), g.Between(0, 30), g.Between(0, 1000), 23, 300);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: %s big|spread|many|medium|warned|few|huge|unsplit|giant [SEED [STUDENTS]]\n",
        argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  Generator g{std::mt19937_64(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1)};
  const auto students = [&](std::int64_t fallback) {
    return argc > 3 ? std::strtoll(argv[3], nullptr, 10) : fallback;
  };
  if (kind == "big") {
    Put_Case(g, students(2000000), 0, 1000, 23, 1000);
  } else if (kind == "spread") {
    Put_Case(g, students(2000000), 0, 1000, 9999999, 1000);
  } else if (kind == "many") {
    Put_Small_Cases(g, 200000);
  } else if (kind == "medium") {
    for (int c = 0; c < 40; ++c) Put_Case(g, 2000, g.Between(0, 30), 1000, 23, 1000);
  } else if (kind == "warned") {
    // Minutes up to 74: a fifth of the times draw a warning.
    Put_Case(g, 2000000, 0, 1000, 23, 1000, 74);
  } else if (kind == "few") {
    Put_Case(g, 5000000, 0, 1000, 99, 1000);
  } else if (kind == "huge") {
    Put_Case(g, students(10000000), 5, 1000000000, 9999999, 1000000);
  } else if (kind == "unsplit") {
    // Neighbours in time order lie about 100 apart (times are hhmm), and
    // the chance that any of ten million lie more than 5,000 apart is
    // about 10^-15.
    Put_Case(g, students(10000000), 5000, 1000000000, 9999999, 1000000);
  } else if (kind == "giant") {
    // About 1.2 GB of small cases, so that the steady rate, not the start-up,
    // sets the time, and memory shows whether it grows with the input.
    Put_Small_Cases(g, 18500000);
  } else {
    std::fprintf(stderr, "unknown workload '%s'\n", kind.c_str());
    return 2;
  }
  std::printf("0\n");
  return 0;
}
