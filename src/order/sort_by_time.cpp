// Stable ordering by time: for the shortest lists each record's place is
// counted directly, for short ones insertion sort, and otherwise an LSD radix
// sort over the four bytes of the 32-bit time, skipping every byte that all
// times share, or in one pass where the times differ in 11 bits at most.
// Bytes rather than wider digits, as a pass that writes to thousands of
// places at once spends its time on cache and TLB misses; but when the times
// differ in all four bytes, three passes of 11 bits beat four of 8 on huge
// pages, which the spare list has. A long list's passes are shared out over
// threads, piece by piece, with the same code.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "io/io.hpp"
#include "order/order.hpp"

namespace select_students {

namespace {

// Counting places takes n^2 comparisons but no unpredictable branch, which
// wins over insertion sort on the tiny lists of a batch of small cases.
constexpr std::size_t kRankSortLimit = 16;
// Below this length a radix pass's histogram costs more than it saves.
constexpr std::size_t kInsertionSortLimit = 64;
constexpr int kDigits = 4;
constexpr unsigned kWideBits = 11;
constexpr std::size_t kMostBuckets = std::size_t{1} << kWideBits;
using Counts = std::array<std::uint32_t, kMostBuckets>;
// Records counted at a time before they are copied, in the first level of
// cache; blocks of 256 to 4,096 sort as fast.
constexpr std::size_t kCopyBlock = 1024;
// Pieces of a shared-out sort: about this many records each, and at most so
// many, so that how a list is split depends on its length alone. On 10^7
// wide times, 15 threads sort as fast with pieces of 2^15 to 2^18 records,
// and 2^16 gives a list at the limit eight pieces to share out.
constexpr std::size_t kPieceLength = std::size_t{1} << 16;
constexpr std::size_t kMostPieces = 64;
// Below this length one thread sorts faster than two, as each pass starts
// its threads afresh: at it, two threads take as long as one and 15 take
// 0.6 of its time; at 2^20 records 15 take 0.45.
constexpr std::size_t kParallelLimit = std::size_t{1} << 19;
static_assert(kParallelLimit / kPieceLength <= kMostPieces);

// Flipping the sign bit makes unsigned order agree with signed order.
template <class Record>
std::uint32_t Key(const Record& student) {
  return static_cast<std::uint32_t>(student.time) ^ 0x80000000u;
}

// The bits of the key that one pass orders by.
struct Digit {
  unsigned shift;
  std::uint32_t mask;
  std::size_t Of(std::uint32_t key) const { return (key >> shift) & mask; }
};

template <class Record>
void Rank_Sort(std::vector<Record>& students) {
  const std::size_t n = students.size();
  std::array<Record, kRankSortLimit> sorted;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t time = students[i].time;
    // Earlier records of an equal time go first, later ones after.
    std::size_t place = 0;
    for (std::size_t j = 0; j < i; ++j) place += students[j].time <= time;
    for (std::size_t j = i + 1; j < n; ++j) place += students[j].time < time;
    sorted[place] = students[i];
  }
  std::copy_n(sorted.begin(), n, students.begin());
}

template <class Record>
void Insertion_Sort(std::vector<Record>& students) {
  for (std::size_t i = 1; i < students.size(); ++i) {
    const Record moving = students[i];
    std::size_t j = i;
    // Strictly greater: an equal time stays behind, which keeps the order stable.
    for (; j > 0 && students[j - 1].time > moving.time; --j) students[j] = students[j - 1];
    students[j] = moving;
  }
}

// What the bodies of a sort's passes share; lambdas capture it alone, so
// that a Parallel_For's std::function holds them without allocating.
template <class Record>
struct Radix_State {
  Record* from = nullptr;
  Record* to = nullptr;
  std::size_t n = 0;
  std::size_t pieces = 1;
  Counts* counts = nullptr;  // one per piece
  Digit digit{};
  Record* copy = nullptr;  // where the count also copies the list, if anywhere

  // In 64 bits, where n times a piece number could overflow a 32-bit size.
  std::size_t Begin(std::size_t piece) const {
    return static_cast<std::size_t>(std::uint64_t{n} * piece / pieces);
  }
  std::size_t End(std::size_t piece) const { return Begin(piece + 1); }
};

// What the first pass finds in one piece.
struct Scan {
  std::uint32_t differing;  // bits in which a key differs from the first
  bool in_order;            // including the record before the piece
};

// Each piece's counts become the places where its records of each bucket go:
// after those of every earlier bucket, and of this bucket after those of the
// earlier pieces, which keeps the order stable.
inline void Counts_To_Places(Counts* counts, std::size_t pieces, std::size_t buckets) {
  std::uint32_t offset = 0;
  if (pieces == 1) {
    // The same in one sweep: a sort of 100 wide times takes 3.0 us so, and
    // 4.8 with the three sweeps.
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
      offset += std::exchange(counts[0][bucket], offset);
    }
    return;
  }
  Counts places;
  std::fill_n(places.begin(), buckets, 0);
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
      places[bucket] += counts[piece][bucket];
    }
  }
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    offset += std::exchange(places[bucket], offset);
  }
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
      places[bucket] += std::exchange(counts[piece][bucket], places[bucket]);
    }
  }
}

