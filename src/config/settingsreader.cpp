/*
 * Answers small questions about the loaded settings and parses comma lists for the settings
 * reader: the serial device path, a check of the Faraday cup stage positions against the loaded
 * motor limits, one-off reads of any INI file, and splitting comma text into a string or float
 * list of fixed size. The two list parsers share splitList for their checks and for cutting the
 * parts to count, then copy the parts into the front of the caller's list and leave its later
 * entries as they were. InitFaradayPositions reads tables(), so it gives a real answer only after
 * the motor limits are loaded.
 */
#include "config/settingsreader.h"

#include <QFileInfo>
#include <limits>

#include "base/failure.h"
#include "base/inifile.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/tables.h"

namespace zalto {

QString serialDeviceName() {
  const Settings& s = settings();
  const QString device = s.PortDevice.trimmed();
  if (!device.isEmpty()) return device;
  // With no device path set, Port counts from 1 while the device suffix counts from 0: Port 1
  // gives /dev/ttyS0 and Port 3 gives /dev/ttyS2.
  return QStringLiteral("/dev/ttyS") + QString::number(s.Port - 1);
}

bool InitFaradayPositions() {
  const Settings& s = settings();
  if (!s.FaradayStagePresent) return true;
  const struct {
    const char* axis;
    float position;
  } axes[] = {{"X", s.FaradayStagePositionsX},
              {"Y", s.FaradayStagePositionsY},
              {"Z", s.FaradayStagePositionsZ},
              {"W", s.FaradayStagePositionsW}};
  // Only the stage axes that exist have limits to compare with.
  const MotorLayout layout = MotorLayout::current();
  const Tables& t = tables();
  for (int i = 0; i < layout.Stage; ++i) {
    const int motor = layout.stageMotorAt(i);
    // A motor number outside 1 to MaxMotors ends the check early, and the positions then count as
    // passing.
    if (motor < 1 || motor > MaxMotors) break;
    const float position = axes[i].position;
    if (position < t.MotLoLimits[size_t(motor)] || position > t.MotHiLimits[size_t(motor)])
      return failWarning(QStringLiteral("Faraday Cup ") + QLatin1String(axes[i].axis) +
                             QStringLiteral(" Stage Position out of range in ") +
                             fileNames().SettingsFile,
                         QStringLiteral("InitData"));
  }
  return true;
}

std::optional<QString> InitGetINIData(const QString& file, const QString& section,
                                      const QString& key, const QString& defaultValue) {
  // A path that is not a regular file and one IniFile::load cannot read end in the same warning
  // and nullopt.
  const std::optional<IniFile> ini = QFileInfo(file).isFile() ? IniFile::load(file) : std::nullopt;
  if (!ini) {
    (void)failWarning(QStringLiteral("Unable to open file ") + file,
                      QStringLiteral("InitGetINIData"));
    return std::nullopt;
  }
  return ini->text(section, key, defaultValue);
}

namespace {

// The common part of the two list splitters: the checks, then the entries
// 1 to count of text (fewer when text has fewer).
std::optional<QStringList> splitList(const QString& text, int count, const QString& title) {
  if (text.isEmpty()) {
    (void)failWarning(QStringLiteral("Empty string"), title);
    return std::nullopt;
  }
  if (count < 1) {
    (void)failWarning(QStringLiteral("Array count is less than one"), title);
    return std::nullopt;
  }
  QStringList parts = text.split(QLatin1Char(','));
  // Parts past count are dropped: "a,b,c" with count 2 gives "a" and "b". Parts are not trimmed,
  // so "a, b" keeps the blank in " b".
  if (parts.size() > count) parts.resize(count);
  return parts;
}

float toSingle(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  // Doubles beyond float's range become infinity of the same sign instead of going through an
  // out-of-range cast.
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

bool InitParseStringToString(const QString& text, int count, QStringList& list) {
  const auto parts = splitList(text, count, QStringLiteral("InitParseStringToString"));
  if (!parts) return false;
  // The list only grows: text "x" with count 3 on an empty list gives "x", "", "". A longer list
  // keeps its entries past count.
  if (list.size() < count) list.resize(count);
  for (qsizetype i = 0; i < parts->size(); ++i) list[i] = parts->at(i);
  return true;
}

bool InitParseStringToReal(const QString& text, int count, std::vector<float>& list) {
  const auto parts = splitList(text, count, QStringLiteral("InitParseStringToReal"));
  if (!parts) return false;
  // New entries start at 0.0f, so text "1.5" with count 3 on an empty vector gives 1.5, 0, 0.
  if (list.size() < size_t(count)) list.resize(size_t(count), 0.0f);
  for (qsizetype i = 0; i < parts->size(); ++i)
    list[size_t(i)] = toSingle(leadingNumber(parts->at(i)));
  return true;
}

}  // namespace zalto
