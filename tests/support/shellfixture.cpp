#include "shellfixture.h"

#include <QDir>
#include <QFile>

#include "app/wiring.h"
#include "automation/automate.h"
#include "automation/confirmhooks.h"
#include "automation/confirmrun.h"
#include "automation/gridminerals.h"
#include "automation/gridmineralsrun.h"
#include "base/appdir.h"
#include "base/log.h"
#include "base/processrun.h"
#include "base/processstate.h"
#include "base/random.h"
#include "base/runflags.h"
#include "config/datafiles.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/generators.h"
#include "fiducial/fiducial.h"
#include "instrument/cards.h"
#include "instrument/driver.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "motion/joystick.h"
#include "motion/moveengine.h"
#include "motion/stagemap.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"

namespace zalto::test {

void resetAllState() {
  // Every process-wide state, as entered where it is defined.
  resetProcessState();
  // Then what the program's wiring installs over the fresh state.
  installDefaultDrivers();
  installDefaultCardLibraries();
  installSubsystemHooks();
  // The metafile converter the build makes beside the program, run for
  // real: the tests drive the same child process the program does.
  installProcessRunner(nullptr);
  resetMetafileConverter();
  metafileConverter().Program = QStringLiteral(ZALTO_METAFILE_CONVERTER);
  // A file held by another connection fails at once instead of waiting.
  db::databaseEngine().BusyTimeoutMs = 0;
  // Files of a temporary directory need not reach the disk.
  db::databaseEngine().SyncToDisk = false;
  // Tests see no random error unless they install a source of their own.
  static FixedRandom noJitter(0.5);
  installRandom(&noJitter);
}

void ShellFixture::SetUp() {
  resetAllState();
  seams() = Seams{&op, &pump, &programEnd, &launcher, &wallClock};
  dir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(dir->isValid());
  shellState().ApplicationDirectory = dir->path() + QLatin1Char('/');
  setFileNames(shellState().ApplicationDirectory);
  QDir(dir->path()).mkpath(QStringLiteral("UserData"));
  settings().UserDataDirectory = dir->path() + QStringLiteral("/UserData");
}

void ShellFixture::TearDown() {
  resetAllState();
  seams() = Seams{};
}

QString ShellFixture::appPath(const QString& name) const {
  return dir->path() + QLatin1Char('/') + name;
}

QString ShellFixture::readFile(const QString& path) const {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll());
}

void ShellFixture::writeFile(const QString& path, const QByteArray& bytes) const {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

}  // namespace zalto::test
