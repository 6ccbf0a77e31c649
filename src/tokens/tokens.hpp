// Turns bytes into signed 32-bit integers. Whitespace is space, tab, newline,
// vertical tab, form feed and carriage return; a token is a maximal run of
// other bytes, and it is an integer when it is an optional sign followed by
// decimal digits whose value fits in 32 bits. The stage's face: the block
// tokenizer, the chunk and the reader of the inputs in chunks.
#pragma once

#include "tokens/block_tokenizer.hpp"
#include "tokens/chunk.hpp"
#include "tokens/chunk_reader.hpp"
