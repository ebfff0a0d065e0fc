// libFuzzer target: any bytes as QUORVINA.INI, read by InitINI (and the
// Faraday check that follows it at start-up) with an operator that answers
// every box silently. Nothing may crash, hang or trip a sanitizer.

#include <cstdint>
#include <string>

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
  // A picture the settings may name.
  fuzz::World::write(world->appDir + QStringLiteral("a.wmf"), "picture");
  world->addDictionary(argc, argv, "settings.dict", dictionary());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  world->prepare();
  if (InitINIFrom(fuzz::bytesOf(data, size))) {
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
