// Confirming a fiducial set over a position database of 100,000 stored points
// (100 samples of 1,000 points, all referencing the set): the transaction
// that rewrites the marks and transforms every point, boundary and beam
// centre of the set's samples; beside it a bare SQLite read-and-update of the
// same point rows in one transaction, on a connection set up the same way.
// Each run moves the points by +1 or -1 in X, so the file stays the same size
// and the values do not drift.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchworld.h"
#include "config/filenames.h"
#include "fiducial/fiducialtable.h"
#include "positiondb/databasefile.h"
#include "rawdb.h"

namespace {

using namespace zalto;

constexpr int kSamples = 100;
constexpr int kPointsPerSample = 1000;
constexpr int16_t kSet = 1;

const FiducialPoints kMarks{{{-5000.0f, -4000.0f, 10.0f, 0.0f},
                             {6000.0f, -3000.0f, 20.0f, 0.0f},
                             {1000.0f, 7000.0f, 15.0f, 0.0f}}};

struct FiducialDatabase {
  FiducialDatabase() {
    use();
    ok = PositionOpenNewFile() && PositionFiducialWrite(kSet, QStringLiteral("Bench"), kMarks) &&
         fill();
  }
  // Each run starts from fresh state: the file is named again.
  void use() { setFileNames(dir.path() + QLatin1Char('/')); }

  // The samples and their points, inserted straight through SQLite.
  bool fill() {
    test::Raw db(PositionDatabasePath());
    bool good = db.isOpen() && db.exec("BEGIN");
    test::Raw::Statement sample(db,
                                "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, "
                                "BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW) VALUES "
                                "(?1, ?1, 2, ?2, ?3, ?4, 0, 0)");
    test::Raw::Statement point(
        db,
        "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, "
        "StageW, GrainNumber, AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, 0, 1, 0)");
    for (int s = 1; good && s <= kSamples; ++s) {
      good = sample.bind(1, s).bind(2, int{kSet}).bind(3, 100.0 * s).bind(4, -50.0 * s).run();
      for (int p = 1; good && p <= kPointsPerSample; ++p)
        good = point.bind(1, s)
                   .bind(2, p)
                   .bind(3, double(float(100.0 * s + p)))
                   .bind(4, double(float(-50.0 * s + 0.5 * p)))
                   .bind(5, double(float(p % 17)))
                   .run();
    }
    return good && db.exec("COMMIT");
  }

  QTemporaryDir dir;
  bool ok = false;
};

FiducialDatabase& database() {
  static FiducialDatabase d;
  return d;
}

Trans3dTransform shiftX(double dx) {
  Trans3dTransform t = trans3dIdentity();
  t.T[0] = dx;
  return t;
}

void BM_FiducialConfirm(benchmark::State& state) {
  FiducialDatabase& d = database();
  d.use();
  if (!d.ok) {
    state.SkipWithError("database set-up failed");
    return;
  }
  double dx = 1.0;
  for (auto _ : state) {
    const std::optional<int> count =
        PositionFiducialTransform(kSet, QStringLiteral("Bench"), kMarks, shiftX(dx));
    if (!count || *count != kSamples * kPointsPerSample) {
      state.SkipWithError("transform failed");
      return;
    }
    dx = -dx;
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kPointsPerSample);
}
ZALTO_BENCHMARK(BM_FiducialConfirm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows through SQLite alone: open with the engine's pragmas, select
// the set's points through the sample join, update each by rowid, commit.
void BM_FiducialConfirmBareSqlite(benchmark::State& state) {
  FiducialDatabase& d = database();
  d.use();
  if (!d.ok) {
    state.SkipWithError("database set-up failed");
    return;
  }
  const QString path = PositionDatabasePath();
  double dx = 1.0;
  struct Row {
    long long id;
    double x, y, z;
  };
  std::vector<Row> rows;
  for (auto _ : state) {
    test::Raw db(path);
    bool good = db.isOpen() &&
                db.exec(
                    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL; "
                    "PRAGMA foreign_keys=OFF;") &&
                db.exec("BEGIN IMMEDIATE");
    test::Raw::Statement select(db,
                                "SELECT Position.rowid, Position.StageX, Position.StageY, "
                                "Position.StageZ FROM Position JOIN Sample ON Position.PosToRow = "
                                "Sample.RowOrder WHERE Sample.FiducialSets = ?1");
    test::Raw::Statement update(
        db, "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3 WHERE rowid = ?4");
    good = good && select.isPrepared() && update.isPrepared();
    rows.clear();
    if (good) {
      select.bind(1, int{kSet});
      while (select.next())
        rows.push_back({select.integer(0), select.number(1), select.number(2), select.number(3)});
    }
    for (const Row& r : rows) {
      if (!good) break;
      good = update.bind(1, double(float(r.x + dx)))
                 .bind(2, double(float(r.y)))
                 .bind(3, double(float(r.z)))
                 .bind(4, r.id)
                 .run();
    }
    good = good && db.exec("COMMIT");
    if (!good || rows.size() != std::size_t(kSamples) * kPointsPerSample) {
      state.SkipWithError("bare update failed");
      return;
    }
    dx = -dx;
  }
  state.SetItemsProcessed(state.iterations() * kSamples * kPointsPerSample);
}
ZALTO_BENCHMARK(BM_FiducialConfirmBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
