// libFuzzer target: any bytes as a stage map's holder picture, the metafile
// a settings entry names in the application directory, read and converted to
// SVG by MoveStageMapPicture. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"
#include "motion/stagemap.h"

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
  world->prepare();
  const QString path = world->appDir + QStringLiteral("HOLDER.WMF");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(fuzz::bytesOf(data, size));
  file.close();
  (void)MoveStageMapPicture(path);
  return 0;
}
