// One position tick with every motor the tables can hold (nine spectrometers
// and X, Y, Z, W) on the simulated instrument: RealTimeGetAllPositions and the
// refresh of the main window's rows. Reported as a fraction of the 200 ms
// position-timer interval, beside the row refresh alone as the reference.

#include <benchmark/benchmark.h>

#include "base/appdir.h"
#include "base/qteventpump.h"
#include "base/random.h"
#include "base/seams.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/displayrows.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace {

using namespace zalto;

constexpr double kIntervalSeconds = 0.2;

// Set up afresh for each benchmark run, in the fresh state of the run.
struct ThirteenMotors {
  ThirteenMotors() {
    seams().pump = &pump;
    installRandom(&random);
    Settings& s = settings();
    s.InterfaceType = 0;
    s.RealTimeInterval = float(kIntervalSeconds);
    bench::useThirteenMotors();
    for (int m = 1; m <= MaxMotors; ++m)
      instrumentState().MotorPosition[m] = m == 13 ? 1.0f : 100.0f * m;
    instrumentState().InterfaceEnabled = true;  // as the start-up sequence sets it
    ok = RealTimeInitInterface();
  }
  QtEventPump pump;
  FixedRandom random;
  bool ok = false;
};

void BM_PositionTick(benchmark::State& state) {
  const ThirteenMotors instrument;
  if (!instrument.ok) {
    state.SkipWithError("the simulated interface did not open");
    return;
  }
  for (auto _ : state) {
    if (!RealTimeGetAllPositions()) {
      state.SkipWithError("a position read failed");
      return;
    }
    benchmark::DoNotOptimize(RealTimeLoadPositionCount());
  }
  state.counters["fraction_of_interval"] =
      benchmark::Counter(kIntervalSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
ZALTO_BENCHMARK(BM_PositionTick);

// Reference: the five rows alone, no instrument call.
void BM_PositionRowsOnly(benchmark::State& state) {
  const ThirteenMotors instrument;
  if (!instrument.ok) {
    state.SkipWithError("the simulated interface did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(RealTimeLoadPositionCount());
  state.counters["fraction_of_interval"] =
      benchmark::Counter(kIntervalSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
ZALTO_BENCHMARK(BM_PositionRowsOnly);

}  // namespace
