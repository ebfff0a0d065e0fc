#pragma once
// The instrument the position-database benchmarks store points on: two
// spectrometers and an X, Y, Z, W stage wide enough for every benchmark
// point, with the position database in dir. Other benchmarks of the run set
// instruments of their own, so each benchmark calls this before it runs.

#include <benchmark/benchmark.h>

#include <QString>

#include "config/filenames.h"
#include "config/settings.h"
#include "config/tables.h"

namespace zalto::bench {

inline void useBenchStage(const QString& dir) {
  setFileNames(dir + QLatin1Char('/'));
  Settings& st = settings();
  st.NumberOfTunableSpecs = 2;
  st.NumberOfStageMotors = 4;
  Tables& t = tables();
  for (int i = 0; i < 4; ++i) {
    const bool w = i == 3;
    t.MotLoLimits[3 + i] = w ? 0.5f : -20000.0f;
    t.MotHiLimits[3 + i] = w ? 4.5f : 20000.0f;
  }
}

// Deletes the points a timed iteration stored, outside the timing; false
// (and the benchmark skipped) when they could not be deleted.
template <class Clear>
bool clearPointsUntimed(benchmark::State& state, Clear clear) {
  state.PauseTiming();
  const bool cleared = clear();
  state.ResumeTiming();
  if (!cleared) state.SkipWithError("the points could not be deleted");
  return cleared;
}

}  // namespace zalto::bench
