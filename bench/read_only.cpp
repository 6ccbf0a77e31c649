// The floor for any reader: read(2) of standard input into one reused
// buffer, looking at nothing.
#include <unistd.h>

#include <cstdio>
#include <vector>

int main() {
  std::vector<char> buffer(std::size_t{256} * 1024);
  long long total = 0;
  for (;;) {
    const ssize_t got = read(0, buffer.data(), buffer.size());
    if (got <= 0) break;
    total += got;
  }
  std::printf("%lld bytes\n", total);
  return 0;
}
