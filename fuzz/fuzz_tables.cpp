// libFuzzer target: the table readers on any bytes. The first input byte
// picks the table that receives the rest (0 CRYSTALS.DAT, 1 ELEMENTS.DAT,
// 2 MOTORS.DAT, 3 SCALERS.DAT, 4 CHARGES.DAT, 5 DETECTORS.DAT, 6 SCALERS.DAT
// followed by the DETECTORS.DAT made from it; the value modulo 7) and whether
// the debug echo is on (bit 3); every other table is the valid companion of the demo
// instrument (five tunable spectrometers, four stage motors), so the demo
// directory's files are the seeds. The loading order of the start-up sequence
// then runs from that table on, in memory, with an operator that answers
// every box silently. Nothing may crash, hang or trip a sanitizer.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

// The tables in the start-up order.
enum Table { Crystals, Elements, Motors, Scalers, Charges, Detectors, TableCount };

struct Kit {
  AppDirPlan setup = demoPlan();
  std::array<QByteArray, TableCount> text{};
  // The tables as the start-up order leaves them just before each table.
  std::array<Tables, TableCount> before{};
};

Kit* demo = nullptr;

bool readTable(int table, const QByteArray& text) {
  switch (table) {
    case Crystals:
      return InitCrystalsFrom(text);
    case Elements:
      return InitElementsFrom(text);
    case Motors:
      return InitMotorsFrom(text);
    case Scalers:
      return InitScalersFrom(text);
    case Charges:
      return InitChargesFrom(text);
    default:
      return InitDetectorsFrom(text);
  }
}

void setCounts() {
  settings().NumberOfFixedSpecs = int16_t(demo->setup.fixed.size());
  settings().NumberOfTunableSpecs = int16_t(demo->setup.tunable.size());
  settings().NumberOfStageMotors = int16_t(demo->setup.stage.size());
}

// The rest of the start-up order after table first, stopping at the first
// failure as the program does, then the look-ups of the loaded tables.
void loadFrom(int first, const QByteArray& input) {
  for (int table = first; table < TableCount; ++table)
    if (!readTable(table, table == first ? input : demo->text[size_t(table)])) return;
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
  static Kit k;
  demo = &k;
  k.text = {kitCrystalsText(),       kitElementsText(), kitMotorsText(k.setup),
            kitScalersText(k.setup), kitChargesText(),  kitDetectorsText(k.setup)};
  world->prepare();
  setCounts();
  for (int table = 0; table < TableCount; ++table) {
    k.before[size_t(table)] = tables();
    (void)readTable(table, k.text[size_t(table)]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!world) LLVMFuzzerInitialize(nullptr, nullptr);
  world->prepare();
  setCounts();
  const uint8_t selector = size > 0 ? data[0] : 0;
  const QByteArray input = size > 1 ? fuzz::bytesOf(data + 1, size - 1) : QByteArray();
  settings().DebugMode = (selector & 0x08) != 0;

  const int choice = selector % 7;
  if (choice < TableCount) {
    tables() = demo->before[size_t(choice)];
    loadFrom(choice, input);
  } else {
    // Scaler labels from the input go through the default DETECTORS.DAT,
    // written and read back as at a first start.
    tables() = demo->before[Scalers];
    if (InitScalersFrom(input) && InitDetectorsCreate()) (void)InitDetectors();
  }
  return 0;
}
