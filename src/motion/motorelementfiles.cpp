/*
 * Moves motor positions, crystals and spectrometer lines between the instrument state and the two
 * files shared with the other programs. Reads go through a FieldReader that spans lines. The first
 * value that cannot be read renames the file aside and reports the reader's error. Writes build
 * the whole text in memory and replace the file in one atomic write. Counts come from the settings
 * and the current motor layout at each call, so a reader and a writer agree on a file's shape only
 * while those stay the same.
 */
#include "motion/motorelementfiles.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/failure.h"
#include "base/filewriter.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/fieldreader.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"

namespace zalto {

namespace {

// Each entry point's title heads every message box raised under it, including those from guarded.
const QString kGetSetTitle = QStringLiteral("RecalbGetSetCrystalMotorPositions");
const QString kCrystalsOnlyTitle = QStringLiteral("RecalbGetCrystalPositionsOnly");
const QString kSaveTitle = QStringLiteral("RecalbSaveCrystalMotorPositions");
const QString kGetDataTitle = QStringLiteral("RecalbGetDataFromFile");
const QString kUpdateTitle = QStringLiteral("RecalbUpdateCrystalPositionsOnly");

// Defaults for the tunable spectrometers' lines, written inside quotes: element and line are two
// blanks, the crystal twelve.
const QString kTunableBlankElement = QStringLiteral("  ");
const QString kTunableBlankLine = QStringLiteral("  ");
const QString kTunableBlankCrystal = QString(12, QLatin1Char(' '));

// Clamped so every loop stays inside the arrays; a negative count gives 0 and its loop runs no
// times.
int tunableCount() { return std::clamp<int>(settings().NumberOfTunableSpecs, 0, MaxMotors); }
int fixedCount() { return std::clamp<int>(settings().NumberOfFixedSpecs, 0, MaxScalers); }
int motorCount() { return MotorLayout::current().motorCount(); }
int rotationMotor() { return MotorLayout::current().rotationMotor(); }

// The raw position as the file keeps it: only the rotation motor's differs
// from its position.
float rawPositionOf(int motor) {
  const InstrumentState& s = instrumentState();
  // Used by the writer only; the reader stores the file's raw column for every motor.
  return motor == rotationMotor() ? s.RawPosition[motor] : s.MotorPosition[motor];
}

QString firstCrystalOf(int scaler) {
  // Scalers count from 1; an index out of range or an empty crystal list gives an empty name,
  // written as "".
  if (scaler < 1 || scaler > MaxScalers) return {};
  const QStringList& names = tables().ScalCrystalNames[scaler];
  return names.isEmpty() ? QString() : names.first().trimmed();
}

// Every value line ends in CR LF, as the shared format requires.
QByteArray crlf(const QString& line) { return line.toLatin1() + "\r\n"; }
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A damaged shared file is kept for the other programs (and the operator)
// under the same name + ".bad"; the next write starts afresh.
void setAside(const QString& path) {
  const QString bad = path + QStringLiteral(".bad");
  // The old copy is removed first because QFile::rename does not replace an existing file.
  QFile::remove(bad);
  QFile::rename(path, bad);
}

[[nodiscard]] bool writeAtomically(const QString& path, const QByteArray& bytes,
                                   const QString& title) {
  // Success returns true; a failure returns whatever failError returns, with the path appended to
  // the message.
  if (const std::optional<Error> error = writeFileAtomically(path, bytes))
    return failError(error->description + QStringLiteral(" (") + path + QStringLiteral(")"), title);
  return true;
}

// The reader of an existing file; nullopt with no message when the file is
// missing, with the error box when it exists but cannot be read.
std::optional<FieldReader> openExisting(const QString& path, const QString& title, bool* failed) {
  *failed = false;
  // The two nullopt results differ only by *failed: false for a missing file, true for one that
  // exists but cannot be read.
  if (!QFile::exists(path)) return std::nullopt;
  auto reader = FieldReader::fromFile(path);
  if (!reader) {
    // Opened again only to obtain the error text for the message.
    QFile file(path);
    (void)file.open(QIODevice::ReadOnly);
    *failed = true;
    (void)failError(file.errorString() + QStringLiteral(" (") + path + QStringLiteral(")"), title);
    return std::nullopt;
  }
  // Lets values be split across line ends as well as blanks or commas.
  reader->setSpansLines(true);
  return reader;
}

[[nodiscard]] bool damaged(const FieldReader& reader, const QString& path, const QString& title) {
  // Set aside before the message, so the next write starts a new file.
  setAside(path);
  return failRead(reader, path, title);
}

// The values of QUORVINA.COR from reader (crystals trimmed); with
// crystalsOnly the numbers are read past but not kept. nullopt with the
// reader's error on the first value that cannot be read.
std::optional<MotorPositions> readMotorPositions(FieldReader& reader, bool crystalsOnly) {
  MotorPositions read;
  // Positions, then raw positions, then crystals. With crystalsOnly the numbers are still read,
  // only to reach the crystals.
  for (int m = 1; m <= motorCount(); ++m) {
    const auto v = reader.readReal();
    if (!v) return std::nullopt;
    if (!crystalsOnly) read.position[m] = *v;
  }
  for (int m = 1; m <= motorCount(); ++m) {
    const auto v = reader.readReal();
    if (!v) return std::nullopt;
    if (!crystalsOnly) read.raw[m] = *v;
  }
  for (int i = 1; i <= tunableCount(); ++i) {
    const auto v = reader.readText();
    if (!v) return std::nullopt;
    read.crystal[i] = v->trimmed();
  }
  return read;
}

// Same order as readMotorPositions, so a written file reads back value for value.
QByteArray motorPositionText() {
  const InstrumentState& s = instrumentState();
  QByteArray out;
  for (int m = 1; m <= motorCount(); ++m) out += crlf(signBlank(s.MotorPosition[m]));
  for (int m = 1; m <= motorCount(); ++m) out += crlf(signBlank(rawPositionOf(m)));
  for (int i = 1; i <= tunableCount(); ++i) out += crlf(quoted(s.CurrentCrystal[i]));
  return out;
}

QByteArray elementPositionText(const ElementPositions& data) {
  QByteArray out;
  for (const ElementPositionLine& l : data.spectrometers)
    out += crlf(signBlank(l.number) + QLatin1Char(',') + quoted(l.element) + QLatin1Char(',') +
                quoted(l.line) + QLatin1Char(',') + quoted(l.crystal));
  // Section 2 follows section 1 byte for byte as it was read.
  out += data.section2;
  return out;
}

ElementPositions defaultElementPositions() {
  ElementPositions data;
  const Tables& t = tables();
  for (int s = 1; s <= fixedCount(); ++s)
    data.spectrometers.push_back(
        {s, t.ScalFixedElements[s], t.ScalFixedXrays[s], firstCrystalOf(s)});
  for (int i = 1; i <= tunableCount() && fixedCount() + i <= MaxScalers; ++i)
    data.spectrometers.push_back(
        {fixedCount() + i, kTunableBlankElement, kTunableBlankLine, kTunableBlankCrystal});
  return data;
}

}  // namespace

std::optional<MotorPositions> parseMotorPositions(const QByteArray& bytes, FieldError& error) {
  FieldReader reader = FieldReader::fromBytes(bytes);
  reader.setSpansLines(true);
  std::optional<MotorPositions> read = readMotorPositions(reader, false);
  if (!read) error = reader.error();
  return read;
}

std::optional<ElementPositions> parseElementPositions(const QByteArray& bytes, FieldError& error) {
  // Section 1 is the first F+T lines; whatever follows is the other
  // programs' and is carried over exactly as read.
  const int lines = fixedCount() + tunableCount();
  // Finds the end of the F+T-th line. With F 2 and T 1, end lands just after the third LF. A
  // shorter file leaves end at its size, section 2 empty, and nextRow fails.
  qsizetype end = 0;
  for (int i = 0; i < lines && end < bytes.size(); ++i) {
    const qsizetype lf = bytes.indexOf('\n', end);
    end = lf < 0 ? bytes.size() : lf + 1;
  }
  FieldReader reader(QString::fromLatin1(bytes.left(end)));
  ElementPositions data;
  // Returns nullopt through the optional return type after keeping the reader's error.
  const auto damagedLine = [&] {
    error = reader.error();
    return std::nullopt;
  };
  for (int i = 0; i < lines; ++i) {
    // Each line must hold number, element, line and crystal. The number is stored as read, not
    // checked against the line's place.
    if (!reader.nextRow()) return damagedLine();
    const auto number = reader.readInt();
    if (!number) return damagedLine();
    const auto element = reader.readText();
    if (!element) return damagedLine();
    const auto xray = reader.readText();
    if (!xray) return damagedLine();
    const auto crystal = reader.readText();
    if (!crystal) return damagedLine();
    data.spectrometers.push_back({*number, *element, *xray, *crystal});
  }
  data.section2 = bytes.mid(end);
  return data;
}

QString recalbOutOfRangeQuestion(int motor, float position) {
  return QStringLiteral("Motor ") + signBlank(motor) + QStringLiteral(" position: ") +
         signBlank(position) +
         QStringLiteral(
             " is out of range, are you sure you want to save the motor positions to the "
             "QUORVINA.COR file?");
}

bool RecalbGetSetCrystalMotorPositions(int mode) {
  return guarded(kGetSetTitle, [mode] {
    const QString& path = fileNames().MotorPositionFile;
    // Mode 2 writes from the state without reading the existing file.
    if (mode == 2) return writeAtomically(path, motorPositionText(), kGetSetTitle);
    if (mode != 1)
      return failWarning(QStringLiteral("Invalid mode") + signBlank(mode), kGetSetTitle);

    bool failed = false;
    auto reader = openExisting(path, kGetSetTitle, &failed);
    // An unreadable file also returns false here, after its message; unlike
    // RecalbGetCrystalPositionsOnly, this call fails in both cases.
    if (!reader) return false;  // missing: no message
    const std::optional<MotorPositions> read = readMotorPositions(*reader, false);
    if (!read) return damaged(*reader, path, kGetSetTitle);
    InstrumentState& s = instrumentState();
    // The state is written only after the whole file read, so a damaged file leaves it unchanged.
    for (int m = 1; m <= motorCount(); ++m) {
      s.MotorPosition[m] = read->position[m];
      s.RawPosition[m] = read->raw[m];
    }
    for (int i = 1; i <= tunableCount(); ++i) s.CurrentCrystal[i] = read->crystal[i];
    return true;
  });
}

void RecalbLoadCrystalMotorPositions() {
  // Any false result, whether the file is missing, unreadable or damaged, falls back to these
  // defaults.
  if (RecalbGetSetCrystalMotorPositions(1)) return;
  InstrumentState& s = instrumentState();
  const Tables& t = tables();
  for (int m = 1; m <= motorCount(); ++m) {
    const float low = t.MotLoLimits[m];
    const float high = t.MotHiLimits[m];
    // Low 10 and high 25 give 10 + 7.5 = 17.5; the rotation motor's 17.5 becomes 17.
    float middle = low + std::fabs(high - low) / 2.0f;
    if (m == rotationMotor()) middle = std::floor(middle);
    s.MotorPosition[m] = middle;
    s.RawPosition[m] = middle;
  }
  // Tunable spectrometer i is scaler F+i.
  for (int i = 1; i <= tunableCount(); ++i) s.CurrentCrystal[i] = firstCrystalOf(fixedCount() + i);
}

bool RecalbGetCrystalPositionsOnly() {
  return guarded(kCrystalsOnlyTitle, [] {
    const QString& path = fileNames().MotorPositionFile;
    bool failed = false;
    auto reader = openExisting(path, kCrystalsOnlyTitle, &failed);
    // Missing gives true, unreadable gives false.
    if (!reader) return !failed;
    const std::optional<MotorPositions> read = readMotorPositions(*reader, true);
    if (!read) return damaged(*reader, path, kCrystalsOnlyTitle);
    for (int i = 1; i <= tunableCount(); ++i)
      instrumentState().CurrentCrystal[i] = read->crystal[i];
    return true;
  });
}

bool RecalbSaveCrystalMotorPositions(bool askOutOfRange) {
  if (askOutOfRange) {
    for (int m = 1; m <= motorCount(); ++m) {
      const float position = instrumentState().MotorPosition[m];
      // Each motor out of range asks separately. Yes goes on to the next motor; the first No ends
      // with true and nothing written.
      if (MiscMotorInBounds(m, position)) continue;
      const int answer = theOperator().msgBox(recalbOutOfRangeQuestion(m, position),
                                              Mb::YesNo | Mb::DefaultButton2, kSaveTitle);
      if (answer == Answer::No) return true;
    }
  }
  return RecalbGetSetCrystalMotorPositions(2);
}

std::optional<ElementPositions> RecalbGetDataFromFile() {
  std::optional<ElementPositions> result;
  const bool ok = guarded(kGetDataTitle, [&result] {
    const QString& path = fileNames().ElementPositionFile;
    if (!QFile::exists(path)) {
      // The defaults are returned but not written; the file appears only at the next update.
      result = defaultElementPositions();
      return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return failError(file.errorString() + QStringLiteral(" (") + path + QStringLiteral(")"),
                       kGetDataTitle);
    const QByteArray bytes = file.readAll();
    file.close();

    FieldError error;
    result = parseElementPositions(bytes, error);
    if (result) return true;
    // The unparsable file is moved aside before the message; result stays nullopt.
    setAside(path);
    return failError(error.describe(path), kGetDataTitle);
  });
  if (!ok) return std::nullopt;
  return result;
}

bool RecalbUpdateCrystalPositionsOnly() {
  // The read comes first, so a damaged file has already been set aside and its message shown when
  // this returns false.
  auto data = RecalbGetDataFromFile();
  if (!data) return false;
  return guarded(kUpdateTitle, [&data] {
    const int fixed = fixedCount();
    for (int i = 1; i <= tunableCount(); ++i) {
      // Tunable i's line is at index F+i-1: with F 2, tunable 1 is at index 2. Indexes past the
      // lines read are skipped.
      const size_t at = size_t(fixed + i - 1);
      if (at < data->spectrometers.size())
        data->spectrometers[at].crystal = instrumentState().CurrentCrystal[i];
    }
    // The whole file is rewritten with section 2 as read.
    return writeAtomically(fileNames().ElementPositionFile, elementPositionText(*data),
                           kUpdateTitle);
  });
}

}  // namespace zalto
