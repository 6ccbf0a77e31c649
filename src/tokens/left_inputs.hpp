// Leaving the inputs that someone may read after this program where
// reading them stopped, as head(1) leaves its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tokens/at_offsets.hpp"

namespace select_students {

// Where the run stopped reading: just before that offset of that source.
struct Read_Stop {
  std::size_t source;
  std::uint64_t offset;
};

// The inputs read at offsets that someone may read after this program
// (Opened_File::leave_at), in the order they were opened.
class Left_Inputs {
 public:
  // The input of that index, found at found_at when opened, whose end, if
  // a read finds it, end holds.
  void Add(std::size_t source, std::uint64_t found_at, std::function<void(std::uint64_t)> leave_at,
           std::shared_ptr<const Source_End> end) {
    inputs_.push_back({source, found_at, std::move(leave_at), std::move(end)});
  }

  // Leaves each input just after the last byte used: where stop says in
  // its source; the end of one read to its end; and, for one opened but
  // not used, where it stood when opened.
  void Leave(std::optional<Read_Stop> stop) const;

 private:
  struct Input {
    std::size_t source;
    std::uint64_t found_at;
    std::function<void(std::uint64_t)> leave_at;
    std::shared_ptr<const Source_End> end;
  };

  std::vector<Input> inputs_;
};

}  // namespace select_students
