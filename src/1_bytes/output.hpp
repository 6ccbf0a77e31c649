// Where the program's bytes go: a buffer in front of a file descriptor or a
// string. Output is written in blocks; the driver decides when to flush.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes all of the bytes and returns 0, or returns the errno value of the
// failure. After a failure some of the bytes may have been written.
using Write_Function = std::function<int(std::string_view bytes)>;

Write_Function Write_To_Fd(int fd);

// The string must outlive the returned function.
Write_Function Write_To_String(std::string& out);

struct Output {
  Write_Function sink;
  std::string pending;
  // The errno value of the first failed write; once set, nothing more is
  // written, so a later success cannot hide the lost bytes.
  int error = 0;
};

// Queues bytes, writing the queue out once it holds a full block.
void Put_Bytes(Output& out, std::string_view bytes);

// Writes out everything queued. Returns false when this or an earlier write
// failed.
bool Flush(Output& out);
