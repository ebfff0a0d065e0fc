#pragma once
// What every fuzz target needs around the engine: a core application, seams
// that answer silently, and a temporary application directory, made once;
// each input then starts from fresh process-wide state.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/appdir.h"
#include "base/consoleoperator.h"
#include "base/eventpump.h"
#include "base/log.h"
#include "base/seams.h"
#include "config/filenames.h"
#include "config/settings.h"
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

struct World {
  explicit World(const char* name) : argv{const_cast<char*>(name), nullptr}, app(argc, argv) {
    appDir = dir.path() + QLatin1Char('/');
    QDir(dir.path()).mkpath(QStringLiteral("UserData"));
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

  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  }

  int argc = 1;
  char* argv[2];
  QCoreApplication app;
  ConsoleOperator op{nullptr};
  StillPump pump;
  NoEnd end;
  NoLauncher launcher;
  SystemWallClock clock;
  QTemporaryDir dir;
  QString appDir;
};

}  // namespace zalto::fuzz
