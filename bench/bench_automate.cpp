// Filling the Automate window's models: the list of 1,000 samples (all
// types) and the grid of the sample shown, which holds 10,000 points, as
// opening the window and showing that sample do (StagFormLoadForm, then the
// double-click's reload). Beside it, the bare SQLite reads of the same rows,
// open to close, on the same file in the same run; and, for reference, the
// window drawing both models into its widgets.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <vector>

#include "automation/automate.h"
#include "automation/ui/automatewindow.h"
#include "base/consoleoperator.h"
#include "base/seams.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "rawdb.h"

namespace {

using namespace zalto;

constexpr int kSamples = 1000;
constexpr int kPoints = 10000;

struct AutomateFile {
  AutomateFile() {
    setUp();
    ok = PositionOpenNewFile();
    // Written without syncing: only the reads are measured.
    db::databaseEngine().SyncToDisk = false;
    for (int i = 1; ok && i <= kSamples; ++i) {
      PositionSample s;
      s.Type = static_cast<int16_t>(1 + i % 3);
      s.Number = static_cast<int16_t>(i);
      s.Name = QStringLiteral("Sample %1").arg(i);
      s.Description = QStringLiteral("benchmark sample");
      s.MultipleSetups = {1, 2};
      ok = PositionAddSample(static_cast<int16_t>(i), s);
    }
    ok = ok &&
         PositionAddPositions(static_cast<int16_t>(kSamples), bench::gridPoints(kPoints, 1, 1));
    db::databaseEngine().SyncToDisk = true;
    boxesAfterSetUp = op.boxes();
  }
  void setUp() {
    seams().op = &op;
    bench::useBenchStage(dir.path());
  }
  bool boxesShown() const { return op.boxes() != boxesAfterSetUp; }

  QTemporaryDir dir;
  ConsoleOperator op{nullptr};
  bool ok = false;
  int boxesAfterSetUp = 0;
};

AutomateFile& automateFile() {
  static AutomateFile f;
  return f;
}

// The list of every sample, then the grid of the sample holding the points.
bool fillModels(SampleWindowModel& window) {
  window.Option = 0;
  if (!PositionSelectOption(0, window)) return false;
  window.List.Selected.clear();
  for (size_t i = 0; i < window.List.Entries.size(); ++i)
    if (window.List.Entries[i].Data == kSamples) window.List.Selected = {static_cast<int>(i)};
  window.List.Current = window.List.Selected.empty() ? -1 : window.List.Selected.front();
  return AutomateDisplayData(window) && window.List.Entries.size() == size_t(kSamples) &&
         window.Grid.Rows.size() == size_t(kPoints);
}

void BM_AutomateFillModels(benchmark::State& state) {
  AutomateFile& f = automateFile();
  f.setUp();
  if (!f.ok) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  for (auto _ : state) {
    SampleWindowModel window;
    if (!fillModels(window)) {
      state.SkipWithError("the models were not filled");
      return;
    }
    benchmark::DoNotOptimize(window.Grid.Rows.data());
  }
  if (f.boxesShown()) state.SkipWithError("a box was shown");
  state.counters["rows_per_second"] = benchmark::Counter(
      double(kSamples + kPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_AutomateFillModels)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same rows read by SQLite alone, each read open to close as
// the operations do (the sample table, the point count, the shown sample with
// its multiple setups, its points).
void BM_BareSqliteReads(benchmark::State& state) {
  AutomateFile& f = automateFile();
  f.setUp();
  if (!f.ok) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  const QString path = PositionDatabasePath();
  const auto read = [&](const char* sql, int bind, long long& cells) {
    test::Raw h(path, test::Raw::Mode::ReadOnly);
    test::Raw::Statement st(h, sql);
    if (bind > 0) st.bind(1, bind);
    while (st.next()) {
      for (int c = 0; c < st.columns(); ++c)
        cells += st.isText(c) ? st.bytes(c) : static_cast<long long>(st.number(c));
    }
    return st.finished();
  };
  for (auto _ : state) {
    long long cells = 0;
    const bool good =
        read("SELECT * FROM Sample WHERE Types <> 0 ORDER BY RowOrder", 0, cells) &&
        read(
            "SELECT COUNT(*) FROM Position JOIN Sample ON Position.PosToRow = Sample.RowOrder "
            "WHERE Sample.Types > 0",
            0, cells) &&
        read("SELECT * FROM Sample WHERE RowOrder = ?1", kSamples, cells) &&
        read("SELECT * FROM Position WHERE PosToRow = ?1 ORDER BY PosOrder", kSamples, cells);
    if (!good) {
      state.SkipWithError("a bare read failed");
      return;
    }
    benchmark::DoNotOptimize(cells);
  }
  state.counters["rows_per_second"] = benchmark::Counter(
      double(kSamples + kPoints) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_BareSqliteReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// For reference: the window drawing the filled models into its list and grid.
void BM_AutomateWindowRender(benchmark::State& state) {
  AutomateFile& f = automateFile();
  f.setUp();
  if (!f.ok) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  AutomateWindow window;
  if (!fillModels(window.model())) {
    state.SkipWithError("the models were not filled");
    return;
  }
  for (auto _ : state) window.render();
  if (f.boxesShown()) state.SkipWithError("a box was shown");
}
ZALTO_BENCHMARK(BM_AutomateWindowRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
