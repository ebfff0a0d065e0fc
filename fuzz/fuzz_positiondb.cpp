// libFuzzer target: any bytes as the position database POSITION.MDB, loaded
// as the Position Database window loads it (the version check and upgrade,
// the last type, the sample list, the shown sample's labels and point grid
// with its cells,
// the number of positions), then the list's first sample and the fiducial
// sets with the first one's marks. The input is written to the file the
// engine opens. An operator answers every box silently; nothing may crash,
// hang or trip a sanitizer.

#include <cstdint>
#include <cstdlib>

#include "fiducial/fiducialtable.h"
#include "fuzzworld.h"
#include "positiondb/databasefile.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_positiondb");
  world = &w;
  if (!fuzz::World::loadKitTables(demoPlan())) std::abort();
  // No stage motors: an upgrade that records the stage position asks no
  // interface.
  settings().NumberOfStageMotors = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetPositionState();
  const QString path = PositionDatabasePath();
  QFile::remove(path + QStringLiteral("-journal"));
  fuzz::World::write(path, fuzz::bytesOf(data, size));

  SampleWindowModel window;
  if (!PositionLoad(window)) return 0;
  // The point grid's cells, as the window lays them out.
  const auto cells = [&window] {
    for (const PointGridRow& row : window.Grid.Rows) (void)pointGridCells(row);
  };
  cells();
  // The window showed the last sample of the list; the first is read too.
  if (window.List.Entries.size() > 1) {
    PositionSample sample;
    (void)PositionGetSampleData(ShowMode::Always, window.List.Entries.front().Data, sample, window);
    cells();
  }
  if (const auto sets = PositionFiducialSets(); sets && sets->size() > 1)
    (void)PositionFiducialRead((*sets)[1].Set);
  return 0;
}
