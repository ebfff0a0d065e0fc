// libFuzzer target: any bytes as a .POS position file, read by the position
// file reader in the record type the first input byte picks: the fiducial
// lines, then records to the end, each put through the import's checks and
// written back. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "automation/positionimportexport.h"
#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_posfile");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PositionRecordType type =
      data[0] % 2 == 0 ? PositionRecordType::Short : PositionRecordType::Full;
  PositionFileReader reader(fuzz::bytesOf(data + 1, size - 1), type);
  const auto marks = reader.readFiducials();
  if (!marks) return 0;
  (void)positionFileHeader(*marks);
  while (!reader.atEnd()) {
    const auto record = reader.next();
    if (!record) break;
    (void)positionRecordValid(*record);
    (void)positionFileLine(*record, type);
  }
  return 0;
}
