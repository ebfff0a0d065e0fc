// Window tests, offscreen, on a screen of 1280 x 800: the smallest screen
// every window of the program must fit whole. Every Qt warning printed while
// the windows open (a missing resource, a bad layout, a failed connection)
// fails the test that printed it.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "rawdb.h"

namespace {

// The offscreen platform's screen as a configuration file of this process
// (tests may run in parallel processes); its path.
QString offscreenConfiguration() {
  const QString path = QDir::temp().filePath(
      QStringLiteral("zalto-ui-tests-screen-%1.json").arg(QCoreApplication::applicationPid()));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  file.write(R"({"windowFrameMargins": true, "screens": [{"name": "Screen", "x": 0, "y": 0,
"width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  return path;
}

QtMessageHandler g_previous = nullptr;

// What the test platform itself says, not the program: the offscreen
// platform has no window manager to size or raise windows, and the test
// environment may have no runtime directory.
bool fromThePlatform(const QString& text) {
  return text.startsWith(QLatin1String("This plugin does not support ")) ||
         text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void failOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_previous) g_previous(type, context, text);
  if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) &&
      !fromThePlatform(text))
    ADD_FAILURE() << "Qt printed a warning: " << text.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty()) platform = "offscreen";
  QString configuration;
  if (platform == "offscreen") {
    configuration = offscreenConfiguration();
    if (!configuration.isEmpty()) platform += ":configfile=" + QFile::encodeName(configuration);
  }
  qputenv("QT_QPA_PLATFORM", platform);
  g_previous = qInstallMessageHandler(failOnWarning);
  QApplication app(argc, argv);
  if (!configuration.isEmpty()) QFile::remove(configuration);  // read by now
  ::testing::InitGoogleMock(&argc, argv);
  // A raw SQLite call that fails fails the test that made it.
  zalto::test::Raw::onFailure() = [](const std::string& what) { ADD_FAILURE() << what; };
  return RUN_ALL_TESTS();
}
