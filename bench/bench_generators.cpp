// The point generators, each beside its reference in the same run:
// - counting a 1,000 x 1,000 candidate polygon grid against a 100-edge
//   outline, beside a bare loop making the same crossing tests;
// - storing a 6,000-point rectangular grid through the generator (chunks,
//   progress, grid rows), beside a bare SQLite insert of the same rows in
//   one transaction;
// - a 10,000-point cluster's minimum-distance checks, beside a bare O(n^2)
//   loop over the same points.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "base/consoleoperator.h"
#include "base/qteventpump.h"
#include "base/random.h"
#include "base/seams.h"
#include "benchbareinsert.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/motorlayout.h"
#include "digitize/generators.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

constexpr int16_t kRow = 1;
constexpr int kOutlineEdges = 100;
constexpr int kClusterPoints = 10000;

// A repeatable uniform source for the cluster.
class Lcg final : public RandomSource {
 public:
  double uniform() override {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(m_state >> 11) * 0x1.0p-53;
  }
  void restart() { m_state = 99; }

 private:
  unsigned long long m_state = 99;
};

// The simulated instrument on the bench stage, one micron per stage unit,
// and a position database with one empty sample.
struct GeneratorBench {
  GeneratorBench() {
    ok = setUp() && PositionOpenNewFile();
    PositionSample s;
    s.Type = SampleTypeUnknown;
    s.Number = 1;
    s.Name = QStringLiteral("grid");
    ok = ok && PositionAddSample(kRow, s);
    boxesAfterSetUp = op.boxes();
  }
  // Each run starts from fresh state: the instrument is set up again before
  // each benchmark; false when its interface did not open.
  bool setUp() {
    seams().op = &op;
    seams().pump = &pump;
    installRandom(&random);
    bench::useBenchStage(dir.path());
    const MotorLayout layout = MotorLayout::current();
    for (Axis a : {Axis::X, Axis::Y})
      tables().MotMicronsPerUnit[static_cast<size_t>(layout.stageMotor(a))] = 1.0f;
    // Points take the stage's W, which must stand on an index position.
    instrumentState().MotorPosition[static_cast<size_t>(layout.stageMotor(Axis::W))] = 1.0f;
    settings().InterfaceType = 0;
    instrumentState().InterfaceEnabled = true;
    return RealTimeInitInterface();
  }
  bool clearPoints() { return PositionDeleteSamplePositions(kRow, 0); }
  bool boxesShown() const { return op.boxes() != boxesAfterSetUp; }

  QTemporaryDir dir;
  ConsoleOperator op{nullptr};
  QtEventPump pump;
  Lcg random;
  bool ok = false;
  int boxesAfterSetUp = 0;
};

GeneratorBench& bench() {
  static GeneratorBench b;
  return b;
}

// A thin band along the diagonal of a 999 x 999 box: 100 edges, and few
// enough grid points inside it that the count stays under the grid's cap.
void setBandOutline() {
  BoundaryPoints b;
  const int half = kOutlineEdges / 2;
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < half; ++k) {
      const int i = pass == 0 ? k : half - 1 - k;
      const float x = 999.0f * static_cast<float>(i) / static_cast<float>(half - 1);
      const float y = x * (995.0f / 999.0f) + (pass == 0 ? 4.0f : 0.0f);
      b.X.push_back(x);
      b.Y.push_back(y);
      b.Z.push_back(0.0f);
      b.W.push_back(1.0f);
    }
  }
  GeneratorState& s = generatorState();
  s.Boundary = b;
  s.Grid.StepX = s.Grid.StepY = 1.0f;
  s.Grid.UseAveragedZ = true;
}

// The steps and increments DigitizeSaveGrid works out, set here because
// nobody is there to answer its many-points question.
void setSteps(float x0, float y0, float x1, float y1) {
  GridParameters& p = generatorState().Grid;
  p.Start = {x0, y0, 0.0f, 1.0f};
  p.Stop = {x1, y1, 0.0f, 1.0f};
  p.StepX = p.StepY = 1.0f;
  p.StepsX = static_cast<int>(std::nearbyint(x1 - x0));
  p.StepsY = static_cast<int>(std::nearbyint(y1 - y0));
  p.IncrementX = p.IncrementY = 1.0f;
}

