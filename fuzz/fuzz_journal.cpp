// libFuzzer target: any bytes as the correction journal
// POSITION-CORRECTIONS.DB beside a position database holding one sample
// with three points, a two-point boundary and a beam centre, on the demo
// stage. The journal goes through what the program does with it: the
// start-up's report of unfinished runs and its removal of leftover commit
// files, the last run's analysis and its undo, which writes the position
// database. The input is written to the file the engine opens and the
// position database is put back before each input. An operator answers every
// box silently; nothing may crash, hang or trip a sanitizer, and an undo
// never stores a value that is not finite.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzzworld.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;
QByteArray pristine;

void storeSample() {
  PositionSample sample;
  sample.Type = SampleTypeUnknown;
  sample.Number = 1;
  sample.Name = QStringLiteral("Basalt");
  sample.KiloVolts = 15.0f;
  sample.BeamCurrent = 20.0f;
  sample.BeamSize = 1.0f;
  sample.BeamCenter = {100.5f, 200.25f, 10.0f, 1.0f};
  const std::optional<int16_t> row = PositionGetNewRow();
  if (!row || !PositionAddSample(*row, sample)) std::abort();
  std::vector<NumberedPoint> points;
  for (int16_t i = 1; i <= 3; ++i)
    points.push_back({i, StagePoint{90.0f + 10 * i, 190.0f + 10 * i, 10.0f, 1.0f}});
  if (!PositionAddPositions(*row, points)) std::abort();
  BoundaryPoints boundary{{80.5f, 180.75f}, {120.25f, 220.5f}, {10.0f, 10.0f}, {1.0f, 1.0f}};
  if (!PositionDigitize(BoundaryMode::Replace, *row, boundary)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::World w("fuzz_journal");
  world = &w;
  if (!fuzz::World::loadKitTables(demoPlan())) std::abort();
  if (!PositionOpenNewFile()) std::abort();
  storeSample();
  QFile f(PositionDatabasePath());
  if (!f.open(QIODevice::ReadOnly)) std::abort();
  pristine = f.readAll();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetPositionState();
  resetCorrectionJournalState();
  const QString database = PositionDatabasePath();
  const QString journal = CorrectionJournalPath();
  for (const QString& name : QDir(world->appDir).entryList(QDir::Files)) {
    if (name.contains(QStringLiteral("-journal")) || name.contains(QStringLiteral("-mj")))
      QFile::remove(QDir(world->appDir).filePath(name));
  }
  fuzz::World::write(database, pristine);
  fuzz::World::write(journal, fuzz::bytesOf(data, size));

  JournalReportUnfinishedRuns();
  JournalRemoveOrphanSuperJournals();
  const std::optional<JournalRun> last = JournalLastRun();
  if (!last || last->RunId == 0) return 0;
  if (!JournalUndoRun(last->RunId)) return 0;
  // Whatever the journal said, the coordinates stored are numbers.
  QString error;
  std::unique_ptr<db::Connection> db =
      db::Connection::open(database, db::OpenMode::ReadOnly, error);
  if (!db) std::abort();
  db::Statement st = db->mustPrepare("SELECT StageX, StageY, StageZ, StageW FROM Position");
  while (st.step() == db::Statement::Step::Row) {
    for (int k = 0; k < 4; ++k) {
      if (!std::isfinite(st.singleAt(k))) std::abort();
    }
  }
  return 0;
}
