// Leaving each input that others may read just after the last byte used.
#include "tokens/left_inputs.hpp"

namespace select_students {

void Left_Inputs::Leave(std::optional<Read_Stop> stop) const {
  for (const Input& input : inputs_) {
    if (stop && input.source == stop->source) {
      input.leave_at(stop->offset);
    } else if (stop && input.source > stop->source) {
      input.leave_at(input.found_at);
    } else if (const std::optional<std::uint64_t> end = input.end->At_If_Found()) {
      input.leave_at(*end);
    }
  }
}

}  // namespace select_students