void BM_CountPolygonGrid(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  setBandOutline();
  setSteps(0.0f, 0.0f, 999.0f, 999.0f);
  if (!ready) {
    state.SkipWithError("the grid could not be set up");
    return;
  }
  int counted = 0;
  for (auto _ : state) {
    GeneratorSink sink;
    const std::optional<int> n = DigitizeCalculate(GridKind::Polygon, sink);
    if (!n) {
      state.SkipWithError("the count failed");
      return;
    }
    counted = *n;
  }
  const GridParameters& p = generatorState().Grid;
  state.counters["candidates"] = double(p.StepsX + 1) * double(p.StepsY + 1);
  state.counters["inside"] = counted;
}
ZALTO_BENCHMARK(BM_CountPolygonGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same candidates and crossing tests, nothing else.
void BM_BareCrossingLoop(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  setBandOutline();
  setSteps(0.0f, 0.0f, 999.0f, 999.0f);
  if (!ready) {
    state.SkipWithError("the grid could not be set up");
    return;
  }
  const GeneratorState& s = generatorState();
  const BoundaryPoints& b = s.Boundary;
  const std::array<float, 2> e = Plan3dGetExteriorPoints(b);
  const GridParameters& p = s.Grid;
  const int n = b.count();
  int counted = 0;
  for (auto _ : state) {
    int inside = 0;
    for (int r = 0; r <= p.StepsY; ++r) {
      const float y = p.Start[1] + static_cast<float>(r) * p.IncrementY;
      float x = p.Start[0];
      for (int c = 0; c <= p.StepsX; ++c, x += p.IncrementX) {
        int crossings = 0;
        for (int i = 0; i < n; ++i) {
          const int j = i + 1 < n ? i + 1 : 0;
          crossings +=
              Plan3dCRS(x, y, e[0], e[1], b.X[static_cast<size_t>(i)], b.Y[static_cast<size_t>(i)],
                        b.X[static_cast<size_t>(j)], b.Y[static_cast<size_t>(j)]);
        }
        inside += crossings % 2;
      }
    }
    benchmark::DoNotOptimize(inside);
    counted = inside;
  }
  state.counters["inside"] = counted;
}
ZALTO_BENCHMARK(BM_BareCrossingLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 x 60 points.
void setStoreGrid() { setSteps(-500.0f, -300.0f, -401.0f, -241.0f); }

void BM_StoreGrid(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  setStoreGrid();
  if (!ready || !g.clearPoints()) {
    state.SkipWithError("the grid could not be set up");
    return;
  }
  SampleWindowModel automate;
  for (auto _ : state) {
    GeneratorSink sink;
    sink.Mode = GenerateMode::Store;
    sink.Row = kRow;
    sink.Automate = &automate;
    const std::optional<int> n = DigitizeCalculate(GridKind::Rectangular, sink);
    if (!n || *n != 6000 || sink.Stored != 6000) {
      state.SkipWithError("the grid was not stored");
      return;
    }
    if (!bench::clearPointsUntimed(state, [&] { return g.clearPoints(); })) return;
  }
  if (g.boxesShown()) state.SkipWithError("a box was shown");
}
ZALTO_BENCHMARK(BM_StoreGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same rows through SQLite alone in one transaction.
void BM_StoreGridBareSqlite(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  setStoreGrid();
  if (!ready || !g.clearPoints()) {
    state.SkipWithError("the grid could not be set up");
    return;
  }
  GeneratorSink preview;
  preview.Mode = GenerateMode::Preview;
  if (DigitizeCalculate(GridKind::Rectangular, preview) != 6000) {
    state.SkipWithError("the grid could not be listed");
    return;
  }
  std::vector<NumberedPoint> numbered;
  for (size_t i = 0; i < preview.Points.size(); ++i)
    numbered.push_back({static_cast<int16_t>(i + 1), preview.Points[i]});
  const QByteArray path = PositionDatabasePath().toUtf8();
  for (auto _ : state) {
    if (!bench::bareInsertPoints(path, kRow, numbered)) {
      state.SkipWithError("the bare insert failed");
      return;
    }
    if (!bench::clearPointsUntimed(state, [&] { return g.clearPoints(); })) return;
  }
}
ZALTO_BENCHMARK(BM_StoreGridBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 10,000-micron circle with points at least 10 microns apart: 10,000 points
// fit with few rejections, so the time is the distance checks.
ClusterParameters benchCluster() {
  ClusterParameters c;
  c.Points = kClusterPoints;
  c.MinimumDistance = 10.0f;
  c.Diameter = 10000.0f;
  c.SaveBoundary = false;
  return c;
}

void BM_ClusterDistanceChecks(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  if (!ready || !DigitizeClusterSave(benchCluster())) {
    state.SkipWithError("the cluster could not be set up");
    return;
  }
  for (auto _ : state) {
    g.random.restart();
    GeneratorSink sink;
    sink.Mode = GenerateMode::Preview;
    if (DigitizeClusterCalculate(sink) != kClusterPoints) {
      state.SkipWithError("the cluster failed");
      return;
    }
  }
}
ZALTO_BENCHMARK(BM_ClusterDistanceChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: every pair of the same points checked once, as a bare loop.
void BM_BareDistanceLoop(benchmark::State& state) {
  GeneratorBench& g = bench();
  const bool ready = g.setUp() && g.ok;
  g.random.restart();
  GeneratorSink sink;
  sink.Mode = GenerateMode::Preview;
  if (!ready || !DigitizeClusterSave(benchCluster()) ||
      DigitizeClusterCalculate(sink) != kClusterPoints) {
    state.SkipWithError("the cluster could not be set up");
    return;
  }
  std::vector<float> xs, ys;
  for (const StagePoint& p : sink.Points) {
    xs.push_back(p.X);
    ys.push_back(p.Y);
  }
  const float minimum = benchCluster().MinimumDistance;
  for (auto _ : state) {
    int close = 0;
    for (size_t i = 1; i < xs.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const float dx = xs[i] - xs[j];
        const float dy = ys[i] - ys[j];
        close += std::sqrt(dx * dx + dy * dy) * 1.0f < minimum;
      }
    }
    benchmark::DoNotOptimize(close);
  }
}
ZALTO_BENCHMARK(BM_BareDistanceLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
