// libFuzzer target: any bytes as a stage map's holder picture, converted to
// SVG as the metafile converter (the program's child process) converts it.
// Nothing may crash, hang or trip a sanitizer in our part of the conversion.

#include <cstdint>

#include "fuzzworld.h"
#include "motion/metafilesvg.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_stagemap");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)metafileToSvg(data, size);
  return 0;
}
