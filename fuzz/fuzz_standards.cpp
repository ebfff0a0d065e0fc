// libFuzzer target: any bytes as the standard database STANDARD.MDB, read
// into the standard index and listed as the Add Standards window lists it.
// The input is written to the file the engine opens. An operator answers
// every box silently; nothing may crash, hang or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"
#include "positiondb/standards.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_standards");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetStandardState();
  const QString path = fileNames().StandardDatabase;
  QFile::remove(path + QStringLiteral("-journal"));
  fuzz::World::write(path, fuzz::bytesOf(data, size));
  if (!StandardGetMDBIndex()) return 0;
  (void)StandardLoadList();
  const auto& index = standardState().StandardIndex;
  if (!index.empty()) {
    (void)StandardGetString(1);
    (void)StandardGetRow(index.back().Number);
  }
  return 0;
}
