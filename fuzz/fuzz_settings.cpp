// libFuzzer target: any bytes as QUORVINA.INI, read by InitINI (and the
// Faraday check that follows it at start-up) with an operator that answers
// every box silently. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzzworld.h"

namespace {

using namespace zalto;

fuzz::World* world = nullptr;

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
  static fuzz::World w("fuzz_settings");
  world = &w;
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
  world->prepare();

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
