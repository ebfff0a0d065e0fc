// Storing points in the position database. A 10,000-point sample through the
// bulk add (one open, one transaction, the point checks of the single add),
// beside the same rows written by a bare SQLite prepared INSERT in one
// transaction, open to close, on the same file in the same run; and, for
// reference, 1,000 points added one by one, each its own open and commit.
// Both sides sync to disk as a kept file does.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "base/consoleoperator.h"
#include "base/seams.h"
#include "benchbareinsert.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

constexpr int kBulkPoints = 10000;
constexpr int kSinglePoints = 1000;
constexpr int16_t kRow = 1;

// A grid of points across the stage with eleven grains, autofocus on every
// other point.
std::vector<NumberedPoint> gridPoints(int count) { return bench::gridPoints(count, 11, 2); }

struct PositionFile {
  PositionFile() {
    seams().op = &op;
    setUp();
    ok = PositionOpenNewFile();
    PositionSample s;
    s.Type = SampleTypeUnknown;
    s.Number = 1;
    s.Name = QStringLiteral("grid");
    ok = ok && PositionAddSample(kRow, s);
    boxesAfterSetUp = op.boxes();
  }
  // Each run starts from fresh state: the stage and the file's directory are
  // set again before each benchmark.
  void setUp() {
    seams().op = &op;
    bench::useBenchStage(dir.path());
  }
  bool clearPoints() { return PositionDeleteSamplePositions(kRow, 0); }
  bool boxesShown() const { return op.boxes() != boxesAfterSetUp; }

  QTemporaryDir dir;
  ConsoleOperator op{nullptr};
  bool ok = false;
  int boxesAfterSetUp = 0;
};

PositionFile& positionFile() {
  static PositionFile f;
  return f;
}

void BM_BulkAddPositions(benchmark::State& state) {
  PositionFile& f = positionFile();
  f.setUp();
  const std::vector<NumberedPoint> points = gridPoints(kBulkPoints);
  if (!f.ok || !f.clearPoints()) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  for (auto _ : state) {
    if (!PositionAddPositions(kRow, points)) {
      state.SkipWithError("the bulk add failed");
      return;
    }
    if (!bench::clearPointsUntimed(state, [&] { return f.clearPoints(); })) return;
  }
  if (f.boxesShown()) state.SkipWithError("a box was shown");
  state.counters["points_per_second"] = benchmark::Counter(
      double(kBulkPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_BulkAddPositions)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same rows through SQLite alone, open to close.
void BM_BareSqliteInsert(benchmark::State& state) {
  PositionFile& f = positionFile();
  f.setUp();
  const std::vector<NumberedPoint> points = gridPoints(kBulkPoints);
  if (!f.ok || !f.clearPoints()) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  const QByteArray path = PositionDatabasePath().toUtf8();
  for (auto _ : state) {
    if (!bench::bareInsertPoints(path, kRow, points)) {
      state.SkipWithError("the bare insert failed");
      return;
    }
    if (!bench::clearPointsUntimed(state, [&] { return f.clearPoints(); })) return;
  }
  state.counters["points_per_second"] = benchmark::Counter(
      double(kBulkPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference: points added one at a time, as a caller without the bulk
// add would store them.
void BM_PerPointAddPosition(benchmark::State& state) {
  PositionFile& f = positionFile();
  f.setUp();
  const std::vector<NumberedPoint> points = gridPoints(kSinglePoints);
  if (!f.ok || !f.clearPoints()) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  for (auto _ : state) {
    for (const NumberedPoint& p : points) {
      if (!PositionAddPosition(kRow, p.Number, p.Point)) {
        state.SkipWithError("a point add failed");
        return;
      }
    }
    if (!bench::clearPointsUntimed(state, [&] { return f.clearPoints(); })) return;
  }
  if (f.boxesShown()) state.SkipWithError("a box was shown");
  state.counters["seconds_per_point"] =
      benchmark::Counter(double(kSinglePoints) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
ZALTO_BENCHMARK(BM_PerPointAddPosition)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
