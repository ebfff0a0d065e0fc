// A stand-in for the metafile converter that fails the way a library fault
// would, chosen by the "metafile" it is given: CRASH aborts, HANG never
// ends, FLOOD writes without end, EXIT exits with code 3 and nothing said.
// Anything else is echoed back as the drawing.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main() {
  std::string input;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, n);
  if (input == "CRASH") std::abort();
  if (input == "HANG") {
    volatile unsigned long long spin = 0;
    for (;;) spin = spin + 1;
  }
  if (input == "FLOOD") {
    std::memset(buffer, '<', sizeof buffer);
    for (;;) std::fwrite(buffer, 1, sizeof buffer, stdout);
  }
  if (input == "EXIT") return 3;
  std::fwrite(input.data(), 1, input.size(), stdout);
  return 0;
}
