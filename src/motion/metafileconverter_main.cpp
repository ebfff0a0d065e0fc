// The metafile converter: a child process of the program that turns a
// Windows metafile into SVG through libwmf, so that the library's faults
// (crashes, hangs, runaway output) end this process and never the program.
// The program runs it with a time and memory limit.
//
// Standard input: the metafile's bytes. Standard output: the SVG document,
// exit code 0. A metafile that cannot be converted: the reason on standard
// error, exit code 1. No Qt here: only the conversion and its library.

#include <cstdio>
#include <vector>

#include "motion/metafilesvg.h"

int main() {
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(stdin)) {
    std::fputs("the metafile could not be read from the program\n", stderr);
    return 1;
  }
  const zalto::MetafileSvg svg = zalto::metafileToSvg(bytes.data(), bytes.size());
  if (!svg.ok) {
    std::fprintf(stderr, "%s\n", svg.error.c_str());
    return 1;
  }
  if (std::fwrite(svg.svg.data(), 1, svg.svg.size(), stdout) != svg.svg.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
