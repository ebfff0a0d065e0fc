// libFuzzer target: any bytes as QUORVINA.INI, read by InitINI (and the
// Faraday check that follows it at start-up) with an operator that answers
// every box silently. Nothing may crash, hang or trip a sanitizer.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/appdir.h"
#include "app/eventpump.h"
#include "app/log.h"
#include "app/operator.h"
#include "app/seams.h"
#include "config/filenames.h"
#include "config/settings.h"
#include "config/tables.h"

namespace {

using namespace zalto;

class SilentOperator final : public Operator {
 public:
  int msgBox(const QString&, int, const QString&) override { return Answer::Ok; }
  int msgBoxAll(const QString&, const QString&) override { return Answer::No; }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> passwordBox(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> fileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<LogFont> fontDialog(const LogFont&) override { return std::nullopt; }
  bool printSetupDialog() override { return false; }
  PrintOutcome printDocument(const QString&, bool, QString*) override {
    return PrintOutcome::Cancelled;
  }
  void pushBusyPointer() override {}
  void popBusyPointer() override {}
  void resetPointer() override {}
  bool playSound(const QString&, QString*) override { return false; }
  void setClipboardText(const QString&) override {}
};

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
  SilentOperator op;
  StillPump pump;
  NoEnd end;
  NoLauncher launcher;
  SystemWallClock clock;
  QTemporaryDir dir;
  QString appDir;
};

World* world = nullptr;

// Section headers and key names, so the fuzzer reaches the keys quickly.
std::string dictionary() {
  std::string text;
  QString lastSection;
  for (const auto& [section, key] : settingsKeyNames()) {
    if (section != lastSection) {
      text += "\"[" + section.toStdString() + "]\\x0a\"\n";
      lastSection = section;
    }
    text += "\"" + key.toStdString() + "=\"\n";
  }
  for (const char* word : {"a.wmf", ".WMF", "\\x0d\\x0a", "\\xef\\xbb\\xbf", "..", "/", "\\\\",
                           "\\\"", "'", ";", "1e9", "-32769", "32768", "0.0001", "0.1"})
    text += std::string("\"") + word + "\"\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static int qtArgc = 1;
  static char name[] = "fuzz_settings";
  static char* qtArgv[] = {name, nullptr};
  static QCoreApplication app(qtArgc, qtArgv);

  static World w;
  world = &w;
  world->appDir = world->dir.path() + QLatin1Char('/');
  QDir(world->dir.path()).mkpath(QStringLiteral("UserData"));
  QFile picture(world->appDir + QStringLiteral("a.wmf"));
  if (picture.open(QIODevice::WriteOnly)) picture.write("picture");

  // A dictionary unless the caller gave one.
  bool hasDict = false;
  for (int i = 1; i < *argc; ++i) hasDict |= std::strncmp((*argv)[i], "-dict=", 6) == 0;
  if (!hasDict) {
    const QString dictPath = world->appDir + QStringLiteral("settings.dict");
    QFile dict(dictPath);
    if (dict.open(QIODevice::WriteOnly)) {
      dict.write(QByteArray::fromStdString(dictionary()));
      dict.close();
      static std::vector<char*> args;
      static std::string dictArg = "-dict=" + dictPath.toStdString();
      args.assign(*argv, *argv + *argc);
      args.push_back(dictArg.data());
      args.push_back(nullptr);
      *argc = int(args.size() - 1);
      *argv = args.data();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  resetSettings();
  resetTables();
  resetLogState();
  resetFileNames();
  resetShellState();
  seams() = Seams{&world->op, &world->pump, &world->end, &world->launcher, &world->clock};
  shellState().ApplicationDirectory = world->appDir;
  setFileNames(world->appDir);
  settings().UserDataDirectory = world->appDir + QStringLiteral("UserData");

  QFile ini(fileNames().SettingsFile);
  if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  ini.write(reinterpret_cast<const char*>(data), qint64(size));
  ini.close();

  if (InitINI()) {
    // The stage limits as a table reader might leave them.
    for (int m = 1; m <= MaxMotors; ++m) {
      tables().MotLoLimits[size_t(m)] = -float(m);
      tables().MotHiLimits[size_t(m)] = float(m);
    }
    (void)InitFaradayPositions();
    (void)serialDeviceName();
  }
  return 0;
}
