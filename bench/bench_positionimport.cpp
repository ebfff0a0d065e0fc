// Importing a position file: 10,000 point lines of one unknown read, checked
// and stored (one transaction for the sample's points, then its beam centre),
// beside the same rows written by a bare SQLite prepared INSERT in one
// transaction on the same file in the same run. The import's time includes
// reading and parsing the file. Both sides sync to disk as a kept file does.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "automation/positionimportexport.h"
#include "base/consoleoperator.h"
#include "base/seams.h"
#include "benchbareinsert.h"
#include "benchstage.h"
#include "benchworld.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"

namespace {

using namespace zalto;

constexpr int kLines = 10000;

struct ImportFile {
  ImportFile() {
    ok = setUp() && PositionOpenNewFile();
    path = dir.filePath(QStringLiteral("GRID.POS"));
    QByteArray text = positionFileHeader(FiducialPoints{});
    for (const NumberedPoint& n : points) {
      PositionRecord r;
      r.Type = SampleTypeUnknown;
      r.Number = 1;
      r.Name = QStringLiteral("Imported grid");
      r.X = n.Point.X;
      r.Y = n.Point.Y;
      r.Z = n.Point.Z;
      r.W = n.Point.W;
      r.Grain = n.Point.GrainNumber;
      text += positionFileLine(r, PositionRecordType::Short);
    }
    QFile f(path);
    ok = ok && f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    f.close();
  }
  // Each run starts from fresh state: the simulated instrument, whose stage
  // the import reads, is opened again; false when it did not open.
  bool setUp() {
    seams().op = &op;
    bench::useBenchStage(dir.path());
    Settings& st = settings();
    st.PositionImportExportFileType = 1;
    st.InterfaceType = 0;
    instrumentState().InterfaceEnabled = true;
    return RealTimeInitInterface();
  }
  // Every sample deleted, outside the timing.
  bool clear() {
    SampleWindowModel all;
    if (!PositionLoadList(0, ListMode::RowsWithFiducial, all)) return false;
    for (const SampleListEntry& e : all.List.Entries)
      if (!PositionDeleteSample(e.Data)) return false;
    return true;
  }

  QTemporaryDir dir;
  ConsoleOperator op{nullptr};
  std::vector<NumberedPoint> points = bench::gridPoints(kLines, 11, 1);
  QString path;
  bool ok = false;
};

ImportFile& importFile() {
  static ImportFile f;
  return f;
}

void BM_ImportPositionFile(benchmark::State& state) {
  ImportFile& f = importFile();
  if (!f.setUp() || !f.ok) {
    state.SkipWithError("the position file could not be set up");
    return;
  }
  // No transformation, as the operator's No answers it.
  const FiducialLoader untransformed = [](PositionSample&, FiducialPoints&) {
    return std::optional<Trans3dTransform>(trans3dIdentity());
  };
  const int boxesBefore = f.op.boxes();
  for (auto _ : state) {
    SampleWindowModel window;
    if (!AutomateImportPositions(f.path, window, untransformed)) {
      state.SkipWithError("the import failed");
      return;
    }
    state.PauseTiming();
    const bool cleared = f.clear();
    state.ResumeTiming();
    if (!cleared) {
      state.SkipWithError("the samples could not be deleted");
      return;
    }
  }
  // The import's closing information box is the one box each run shows.
  if (f.op.boxes() - boxesBefore != static_cast<int>(state.iterations()))
    state.SkipWithError("an unexpected box was shown");
  state.counters["lines_per_second"] =
      benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_ImportPositionFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same rows through SQLite alone, open to close.
void BM_ImportBareSqliteInsert(benchmark::State& state) {
  ImportFile& f = importFile();
  PositionSample s;
  s.Type = SampleTypeUnknown;
  s.Number = 1;
  s.Name = QStringLiteral("bare");
  if (!f.setUp() || !f.ok || !f.clear() || !PositionAddSample(1, s)) {
    state.SkipWithError("the position database could not be set up");
    return;
  }
  const QByteArray path = PositionDatabasePath().toUtf8();
  for (auto _ : state) {
    if (!bench::bareInsertPoints(path, 1, f.points)) {
      state.SkipWithError("the bare insert failed");
      return;
    }
    if (!bench::clearPointsUntimed(state, [] { return PositionDeleteSamplePositions(1, 0); }))
      return;
  }
  (void)f.clear();
  state.counters["lines_per_second"] =
      benchmark::Counter(double(kLines) * double(state.iterations()), benchmark::Counter::kIsRate);
}
ZALTO_BENCHMARK(BM_ImportBareSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
