// The start-up load on the demo application directory: InitINI and InitData,
// against reading the same files' bytes in the same run.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/log.h"
#include "base/qteventpump.h"
#include "base/seams.h"
#include "benchworld.h"
#include "config/datafiles.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/initdata.h"

namespace {

// The directory is written once; each run reads it from its fresh state.
struct DemoDirectory {
  DemoDirectory() {
    valid = dir.isValid() && zalto::writeAppDirectory(dir.path(), zalto::demoPlan());
    QDir(dir.path()).mkpath(QStringLiteral("UserData"));
  }
  void use() {
    zalto::seams().pump = &pump;
    zalto::shellState().ApplicationDirectory = dir.path() + QLatin1Char('/');
    zalto::setFileNames(zalto::shellState().ApplicationDirectory);
  }
  QTemporaryDir dir;
  zalto::QtEventPump pump;
  bool valid = false;
};

DemoDirectory& demo() {
  static DemoDirectory d;
  d.use();
  return d;
}

void BM_StartupLoad(benchmark::State& state) {
  if (!demo().valid) {
    state.SkipWithError("the demo directory could not be written");
    return;
  }
  for (auto _ : state) {
    zalto::resetSettings();
    zalto::resetTables();
    zalto::resetLogState();
    const bool ok = zalto::InitINI() && zalto::InitData();
    if (!ok || zalto::bench::world().op.boxes() != 0) {
      state.SkipWithError("the demo directory did not load without a message");
      return;
    }
  }
}
ZALTO_BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond);

// Reference: the same files read as bytes, nothing parsed.
void BM_ReadDemoFilesOnly(benchmark::State& state) {
  if (!demo().valid) {
    state.SkipWithError("the demo directory could not be written");
    return;
  }
  const QStringList names = {"QUORVINA.INI", "CRYSTALS.DAT", "ELEMENTS.DAT", "MOTORS.DAT",
                             "SCALERS.DAT",  "CHARGES.DAT",  "DETECTORS.DAT"};
  for (auto _ : state) {
    qint64 bytes = 0;
    for (const QString& name : names) {
      QFile f(demo().dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) bytes += f.readAll().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
ZALTO_BENCHMARK(BM_ReadDemoFilesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
