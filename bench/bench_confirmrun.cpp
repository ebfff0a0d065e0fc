// The confirmation run. One engine step without I/O (the next position taken
// from a sample already read, with its progress line), and a whole Confirm
// All run over one sample of 1,000 positions on the simulated instrument in
// virtual time, with every correction written to POSITION.MDB. Beside them,
// in the same run: the bare SQLite updates of the same 1,000 rows, one
// transaction each as the run commits them.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "automation/confirmrun.h"
#include "base/random.h"
#include "base/runflags.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/moveengine.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "rawdb.h"

namespace {

using namespace zalto;

constexpr int kPositions = 1000;
constexpr int16_t kRow = 1;

// The sample's file is written once; the instrument it runs on is set up
// again at the start of each benchmark, in the fresh state of its run.
struct ConfirmRunBench {
  ConfirmRunBench() {
    ok = apply() && PositionOpenNewFile();
    writeStandardDatabase();
    PositionSample sample;
    sample.Type = SampleTypeUnknown;
    sample.Number = 1;
    sample.Name = QStringLiteral("Benchmark grain");
    ok = ok && PositionAddSample(kRow, sample);
    for (int i = 0; i < kPositions; ++i) {
      StagePoint p;
      p.X = -5000.0f + 7.0f * float(i % 40);
      p.Y = 4000.0f - 6.0f * float(i / 40);
      p.Z = 0.0f;
      p.W = 1.0f;
      points.push_back({static_cast<int16_t>(i + 1), p});
    }
    rewritePoints();
    SampleWindowModel window;
    ok = ok && PositionLoadList(0, ListMode::RowsWithFiducial, window);
    list = window.List;
    list.Selected = {0};
  }
  // The simulated instrument with two spectrometers and the bench stage, its
  // interface open, in virtual time; false when the interface did not open.
  bool apply() {
    installRandom(&random);
    bench::useBenchStage(dir.path());
    Settings& s = settings();
    s.InterfaceType = 0;
    s.NumberOfFixedSpecs = 0;
    s.RealTimeInterval = 0.2f;
    Tables& t = tables();
    for (int m = 1; m <= 6; ++m) t.MotLabels[m] = QStringLiteral("M%1").arg(m);
    for (int m = 1; m <= 2; ++m) {
      t.MotLoLimits[m] = 15000.0f;
      t.MotHiLimits[m] = 88000.0f;
      instrumentState().MotorPosition[m] = 40000.0f;
    }
    instrumentState().InterfaceEnabled = true;
    return RealTimeInitInterface();
  }
  // The run reads the standard database at its start: an empty one.
  void writeStandardDatabase() {
    test::Raw db(fileNames().StandardDatabase, test::Raw::Mode::Create);
    ok = ok && db.exec("CREATE TABLE Standard (Numbers INTEGER, Names TEXT, Descriptions TEXT);");
  }
  // The sample's points back as they were before a run.
  void rewritePoints() {
    ok = ok && PositionDeleteSamplePositions(kRow, 0) && PositionAddPositions(kRow, points);
  }

  QTemporaryDir dir;
  FixedRandom random{0.5};
  std::vector<NumberedPoint> points;
  SampleListModel list;
  bool ok = false;
};

// The benchmark's file, its instrument set up for this run; null when either
// failed.
ConfirmRunBench* fixture() {
  static ConfirmRunBench f;
  return f.apply() && f.ok ? &f : nullptr;
}

// Runs ticks until the run has ended; false when it did not end.
bool runToEnd(int& ticks) {
  ticks = 0;
  while (runFlags().AutomateInProgress) {
    (void)MovePositionTick();
    bench::world().pump.advance(std::chrono::milliseconds(200));
    if (++ticks > 100 * kPositions) return false;
  }
  return true;
}

void BM_ConfirmRunTakeNextPosition(benchmark::State& state) {
  ConfirmRunBench* f = fixture();
  if (!f) {
    state.SkipWithError("the benchmark set-up failed");
    return;
  }
  // A sample already read, as the run holds it between its corrections.
  resetConfirmRun();
  ConfirmRunState& r = confirmRun();
  r.Options.ConfirmAllPositions = true;
  r.Entries = {{0, kRow, SampleTypeUnknown, f->list.Entries[0].Text, kPositions}};
  PositionSample sample;
  if (!PositionGetSampleData(ShowMode::Always, kRow, sample, r.SampleModel)) {
    state.SkipWithError("the sample was not read");
    return;
  }
  r.Sample = sample;
  r.LoadedRow = kRow;
  r.StoredRows = kPositions;
  r.Confirmed = 1;
  for (auto _ : state) {
    bool done = false;
    if (!AutomateGetNextPosition(NextPositionMode::Every, done)) {
      state.SkipWithError("no next position");
      return;
    }
    if (done) r.RowCursor = 1;
    benchmark::DoNotOptimize(AutomateProgressText());
  }
  resetConfirmRun();
}
ZALTO_BENCHMARK(BM_ConfirmRunTakeNextPosition);

void BM_ConfirmAllRun1000Positions(benchmark::State& state) {
  ConfirmRunBench* f = fixture();
  if (!f) {
    state.SkipWithError("the benchmark set-up failed");
    return;
  }
  automateRunChoices().ConfirmAllPositions = true;
  int ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f->rewritePoints();
    state.ResumeTiming();
    if (!StagFormStartAutomate(f->list) || !runToEnd(ticks)) {
      state.SkipWithError("the run did not complete");
      return;
    }
  }
  state.counters["ticks_per_position"] = double(ticks) / kPositions;
}
ZALTO_BENCHMARK(BM_ConfirmAllRun1000Positions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same 1,000 rows updated with bare SQLite, one statement and
// one commit per row, on the same file with the engine's synchronous mode.
void BM_BareSqliteUpdates1000Rows(benchmark::State& state) {
  ConfirmRunBench* f = fixture();
  if (!f) {
    state.SkipWithError("the benchmark set-up failed");
    return;
  }
  const QString path = PositionDatabasePath();
  for (auto _ : state) {
    test::Raw db(path);
    if (!db.isOpen()) {
      state.SkipWithError("cannot open the file");
      return;
    }
    db.exec("PRAGMA synchronous=FULL;");
    test::Raw::Statement st(db,
                            "UPDATE Position SET StageX = ?1, StageY = ?2, StageZ = ?3, "
                            "StageW = ?4 WHERE PosToRow = ?5 AND PosOrder = ?6");
    for (const NumberedPoint& p : f->points) {
      st.bind(1, double(p.Point.X + 1.0f))
          .bind(2, double(p.Point.Y))
          .bind(3, double(p.Point.Z))
          .bind(4, double(p.Point.W))
          .bind(5, int{kRow})
          .bind(6, int{p.Number});
      if (!st.run()) state.SkipWithError("an update failed");
    }
  }
}
ZALTO_BENCHMARK(BM_BareSqliteUpdates1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
