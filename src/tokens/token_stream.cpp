#include <utility>

#include "tokens/tokens.hpp"

namespace select_students {

namespace {

// Returns false, with the errno value in the reader, when the source cannot
// be opened. The reader's buffer is kept for the next source.
bool Open_Next(Token_Stream& stream) {
  Integer_Reader& reader = stream.reader;
  Opened_File file = Open_Source(stream.sources[stream.opened++]);
  Restart_Integer_Reader(reader);
  if (file.error != 0) {
    reader.error = file.error;
    return false;
  }
  reader.source = std::move(file.read);
  return true;
}

}  // namespace

Opened_File Open_Source(const Source& source) {
  Opened_File file = source.open();
  if (file.error == 0) file.read = Skip_Byte_Order_Mark(std::move(file.read));
  return file;
}

Token_Stream Make_Token_Stream(std::vector<Source> sources, std::function<bool()> before_wait,
                               std::size_t block_size) {
  Token_Stream stream{std::move(sources), 0,
                      Make_Integer_Reader(nullptr, std::move(before_wait), block_size)};
  // With no source at all the stream is simply empty.
  stream.reader.ended = true;
  if (!stream.sources.empty() && !Open_Next(stream)) stream.reader.ended = false;
  return stream;
}

namespace detail {

Token Next_Source_Token(Token_Stream& stream, Token end) {
  Token token = end;
  while (token.kind == Token_Kind::End && stream.opened < stream.sources.size()) {
    if (!Open_Next(stream)) return {Token_Kind::Read_Failed, 0, 0};
    token = Next_Integer(stream.reader);
  }
  return token;
}

}  // namespace detail

}  // namespace select_students
