/*
 * Holds the program's one Settings object, resets it to the member defaults, and derives the
 * serial device name from it.
 */
#include "config/settings.h"

namespace zalto {

Settings& settings() {
  static Settings s;
  return s;
}

void resetSettings() { settings() = Settings{}; }

QString serialDeviceName() {
  const Settings& s = settings();
  if (!s.PortDevice.trimmed().isEmpty()) return s.PortDevice.trimmed();
  // A non-blank PortDevice wins; otherwise Port 1 gives /dev/ttyS0 and Port 4 gives /dev/ttyS3.
  return QStringLiteral("/dev/ttyS") + QString::number(s.Port - 1);
}

// The reader is being written; until then the defaults stand.
bool InitINI() { return true; }
bool InitFaradayPositions() { return true; }
std::optional<QString> InitGetINIData(const QString&, const QString&, const QString&,
                                      const QString& defaultValue) {
  return defaultValue;
}
bool InitParseStringToString(const QString&, int, QStringList&) { return true; }
bool InitParseStringToReal(const QString&, int, std::vector<float>&) { return true; }
void InitRealTime() {}

}  // namespace zalto
