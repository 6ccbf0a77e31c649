// What the block tokenizer's own files share; no other stage includes this.
#pragma once

#include <cstdint>

#include "tokens/tokens.hpp"

namespace select_students::detail {

// Whether the bytes, one whole token, are an integer; if so, value holds it.
bool Parse_Token(const char* begin, const char* end, std::int32_t& value);

inline bool Is_Space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

}  // namespace select_students::detail
