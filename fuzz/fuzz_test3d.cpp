// libFuzzer target: any bytes as TEST3D.DAT, the polygon boundary's test
// file, loaded as the polygon window's test button loads it, then the plane
// fit and tilt report of what was read. The input is written to the file in
// the application directory. An operator answers every box silently; nothing
// may crash, hang or trip a sanitizer, and no boundary longer than a boundary
// can be is ever kept.

#include <cstdint>
#include <cstdlib>

#include "digitize/generators.h"
#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_test3d");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  world->prepare();
  resetGeneratorState();
  fuzz::World::write(DigitizeTestPolygonPath(), fuzz::bytesOf(data, size));
  if (!DigitizeTestPolygon()) return 0;
  const BoundaryPoints& b = generatorState().Boundary;
  if (b.count() > MaxBoundaryPoints) std::abort();
  if (b.count() >= 3) (void)DigitizeCalculateSDTilt();
  return 0;
}