// A first pass finds the bytes in which the times differ, and whether they
// are in order already; only those bytes are counted, because counting a
// byte that never changes hammers one counter and serialises the pass.
// Every pass splits the list into the same contiguous pieces, whose bodies
// parallel may run at once: the counts are per piece, and each piece writes
// its own places. Everything is allocated before the first body runs.
template <class Record>
void Radix_Sort(std::vector<Record>& students, const Parallel_For& parallel, std::size_t pieces) {
  Radix_State<Record> state{.from = students.data(), .n = students.size(), .pieces = pieces};
  std::array<Scan, kMostPieces> scans{};
  parallel(pieces, [&state, &scans](std::size_t piece) {
    const Record* const from = state.from;
    const std::uint32_t first = Key(from[0]);
    std::uint32_t differing = 0;
    bool in_order = true;
    for (std::size_t i = std::max<std::size_t>(state.Begin(piece), 1); i < state.End(piece); ++i) {
      differing |= Key(from[i]) ^ first;
      in_order = in_order && from[i - 1].time <= from[i].time;
    }
    scans[piece] = {differing, in_order};
  });
  std::uint32_t differing = 0;
  bool in_order = true;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    differing |= scans[piece].differing;
    in_order = in_order && scans[piece].in_order;
  }
  if (in_order) return;
  std::array<Digit, kDigits> digits{};
  std::size_t passes = 0;
  const unsigned lowest = static_cast<unsigned>(std::countr_zero(differing));
  const unsigned span = static_cast<unsigned>(std::bit_width(differing)) - lowest;
  if (span <= kWideBits) {
    // Times of a day in minutes differ in 11 bits: one pass over them
    // rather than two over their bytes.
    digits[passes++] = Digit{lowest, (std::uint32_t{1} << span) - 1};
  } else {
    for (unsigned byte = 0; byte < 4; ++byte) {
      const Digit digit{8 * byte, 0xFF};
      if (digit.Of(differing) != 0) digits[passes++] = digit;
    }
  }
  if (passes == 4) {
    digits = {Digit{0, 0x7FF}, Digit{kWideBits, 0x7FF}, Digit{2 * kWideBits, 0x3FF}};
    passes = 3;
  }
  // Left uninitialised: each pass sets the counts before it reads them.
  const std::unique_ptr<Counts[]> counts(new Counts[pieces]);
  state.counts = counts.get();
  // Left uninitialised: every record is written before it is read.
  const std::size_t spare_bytes = state.n * sizeof(Record);
  const auto free_spare = [spare_bytes](Record* data) { Free_Aligned(data, spare_bytes); };
  const std::unique_ptr<Record, decltype(free_spare)> spare(
      static_cast<Record*>(Allocate_Aligned(spare_bytes)), free_spare);
  Advise_Huge_Pages(spare.get(), spare_bytes);
  state.to = spare.get();
  for (std::size_t p = 0; p < passes; ++p) {
    state.digit = digits[p];
    const std::size_t buckets = std::size_t{state.digit.mask} + 1;
    // With an odd number of passes the first count also copies the list
    // into the spare, so that the last pass ends in the list: copying back
    // after it costs a read more, 10^7 wide times taking 180 ms rather than
    // 174 on one thread, and 35 rather than 33 on 15.
    state.copy = p == 0 && passes % 2 == 1 ? state.to : nullptr;
    parallel(pieces, [&state, buckets](std::size_t piece) {
      Counts& count = state.counts[piece];
      const Digit digit = state.digit;
      const Record* const from = state.from;
      Record* const copy = state.copy;
      std::fill_n(count.begin(), buckets, 0);
      if (copy != nullptr) {
        // Block by block, each copied while it is in cache: a copy in the
        // counting loop might overwrite the counts, for all the compiler
        // knows, and made a sort of 2,000 wide times take 19.5 us, not 15.3.
        const std::size_t end = state.End(piece);
        for (std::size_t at = state.Begin(piece); at < end; at += kCopyBlock) {
          const std::size_t stop = std::min(end, at + kCopyBlock);
          for (std::size_t i = at; i < stop; ++i) ++count[digit.Of(Key(from[i]))];
          std::copy(from + at, from + stop, copy + at);
        }
      } else {
        for (std::size_t i = state.Begin(piece); i < state.End(piece); ++i) {
          ++count[digit.Of(Key(from[i]))];
        }
      }
    });
    if (state.copy != nullptr) std::swap(state.from, state.to);
    Counts_To_Places(state.counts, pieces, buckets);
    parallel(pieces, [&state](std::size_t piece) {
      Counts& place = state.counts[piece];
      const Digit digit = state.digit;
      const Record* const from = state.from;
      Record* const to = state.to;
      for (std::size_t i = state.Begin(piece); i < state.End(piece); ++i) {
        to[place[digit.Of(Key(from[i]))]++] = from[i];
      }
    });
    std::swap(state.from, state.to);
  }
}

}  // namespace

void Swap(Student& first, Student& second) {
  const Student kept = first;
  first = second;
  second = kept;
}

template <class Record>
void Sort_By_Time(std::vector<Record>& students) {
  // Past the shortest lists, a list already in order costs one pass.
  if (students.size() <= kRankSortLimit) {
    Rank_Sort(students);
  } else if (students.size() <= kInsertionSortLimit) {
    Insertion_Sort(students);
  } else {
    Radix_Sort(students, Parallel_For(), 1);
  }
}

template <class Record>
void Sort_By_Time(std::vector<Record>& students, const Parallel_For& parallel) {
  const std::size_t n = students.size();
  if (n < kParallelLimit) {
    Sort_By_Time(students);
  } else {
    Radix_Sort(students, parallel, std::min(kMostPieces, n / kPieceLength));
  }
}

template void Sort_By_Time(Student_List&);
template void Sort_By_Time(Indexed_Student_List&);
template void Sort_By_Time(Student_List&, const Parallel_For&);
template void Sort_By_Time(Indexed_Student_List&, const Parallel_For&);

}  // namespace select_students
