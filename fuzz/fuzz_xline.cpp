// libFuzzer target: any bytes as the line-energy file XLINE.DAT, read by
// XrayGetKevLambda. The first two input bytes pick the element (0 and
// above 100 are none) and the line (0 the element's default, 7 none); the
// rest is the file. Nothing may crash, hang or trip a sanitizer.

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

#include "fuzzworld.h"
#include "motion/xray.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_xline");
  world = &w;
  if (!fuzz::World::loadKitTables(demoPlan())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int z = data[0] % 102;
  const int line = data[1] % 8;
  const QString element =
      z >= 1 && z <= MaxElements ? tables().ElementSymbols[size_t(z)] : QStringLiteral("Xx");
  const QString symbol = line >= 1 && line <= XrayLineCount ? xraySymbols()[size_t(line)]
                         : line == 0                        ? QString()
                                                            : QStringLiteral("ga");
  QByteArray file = fuzz::bytesOf(data + 2, size - 2);
  QBuffer buffer(&file);
  (void)buffer.open(QIODevice::ReadOnly);
  (void)XrayGetKevLambdaFrom(buffer, fileNames().XLineFile, element, symbol);
  return 0;
}
