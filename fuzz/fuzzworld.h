#pragma once
// What every fuzz target needs around the engine: a core application, seams
// that answer silently, and a temporary application directory, made once;
// each input then starts from fresh process-wide state. Inputs reach the
// readers as bytes in memory; only the database targets write their input
// to a file, because the database engine opens files.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/consoleoperator.h"
#include "base/eventpump.h"
#include "base/log.h"
#include "base/seams.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"

namespace zalto::fuzz {

class StillPump final : public EventPump {
 public:
  TimePoint now() const override { return TimePoint{}; }
  void processEvents() override {}
  void waitForEvents(TimePoint) override {}
};

class NoEnd final : public ProgramEnd {
 public:
  void endProgram() override {}
  bool ended() const override { return false; }
};

class NoLauncher final : public ProcessLauncher {
 public:
  bool startDetached(const QString&, const QStringList&, QString*) override { return false; }
};

// The bytes of one input.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

struct World {
  explicit World(const char* name) : argv{const_cast<char*>(name), nullptr}, app(argc, argv) {
    // A database target writes its input once per run: memory is faster
    // than a disk when there is a memory file system.
    if (QDir(QStringLiteral("/dev/shm")).exists())
      dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zalto-fuzz-XXXXXX"));
    if (!dir || !dir->isValid()) dir = std::make_unique<QTemporaryDir>();
    appDir = dir->path() + QLatin1Char('/');
    QDir(dir->path()).mkpath(QStringLiteral("UserData"));
    prepare();
  }

  // Fresh state and seams for one input.
  void prepare() {
    resetSettings();
    resetTables();
    resetLogState();
    resetFileNames();
    resetShellState();
    seams() = Seams{&op, &pump, &end, &launcher, &clock};
    shellState().ApplicationDirectory = appDir;
    setFileNames(appDir);
    settings().UserDataDirectory = appDir + QStringLiteral("UserData");
  }

  // The counts of an instrument and its valid tables from the kit, read in
  // the start-up order; false when a kit table does not load.
  static bool loadKitTables(const AppDirPlan& setup) {
    settings().NumberOfFixedSpecs = int16_t(setup.fixed.size());
    settings().NumberOfTunableSpecs = int16_t(setup.tunable.size());
    settings().NumberOfStageMotors = int16_t(setup.stage.size());
    return InitCrystalsFrom(kitCrystalsText()) && InitElementsFrom(kitElementsText()) &&
           InitMotorsFrom(kitMotorsText(setup)) && InitScalersFrom(kitScalersText(setup)) &&
           InitChargesFrom(kitChargesText()) && InitDetectorsFrom(kitDetectorsText(setup));
  }

  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }

  // Adds -dict=<appDir>/<name> with text to the arguments unless the caller
  // gave a dictionary.
  void addDictionary(int* argc, char*** argv, const char* name, const std::string& text) {
    for (int i = 1; i < *argc; ++i)
      if (std::strncmp((*argv)[i], "-dict=", 6) == 0) return;
    const QString path = appDir + QLatin1String(name);
    QFile dict(path);
    if (!dict.open(QIODevice::WriteOnly)) return;
    dict.write(QByteArray::fromStdString(text));
    dict.close();
    dictArg = "-dict=" + path.toStdString();
    args.assign(*argv, *argv + *argc);
    args.push_back(dictArg.data());
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
  }

  int argc = 1;
  char* argv[2];
  QCoreApplication app;
  ConsoleOperator op{nullptr};
  StillPump pump;
  NoEnd end;
  NoLauncher launcher;
  SystemWallClock clock;
  std::unique_ptr<QTemporaryDir> dir;
  QString appDir;
  std::string dictArg;
  std::vector<char*> args;
};

}  // namespace zalto::fuzz
