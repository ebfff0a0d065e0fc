// Zalto: stage control and automation for the Quorvina microprobe suite.

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "app/startuphooks.h"
#include "app/ui/mainwindow.h"
#include "app/ui/windowwiring.h"
#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/consoleoperator.h"
#include "base/log.h"
#include "base/qteventpump.h"
#include "base/seams.h"
#include "base/singleinstance.h"
#include "base/ui/qtoperator.h"
#include "motion/ui/joystickpanel.h"

namespace {

// Ends the program without the shutdown sequence: what was logged reaches
// the disk log, which then closes, and every event loop is left.
class AppProgramEnd final : public zalto::ProgramEnd {
 public:
  void endProgram() override {
    m_ended = true;
    (void)zalto::IODumpLog();
    zalto::IOCloseOUTFile();
    QCoreApplication::exit(1);
  }
  bool ended() const override { return m_ended; }

 private:
  bool m_ended = false;
};

// `zalto --init-appdir DIR [--interface dcx]`: writes a complete application
// directory for the simulated instrument (or the DCX interface on its
// simulated controller) and exits; no window opens.
int initApplicationDirectory(int argc, char** argv, const QString& dir, bool dcx) {
  QCoreApplication app(argc, argv);
  zalto::ConsoleOperator op;
  zalto::seams().op = &op;
  const QString help = QCoreApplication::applicationDirPath() + QStringLiteral("/QUORVINA.HLP");
  const bool ok =
      zalto::writeAppDirectory(dir, dcx ? zalto::dcxDemoPlan() : zalto::demoPlan(), help);
  zalto::seams() = zalto::Seams{};
  if (!ok) return 1;
  std::printf("Application directory for %s written to %s\n",
              dcx ? "the DCX interface on its simulated controller" : "the simulated instrument",
              qPrintable(QDir(dir).absolutePath()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool dcx = false;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--interface") == 0 && std::strcmp(argv[i + 1], "dcx") == 0)
      dcx = true;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--init-appdir") == 0)
      return initApplicationDirectory(argc, argv, QString::fromLocal8Bit(argv[i + 1]), dcx);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZALTO"));

  zalto::QtOperator op;
  zalto::QtEventPump pump;
  AppProgramEnd programEnd;
  zalto::QtProcessLauncher launcher;
  zalto::SystemWallClock wallClock;
  zalto::seams() = zalto::Seams{&op, &pump, &programEnd, &launcher, &wallClock};

  const QString appDir = zalto::resolveApplicationDirectory(
      QApplication::arguments(), qEnvironmentVariable(zalto::ApplicationDirectoryEnv),
      QCoreApplication::applicationDirPath());
  QDir().mkpath(appDir);
  zalto::shellState().ApplicationDirectory = appDir;

  zalto::SingleInstance instance(appDir);
  if (!zalto::checkSingleInstance(instance)) return 1;

  zalto::installDefaultDrivers();
  zalto::installSubsystemHooks();
  zalto::ProgramStartupHooks hooks;
  int rc = 0;
  {
    zalto::MainWindow window(hooks);
    op.setParentWindow(&window);
    zalto::installWindowHooks();
    zalto::installMainWindowHooks(window, hooks);
    // The simulated instrument's joystick: Ctrl+arrow keys in every window,
    // and a panel beside each question that asks to centre the stage.
    zalto::JoystickKeys joystickKeys;
    app.installEventFilter(&joystickKeys);
    op.setStagePromptCompanion(zalto::makeJoystickCompanion);
    window.show();
    rc = app.exec();
    app.removeEventFilter(&joystickKeys);
    op.setStagePromptCompanion({});
    op.setParentWindow(nullptr);
  }
  zalto::seams() = zalto::Seams{};
  return programEnd.ended() ? 1 : rc;
}
