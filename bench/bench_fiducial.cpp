// Confirming a fiducial set over a position database of 100,000 stored points
// (100 samples of 1,000 points, all referencing the set): the transaction
// that rewrites the marks and transforms every point, boundary and beam
// centre of the set's samples; beside it a bare SQLite read-and-update of the
// same point rows in one transaction, on a connection set up the same way.
// Each run moves the points by +1 or -1 in X, so the file stays the same size
// and the values do not drift.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "benchworld.h"
#include "config/filenames.h"
#include "fiducial/fiducialtable.h"
#include "positiondb/databasefile.h"

namespace {

using namespace zalto;

constexpr int kSamples = 100;
constexpr int kPointsPerSample = 1000;
constexpr int16_t kSet = 1;

const FiducialPoints kMarks{{{-5000.0f, -4000.0f, 10.0f, 0.0f},
                             {6000.0f, -3000.0f, 20.0f, 0.0f},
                             {1000.0f, 7000.0f, 15.0f, 0.0f}}};

bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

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
    sqlite3* db = nullptr;
    if (sqlite3_open(PositionDatabasePath().toUtf8().constData(), &db) != SQLITE_OK) return false;
    bool good = exec(db, "BEGIN");
    sqlite3_stmt* sample = nullptr;
    sqlite3_stmt* point = nullptr;
    good =
        good &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, "
                           "BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW) VALUES "
                           "(?1, ?1, 2, ?2, ?3, ?4, 0, 0)",
                           -1, &sample, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, "
                           "StageW, GrainNumber, AutoFocus) VALUES (?1, ?2, ?3, ?4, ?5, 0, 1, 0)",
                           -1, &point, nullptr) == SQLITE_OK;
    for (int s = 1; good && s <= kSamples; ++s) {
      sqlite3_bind_int(sample, 1, s);
      sqlite3_bind_int(sample, 2, kSet);
      sqlite3_bind_double(sample, 3, 100.0 * s);
      sqlite3_bind_double(sample, 4, -50.0 * s);
      good = sqlite3_step(sample) == SQLITE_DONE;
      sqlite3_reset(sample);
      for (int p = 1; good && p <= kPointsPerSample; ++p) {
        sqlite3_bind_int(point, 1, s);
        sqlite3_bind_int(point, 2, p);
        sqlite3_bind_double(point, 3, float(100.0 * s + p));
        sqlite3_bind_double(point, 4, float(-50.0 * s + 0.5 * p));
        sqlite3_bind_double(point, 5, float(p % 17));
        good = sqlite3_step(point) == SQLITE_DONE;
        sqlite3_reset(point);
      }
    }
    sqlite3_finalize(sample);
    sqlite3_finalize(point);
    good = good && exec(db, "COMMIT");
    sqlite3_close(db);
    return good;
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
  const QByteArray path = PositionDatabasePath().toUtf8();
  double dx = 1.0;
  struct Row {
    sqlite3_int64 id;
    double x, y, z;
  };
  std::vector<Row> rows;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    bool good =
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        exec(db,
             "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL; "
             "PRAGMA foreign_keys=OFF;") &&
        exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    good = good &&
           sqlite3_prepare_v2(db,
                              "SELECT Position.rowid, Position.StageX, Position.StageY, "
                              "Position.StageZ FROM Position JOIN Sample ON Position.PosToRow = "
                              "Sample.RowOrder WHERE Sample.FiducialSets = ?1",
                              -1, &select, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db,
                              "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3 WHERE "
                              "rowid = ?4",
                              -1, &update, nullptr) == SQLITE_OK;
    rows.clear();
    if (good) {
      sqlite3_bind_int(select, 1, kSet);
      while (sqlite3_step(select) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(select, 0), sqlite3_column_double(select, 1),
                        sqlite3_column_double(select, 2), sqlite3_column_double(select, 3)});
    }
    for (const Row& r : rows) {
      if (!good) break;
      sqlite3_bind_double(update, 1, float(r.x + dx));
      sqlite3_bind_double(update, 2, float(r.y));
      sqlite3_bind_double(update, 3, float(r.z));
      sqlite3_bind_int64(update, 4, r.id);
      good = sqlite3_step(update) == SQLITE_DONE;
      sqlite3_reset(update);
    }
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    good = good && exec(db, "COMMIT");
    sqlite3_close(db);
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
