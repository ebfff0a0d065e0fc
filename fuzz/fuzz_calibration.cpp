// libFuzzer target: any bytes as a peak-calibration file QUORVINA-KA.CAL,
// -KB.CAL or -LA.CAL (the first input byte picks the line), read by
// InitCoefficients for the demo instrument's five tunable spectrometers and
// their crystal lists. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "config/datafiles.h"
#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_calibration");
  world = &w;
  if (!fuzz::World::loadKitTables(demoPlan())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Three lines have files; 3 tries an index without one.
  (void)InitCoefficientsFrom(data[0] % 4, fuzz::bytesOf(data + 1, size - 1));
  return 0;
}
