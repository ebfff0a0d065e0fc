#pragma once
// The instruments the benchmarks run on. The position-database benchmarks
// store points on two spectrometers and an X, Y, Z, W stage wide enough for
// every benchmark point, with the position database in dir; other benchmarks
// of the run set instruments of their own, so each benchmark calls this
// before it runs. The motor benchmarks drive every motor the tables hold.

#include <benchmark/benchmark.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "positiondb/positionstore.h"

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

// The most motors the tables hold: nine tunable spectrometers "WDS1" to
// "WDS9" and an X, Y, Z, W stage, all from -25000 to 25000 but W from 0.5
// to 4.5; no fixed spectrometer.
inline void useThirteenMotors() {
  Settings& s = settings();
  s.NumberOfFixedSpecs = 0;
  // The settings file allows six; the tables hold nine, the most a tick can meet.
  s.NumberOfTunableSpecs = 9;
  s.NumberOfStageMotors = 4;
  Tables& t = tables();
  for (int m = 1; m <= MaxMotors; ++m) {
    t.MotLabels[m] = m <= 9 ? QStringLiteral("WDS%1").arg(m) : QString(QLatin1Char("XYZW"[m - 10]));
    t.MotLoLimits[m] = m == 13 ? 0.5f : -25000.0f;
    t.MotHiLimits[m] = m == 13 ? 4.5f : 25000.0f;
  }
}

// count points across the stage, numbered from 1: rows of 100 in X and Y,
// Z on seven levels, W on its index positions; grain numbers run from 1 to
// grains and autofocus flags from 0 to focusKinds - 1, one a point.
inline std::vector<NumberedPoint> gridPoints(int count, int grains, int focusKinds) {
  std::vector<NumberedPoint> points;
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    StagePoint p;
    p.X = -15000.0f + 3.1f * float(i % 100);
    p.Y = 12000.0f - 2.7f * float(i / 100);
    p.Z = 0.25f * float(i % 7);
    p.W = float(1 + i % 4);
    p.GrainNumber = static_cast<int16_t>(1 + i % grains);
    p.AutoFocus = static_cast<int16_t>(i % focusKinds);
    points.push_back({static_cast<int16_t>(i + 1), p});
  }
  return points;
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
