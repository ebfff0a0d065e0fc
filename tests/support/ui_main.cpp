// Window tests, offscreen, on a screen of 1280 x 800: the smallest screen
// every window of the program must fit whole.
#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QFile>

namespace {

// The offscreen platform's screen as a configuration file; its path.
QByteArray offscreenConfiguration() {
  const QString path = QDir::temp().filePath(QStringLiteral("zalto-ui-tests-screen.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  file.write(R"({"windowFrameMargins": true, "screens": [{"name": "Screen", "x": 0, "y": 0,
"width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  return QFile::encodeName(path);
}

}  // namespace

int main(int argc, char** argv) {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty()) platform = "offscreen";
  if (platform == "offscreen") {
    const QByteArray configuration = offscreenConfiguration();
    if (!configuration.isEmpty()) platform += ":configfile=" + configuration;
  }
  qputenv("QT_QPA_PLATFORM", platform);
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
