// Stable ordering by time: for the shortest lists each record's place is
// counted directly, for short ones insertion sort, and otherwise an LSD radix
// sort over the four bytes of the 32-bit time, skipping every byte that all
// times share, or in one pass where the times differ in 11 bits at most.
// Bytes rather than wider digits, as a pass that writes to thousands of
// places at once spends its time on cache and TLB misses; but when the times
// differ in all four bytes, three passes of 11 bits beat four of 8 on huge
// pages, which the spare list has. A list too long for cache that would take
// three passes goes by its top digit first and then bucket by bucket in
// cache, two passes over memory instead of three. A long list's passes are
// shared out over threads, piece by piece, with the same code.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "memory/memory.hpp"
#include "order/order.hpp"
#include "parallel/parallel.hpp"
#include "processor/processor.hpp"

namespace select_students {

namespace {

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
// From this length on, a list that would take three passes sorts by its
// top digit first, if no bucket of it holds more than so many records: a
// bucket and its scratch then stay within the second level of cache. On
// shorter lists buckets are too short to repay their counts: 2^18 wide
// times took 3.3 ms so against 2.3, and 2^20 took 9.0 against 11.8.
constexpr std::size_t kTopFirstLimit = std::size_t{1} << 20;
constexpr std::size_t kLongestBucket = std::size_t{1} << 15;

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
  std::size_t Buckets() const { return std::size_t{mask} + 1; }
};

// A mask of the lowest bits, for widths up to 31.
constexpr std::uint32_t Low_Bits(unsigned width) { return (std::uint32_t{1} << width) - 1; }

template <class Record>
void Rank_Sort(std::vector<Record>& students) {
  const std::size_t n = students.size();
  std::array<Record, detail::kShortList> sorted;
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
void Insertion_Sort(Record* students, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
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

template <class Record>
void Count_Digit(const Record* from, std::size_t begin, std::size_t end, Digit digit,
                 Counts& count) {
  for (std::size_t i = begin; i < end; ++i) ++count[digit.Of(Key(from[i]))];
}

// Each record to the next place of its bucket.
template <class Record>
void Scatter_By_Digit(const Record* from, Record* to, std::size_t begin, std::size_t end,
                      Digit digit, Counts& place) {
  for (std::size_t i = begin; i < end; ++i) to[place[digit.Of(Key(from[i]))]++] = from[i];
}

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

// Counts the digit of each piece's records, and copies them to state.copy
// where that is set.
template <class Record>
void Count_Pass(Radix_State<Record>& state, const Parallel_For& parallel) {
  parallel(state.pieces, [&state](std::size_t piece) {
    Counts& count = state.counts[piece];
    const Digit digit = state.digit;
    const Record* const from = state.from;
    Record* const copy = state.copy;
    std::fill_n(count.begin(), digit.Buckets(), 0);
    if (copy != nullptr) {
      // Block by block, each copied while it is in cache: a copy in the
      // counting loop might overwrite the counts, for all the compiler
      // knows, and made a sort of 2,000 wide times take 19.5 us, not 15.3.
      const std::size_t end = state.End(piece);
      for (std::size_t at = state.Begin(piece); at < end; at += kCopyBlock) {
        const std::size_t stop = std::min(end, at + kCopyBlock);
        Count_Digit(from, at, stop, digit, count);
        std::copy(from + at, from + stop, copy + at);
      }
    } else {
      Count_Digit(from, state.Begin(piece), state.End(piece), digit, count);
    }
  });
}

// Moves each piece's records from state.from to their places in state.to.
template <class Record>
void Scatter_Pass(Radix_State<Record>& state, const Parallel_For& parallel) {
  parallel(state.pieces, [&state](std::size_t piece) {
    Scatter_By_Digit(state.from, state.to, state.Begin(piece), state.End(piece), state.digit,
                     state.counts[piece]);
  });
}

// Sorts n records by the width bits from lowest up, from one array into
// another, through scratch where that takes two passes; all three short
// enough to stay in cache. Past 11 bits, two digits of about half the
// width each, as a digit of many buckets costs its counts on few records.
template <class Record>
void Sort_Bucket(const Record* from, Record* to, std::size_t n, Record* scratch, unsigned lowest,
                 unsigned width) {
  if (n <= kInsertionSortLimit) {
    std::copy_n(from, n, to);
    Insertion_Sort(to, n);
    return;
  }
  const unsigned low_width = width <= kWideBits ? width : (width + 1) / 2;
  const Digit low{lowest, Low_Bits(low_width)};
  const Digit high{lowest + low_width, Low_Bits(width - low_width)};
  Counts low_count;
  Counts high_count;
  std::fill_n(low_count.begin(), low.Buckets(), 0);
  std::fill_n(high_count.begin(), high.Buckets(), 0);
  // A digit that all the records share is skipped, as over the whole list.
  const std::uint32_t first = Key(from[0]);
  std::uint32_t differing = 0;
  const bool two = high.mask != 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t key = Key(from[i]);
    differing |= key ^ first;
    ++low_count[low.Of(key)];
    if (two) ++high_count[high.Of(key)];
  }
  const bool low_differs = low.Of(differing) != 0;
  const bool high_differs = high.Of(differing) != 0;
  if (low_differs && high_differs) {
    Counts_To_Places(&low_count, 1, low.Buckets());
    Scatter_By_Digit(from, scratch, 0, n, low, low_count);
    Counts_To_Places(&high_count, 1, high.Buckets());
    Scatter_By_Digit(scratch, to, 0, n, high, high_count);
  } else if (low_differs || high_differs) {
    const Digit digit = low_differs ? low : high;
    Counts& count = low_differs ? low_count : high_count;
    Counts_To_Places(&count, 1, digit.Buckets());
    Scatter_By_Digit(from, to, 0, n, digit, count);
  } else {
    std::copy_n(from, n, to);
  }
}

// A list of times wide enough for three passes, and too long for cache,
// sorts in two passes over memory: one by the top 11 of the bits in which
// times differ, from the list into the spare, and then one over each of its
// buckets, sorted by the bits below in cache and written back into the list.
// Returns false, having moved nothing, where a bucket is too long for cache.
template <class Record>
bool Sort_Top_Digit_First(Radix_State<Record>& state, const Parallel_For& parallel, unsigned lowest,
                          unsigned span) {
  struct Job {
    Radix_State<Record>& state;
    unsigned lowest;
    unsigned width;  // of the bits below the top digit
    Record* scratch = nullptr;
    std::size_t longest = 0;
  } job{state, lowest, span - kWideBits};
  state.digit = Digit{lowest + job.width, Low_Bits(kWideBits)};
  state.copy = nullptr;
  Count_Pass(state, parallel);
  for (std::size_t bucket = 0; bucket < kMostBuckets; ++bucket) {
    std::size_t length = 0;
    for (std::size_t piece = 0; piece < state.pieces; ++piece)
      length += state.counts[piece][bucket];
    job.longest = std::max(job.longest, length);
  }
  if (job.longest > kLongestBucket) return false;
  const std::unique_ptr<Record[]> scratch(new Record[state.pieces * job.longest]);
  job.scratch = scratch.get();
  Counts_To_Places(state.counts, state.pieces, kMostBuckets);
  Scatter_Pass(state, parallel);
  // The buckets are shared out among as many bodies as the pieces were.
  parallel(state.pieces, [&job](std::size_t group) {
    const Radix_State<Record>& state = job.state;
    // The last piece's place in a bucket is now the bucket's end.
    const Counts& ends = state.counts[state.pieces - 1];
    Record* const scratch = job.scratch + group * job.longest;
    for (std::size_t bucket = kMostBuckets * group / state.pieces;
         bucket < kMostBuckets * (group + 1) / state.pieces; ++bucket) {
      const std::size_t begin = bucket == 0 ? 0 : ends[bucket - 1];
      Sort_Bucket(state.to + begin, state.from + begin, ends[bucket] - begin, scratch, job.lowest,
                  job.width);
    }
  });
  return true;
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
  const unsigned lowest = static_cast<unsigned>(std::countr_zero(differing));
  const unsigned span = static_cast<unsigned>(std::bit_width(differing)) - lowest;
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
  std::array<Digit, kDigits> digits{};
  std::size_t passes = 0;
  if (span <= kWideBits) {
    // Times of a day in minutes differ in 11 bits: one pass over them
    // rather than two over their bytes.
    digits[passes++] = Digit{lowest, Low_Bits(span)};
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
  if (passes == 3 && state.n >= kTopFirstLimit &&
      Sort_Top_Digit_First(state, parallel, lowest, span)) {
    return;
  }
  for (std::size_t p = 0; p < passes; ++p) {
    state.digit = digits[p];
    // With an odd number of passes the first count also copies the list
    // into the spare, so that the last pass ends in the list: copying back
    // after it costs a read more, 10^7 wide times taking 180 ms rather than
    // 174 on one thread, and 35 rather than 33 on 15.
    state.copy = p == 0 && passes % 2 == 1 ? state.to : nullptr;
    Count_Pass(state, parallel);
    if (state.copy != nullptr) std::swap(state.from, state.to);
    Counts_To_Places(state.counts, pieces, state.digit.Buckets());
    Scatter_Pass(state, parallel);
    std::swap(state.from, state.to);
  }
}

}  // namespace

void Swap(Student& first, Student& second) {
  const Student kept = first;
  first = second;
  second = kept;
}

namespace detail {

// Counting places takes n^2 comparisons but no unpredictable branch, which
// wins over insertion sort on the tiny lists of a batch of small cases.
template <class Record>
void Sort_Short_List(std::vector<Record>& students, [[maybe_unused]] Vector_Target target) {
  assert(students.size() <= kShortList);
#if defined(SELECT_STUDENTS_X86_KERNELS)
  // Each vector compares a time with eight at once: 200,000 small cases
  // took 0.0371 s so on one CPU against 0.0388.
  if (target == Vector_Target::Avx2 && Runs_Avx2()) {
    Rank_Sort_Avx2(students.data(), students.size());
    return;
  }
#endif
  Rank_Sort(students);
}

}  // namespace detail

template <class Record>
void Sort_By_Time(std::vector<Record>& students) {
  // Past the shortest lists, a list already in order costs one pass.
  if (students.size() <= detail::kShortList) {
    detail::Sort_Short_List(students, Vector_Target::Avx2);
  } else if (students.size() <= kInsertionSortLimit) {
    Insertion_Sort(students.data(), students.size());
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

template void detail::Sort_Short_List(Student_List&, Vector_Target);
template void detail::Sort_Short_List(Indexed_Student_List&, Vector_Target);
template void Sort_By_Time(Student_List&);
template void Sort_By_Time(Indexed_Student_List&);
template void Sort_By_Time(Student_List&, const Parallel_For&);
template void Sort_By_Time(Indexed_Student_List&, const Parallel_For&);

}  // namespace select_students
