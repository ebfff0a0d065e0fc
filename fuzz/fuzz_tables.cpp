// libFuzzer target: the table readers on any bytes. The first input byte
// picks the file that receives the rest (MOTORS.DAT, CRYSTALS.DAT,
// SCALERS.DAT, DETECTORS.DAT, ELEMENTS.DAT or CHARGES.DAT) and whether the
// debug echo is on; every other table is the valid companion of the tests'
// instrument (one fixed and two tunable spectrometers, three stage motors).
// The loading order of the start-up sequence then runs with an operator that
// answers every box silently. Nothing may crash, hang or trip a sanitizer.

#include <cstddef>
#include <cstdint>

#include "appdir/appdirkit.h"
#include "config/elements.h"
#include "fuzzworld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

// The start-up order, stopping at the first failure as the program does.
void load() {
  if (!InitCrystals() || !InitElements() || !InitMotors() || !InitScalers()) return;
  if (!InitCharges()) return;
  if (!InitDetectors()) return;
  (void)MiscGetCrystalParameters(QStringLiteral("lif"));
  for (int s = 0; s <= MaxScalers + 1; ++s) {
    for (int i = -1; i <= 14; ++i) {
      (void)detectorSlitSizeName(s, i);
      (void)detectorSlitPositionName(s, i);
      (void)detectorModeName(s, i);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_tables");
  world = &w;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!world) LLVMFuzzerInitialize(nullptr, nullptr);
  world->prepare();
  // Valid companions: the small instrument of the tests.
  static const AppDirSpec kitSpec = fixtureSpec();
  settings().NumberOfFixedSpecs = int16_t(kitSpec.fixed.size());
  settings().NumberOfTunableSpecs = int16_t(kitSpec.tunable.size());
  settings().NumberOfStageMotors = int16_t(kitSpec.stage.size());

  const uint8_t selector = size > 0 ? data[0] : 0;
  const QByteArray input =
      size > 1 ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
               : QByteArray();
  settings().DebugMode = (selector & 0x08) != 0;

  static const QByteArray crystals = kitCrystalsText();
  static const QByteArray motors = kitMotorsText(kitSpec);
  static const QByteArray scalers = kitScalersText(kitSpec);
  static const QByteArray elements = kitElementsText();
  static const QByteArray charges = kitChargesText();
  static const QByteArray detectors = kitDetectorsText(kitSpec);
  const FileNames& f = fileNames();
  fuzz::World::write(f.CrystalsFile, crystals);
  fuzz::World::write(f.MotorsFile, motors);
  fuzz::World::write(f.ScalersFile, scalers);
  fuzz::World::write(f.ElementsFile, elements);
  fuzz::World::write(f.ChargesFile, charges);
  fuzz::World::write(f.DetectorsFile, detectors);

  const QString* targets[] = {&f.MotorsFile,    &f.CrystalsFile, &f.ScalersFile,
                              &f.DetectorsFile, &f.ElementsFile, &f.ChargesFile};
  const int choice = selector % 7;
  if (choice < 6) {
    fuzz::World::write(*targets[choice], input);
  } else {
    // Scaler labels from the input go through the default DETECTORS.DAT.
    fuzz::World::write(f.ScalersFile, input);
    if (InitCrystals() && InitElements() && InitMotors() && InitScalers())
      (void)InitDetectorsCreate();
  }
  load();
  return 0;
}
