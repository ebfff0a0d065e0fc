// libFuzzer target: any bytes as a fixed-column .LEP file, read and turned
// into position-file text in the record type the first input byte picks.
// Nothing may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "automation/positionimportexport.h"
#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_lepfile");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PositionRecordType type =
      data[0] % 2 == 0 ? PositionRecordType::Short : PositionRecordType::Full;
  LepError error;
  const auto lep = readLepFile(fuzz::bytesOf(data + 1, size - 1), &error);
  if (lep) (void)lepToPositionFile(*lep, type, QStringLiteral("/data"), 0.0f);
  return 0;
}
