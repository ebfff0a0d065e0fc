// Zalto: stage control and automation for the Quorvina microprobe suite.

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include "app/appdir.h"
#include "app/log.h"
#include "app/qteventpump.h"
#include "app/seams.h"
#include "app/singleinstance.h"
#include "app/startup.h"
#include "app/ui/mainwindow.h"
#include "app/ui/qtoperator.h"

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

}  // namespace

int main(int argc, char** argv) {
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

  zalto::StartupHooks hooks;
  hooks.fontInstalled = [](const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
  };
  int rc = 0;
  {
    zalto::MainWindow window(hooks);
    op.setParentWindow(&window);
    window.show();
    rc = app.exec();
    op.setParentWindow(nullptr);
  }
  zalto::seams() = zalto::Seams{};
  return programEnd.ended() ? 1 : rc;
}
