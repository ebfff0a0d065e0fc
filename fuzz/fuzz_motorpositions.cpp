// libFuzzer target: any bytes as the motor-position file QUORVINA.COR and
// the element-position file QUORVINA.ELM, read by their parsers. The first
// input byte gives the instrument's counts (fixed and tunable spectrometers,
// stage motors), which say how many values the files hold; the rest is the
// file. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>

#include "fuzzworld.h"
#include "motion/motorelementfiles.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_motorpositions");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t counts = data[0];
  static const int16_t stageCounts[] = {0, 2, 3, 4};
  Settings& s = settings();
  s.NumberOfTunableSpecs = int16_t(counts % 6);
  s.NumberOfStageMotors = stageCounts[(counts >> 3) & 3];
  s.NumberOfFixedSpecs = int16_t((counts >> 5) % 5);
  const QByteArray file = fuzz::bytesOf(data + 1, size - 1);

  FieldError error;
  if (const auto read = parseMotorPositions(file, error)) {
    for (const QString& crystal : read->crystal) (void)crystal.size();
  } else {
    (void)error.describe(fileNames().MotorPositionFile);
  }
  FieldError elmError;
  if (const auto read = parseElementPositions(file, elmError)) {
    (void)read->section2.size();
  } else {
    (void)elmError.describe(fileNames().ElementPositionFile);
  }
  return 0;
}
