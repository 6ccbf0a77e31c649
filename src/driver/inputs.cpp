// The inputs that FILE operands name, and what their sizes tell the plan.
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace select_students {

std::vector<Source> Sources_Of(const std::vector<std::string>& files) {
  std::vector<Source> sources;
  // With no operands, standard input becomes the one source, so the result is never empty.
  if (files.empty()) sources.push_back({"", [] { return Open_Fd(0); }});
  for (const std::string& file : files) {
    if (file == "-") {
      sources.push_back({"", [] { return Open_Fd(0); }});
    } else {
      // The lambda holds its own copy of the name, so it stays valid after the list is gone.
      sources.push_back({file, [file] { return Open_File(file); }});
    }
  }
  return sources;
}

std::optional<std::uint64_t> Known_Size_Of(const std::vector<std::string>& files) {
  std::uint64_t total = 0;
  for (const std::string& file : files.empty() ? std::vector<std::string>{"-"} : files) {
    const std::optional<std::uint64_t> size =
        file == "-" ? Regular_File_Size(0) : Regular_File_Size(file);
    // One unknown size voids the sum: 100, unknown, 50 gives nothing, not 150.
    if (!size) return std::nullopt;
    total += *size;
  }
  return total;
}

}  // namespace select_students
