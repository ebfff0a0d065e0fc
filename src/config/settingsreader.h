#pragma once
// Reading QUORVINA.INI into settings() and the helpers that parse its
// values.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "base/settingvalues.h"

namespace zalto {

// The device path of the configured serial port.
QString serialDeviceName();

// Reads QUORVINA.INI (fileNames().SettingsFile) into settings(), every key in
// order, each range-checked as read. False after its message: the start-up
// sequence then ends the program.
[[nodiscard]] bool InitINI();
// The same over the file's bytes (messages still name the file).
[[nodiscard]] bool InitINIFrom(const QByteArray& bytes);

// Every key InitINI reads, in reading order, as (section, key); STDPOS1 to
// STDPOS99 and the four picture coordinate lists included.
std::vector<std::pair<QString, QString>> settingsKeyNames();

// A key as a new settings file holds it: its section, name and default value
// written as the reader reads it back ("-1" for a true boolean).
struct SettingsKeyDefault {
  QString section;
  QString key;
  QString value;
};
// Every key InitINI reads whatever the other keys say, in reading order,
// with its default; the keys read only under a condition, and those read by
// a rule of their own (the user-data directory, the counter-timer device,
// the stage pictures, the standard position files), are left to the writer.
std::vector<SettingsKeyDefault> settingsKeyDefaults();

// With FaradayStagePresent: the Faraday cup's X, Y, Z and W stage positions
// must lie within the limits of the stage motors that exist. Called once
// MOTORS.DAT is read.
[[nodiscard]] bool InitFaradayPositions();

// One text value (at most 254 characters) of any initialization file; a
// missing key gives defaultValue. nullopt after the message when the file
// does not exist.
[[nodiscard]] std::optional<QString> InitGetINIData(const QString& file, const QString& section,
                                                    const QString& key,
                                                    const QString& defaultValue);

// Splits text at commas into list entries 1 to count (index 0 to count - 1),
// without trimming; extra entries are ignored, missing ones leave the list's
// entries unchanged (the list grows to count entries).
[[nodiscard]] bool InitParseStringToString(const QString& text, int count, QStringList& list);
// The same, each entry converted by the leading-number rule.
[[nodiscard]] bool InitParseStringToReal(const QString& text, int count, std::vector<float>& list);

}  // namespace zalto
