// 1,000 stage moves on the simulated instrument, each driven tick by tick
// through the position-timer dispatch in virtual time, reported per tick;
// beside it the simulated driver's own cost per tick: the same moves sent
// straight to the layer and the status reads a tick makes while it waits.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <array>

#include "base/random.h"
#include "base/runflags.h"
#include "benchworld.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/moveengine.h"

namespace {

using namespace zalto;

constexpr int kMoves = 1000;
constexpr int kTunable = 2;
constexpr int kX = kTunable + 1;
constexpr float kIntervalSeconds = 0.2f;

// Set up afresh for each benchmark run, in the fresh state of the run.
struct SimulatedStage {
  SimulatedStage() {
    installRandom(&random);
    setFileNames(dir.path() + QLatin1Char('/'));
    Settings& s = settings();
    s.InterfaceType = 0;
    s.NumberOfFixedSpecs = 0;
    s.NumberOfTunableSpecs = kTunable;
    s.NumberOfStageMotors = 4;
    s.RealTimeInterval = kIntervalSeconds;
    s.DefaultBlankBeamFlag = true;  // no question at the end of a stage move
    s.FaradayWaitInTime = 0.0f;
    s.FaradayWaitOutTime = 0.0f;
    Tables& t = tables();
    for (int m = 1; m <= kTunable + 4; ++m) {
      const bool w = m == kX + 3;
      t.MotLabels[m] =
          m <= kTunable ? QStringLiteral("WDS%1").arg(m) : QString(QLatin1Char("XYZW"[m - kX]));
      t.MotLoLimits[m] = w ? 0.5f : -20000.0f;
      t.MotHiLimits[m] = w ? 4.5f : 20000.0f;
      t.MotBacklashFactors[m] = 1000.0f;
      t.MotTolerances[m] = 0.002f;
      instrumentState().MotorPosition[m] = w ? 1.0f : 0.0f;
    }
    instrumentState().InterfaceEnabled = true;
    ok = RealTimeInitInterface();
  }
  // The targets of move i: X and Y to and fro by 1000, Z by 100.
  static std::array<float, 4> targets(int i) {
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    return {1000.0f * sign, -1000.0f * sign, 100.0f * sign, 1.0f};
  }
  QTemporaryDir dir;
  FixedRandom random{0.5};
  bool ok = false;
};

const Duration kInterval = secondsToDuration(kIntervalSeconds);

void BM_MoveEngineTicks(benchmark::State& state) {
  const SimulatedStage s;
  if (!s.ok) {
    state.SkipWithError("the simulated interface did not open");
    return;
  }
  double ticks = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      if (!MoveLoadCurrent()) {
        state.SkipWithError("a position read failed");
        return;
      }
      MoveLoadStage(SimulatedStage::targets(i));
      if (!MoveStartMove(true)) {
        state.SkipWithError("a move did not start");
        return;
      }
      while (runFlags().MoveInProgress) {
        if (MovePositionTick() == PositionTickAction::Skipped) {
          state.SkipWithError("a tick was skipped");
          return;
        }
        ticks += 1.0;
        bench::world().pump.advance(kInterval);
      }
    }
  }
  state.counters["ticks_per_run"] = ticks / double(state.iterations());
  state.counters["seconds_per_tick"] =
      benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
ZALTO_BENCHMARK(BM_MoveEngineTicks)->Unit(benchmark::kMillisecond);

// Reference: the same moves sent to the layer directly, and per tick the
// status read of each stage motor that a waiting tick makes.
void BM_SimulatedDriverTicks(benchmark::State& state) {
  const SimulatedStage s;
  if (!s.ok) {
    state.SkipWithError("the simulated interface did not open");
    return;
  }
  double ticks = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      std::array<float, 4> to = SimulatedStage::targets(i);
      for (int axis = 0; axis < 4; ++axis) {
        if (!RealTimeMoveMotor(kX + axis, to[axis])) {
          state.SkipWithError("a move failed");
          return;
        }
      }
      for (bool moving = true; moving;) {
        moving = false;
        for (int axis = 0; axis < 4; ++axis) {
          bool stopped = true;
          if (!RealTimeGetMotorStatus(kX + axis, stopped)) {
            state.SkipWithError("a status read failed");
            return;
          }
          moving = moving || !stopped;
        }
        ticks += 1.0;
        bench::world().pump.advance(kInterval);
      }
    }
  }
  state.counters["ticks_per_run"] = ticks / double(state.iterations());
  state.counters["seconds_per_tick"] =
      benchmark::Counter(ticks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
ZALTO_BENCHMARK(BM_SimulatedDriverTicks)->Unit(benchmark::kMillisecond);

}  // namespace
