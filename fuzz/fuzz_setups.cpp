// libFuzzer target: any bytes as an acquisition database, whose setups the
// Edit Position Sample window lists (the version check, then every SamSetup
// row). The input is written to the file the engine opens. An operator
// answers every box silently; nothing may crash, hang or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;
QString path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_setups");
  world = &w;
  path = world->appDir + QStringLiteral("RUN.MDB");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QFile::remove(path + QStringLiteral("-journal"));
  fuzz::World::write(path, fuzz::bytesOf(data, size));
  (void)PositionEditGetSetupNumbers(path);
  return 0;
}
