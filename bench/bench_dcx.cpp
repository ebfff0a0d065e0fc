// The DCX interface with every motor the tables can hold (nine spectrometers
// and X, Y, Z, W) on the simulated boards: a full position refresh (the
// position tick's RealTimeGetAllPositions) and one status poll, counted in
// library calls (the cost that matters on real boards) and timed beside the
// simulated library's own calls for the same refresh as the reference.

#include <benchmark/benchmark.h>

#include "benchstage.h"
#include "benchworld.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "drivers/dcx/korvexdriver.h"
#include "drivers/dcx/simulatedcontroller.h"
#include "instrument/cards.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace {

using namespace zalto;
using namespace zalto::dcx;

constexpr int kMotors = 13;

// Set up afresh for each benchmark run, in the fresh state of the run.
struct DcxThirteenMotors {
  DcxThirteenMotors() {
    settings().InterfaceType = 1;
    bench::useThirteenMotors();
    Tables& t = tables();
    for (int m = 1; m <= MaxMotors; ++m) {
      t.MotStepsPerUnit[m] = 10.0f;
      t.MotMinimumSteps[m] = 1;
      t.MotDcxMotionValues[m] = {2.0, 10.0, 0.1, 1024.0, 50000.0, 20000.0, 50000.0};
      t.MotDcxMotionV8[m] = 7;
    }
    lib.setBoards(BoardModel::PC100, 8, 5);
    installDefaultCardLibraries();
    installUnavailableDrivers();
    installDriver(Interface::Korvex, &driver);
    instrumentState().InterfaceEnabled = true;
    ok = driver.InitInterface() == DriverResult::Done;
    lib.journal.clear();
  }
  SimulatedMotionLibrary lib;
  KorvexDriver driver{&lib};
  bool ok = false;
};

void BM_DcxFullRefresh(benchmark::State& state) {
  DcxThirteenMotors i;
  if (!i.ok) {
    state.SkipWithError("the DCX interface did not open");
    return;
  }
  long long calls = 0;
  for (auto _ : state) {
    i.lib.journal.clear();
    bool ok = RealTimeGetAllPositions();
    benchmark::DoNotOptimize(ok);
    calls += i.lib.callCount();
  }
  const double perRefresh = double(calls) / double(state.iterations());
  state.counters["calls_per_refresh"] = perRefresh;
  state.counters["calls_per_motor"] = perRefresh / kMotors;
}
ZALTO_BENCHMARK(BM_DcxFullRefresh);

// Reference: the simulated library's own calls that one refresh makes
// (a status and a position read per motor), without driver or layer.
void BM_DcxFullRefreshLibraryAlone(benchmark::State& state) {
  DcxThirteenMotors i;
  for (auto _ : state) {
    i.lib.journal.clear();
    double sum = 0.0;
    for (int m = 1; m <= kMotors; ++m) {
      const BoardHandle h = m <= 8 ? 1 : 2;
      const int axis = m <= 8 ? m : m - 8;
      sum += double(i.lib.MCGetStatus(h, axis));
      sum += i.lib.MCGetPositionEx(h, axis);
    }
    benchmark::DoNotOptimize(sum);
  }
}
ZALTO_BENCHMARK(BM_DcxFullRefreshLibraryAlone);

// One poll of a stage motor under way (arg 0) and of one that has arrived
// (arg 1, which the layer reads once more).
void BM_DcxStatusPoll(benchmark::State& state) {
  DcxThirteenMotors i;
  if (!i.ok) {
    state.SkipWithError("the DCX interface did not open");
    return;
  }
  constexpr int x = 10;
  const bool arrived = state.range(0) == 1;
  auto& axis = i.lib.axis(1, x - 8);
  long long calls = 0;
  for (auto _ : state) {
    axis.on = true;
    axis.velocity = 0.0;
    axis.target = axis.optimal + (arrived ? 0.0 : 1000.0);
    i.lib.journal.clear();
    bool stopped = false;
    bool ok = RealTimeGetMotorStatus(x, stopped);
    benchmark::DoNotOptimize(ok);
    calls += i.lib.callCount();
  }
  state.counters["calls_per_poll"] = double(calls) / double(state.iterations());
}
ZALTO_BENCHMARK(BM_DcxStatusPoll)->Arg(0)->Arg(1);

}  // namespace
