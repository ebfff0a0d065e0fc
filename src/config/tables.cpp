/*
 * Loads the instrument tables of crystals, motors, scalers and detectors into the one Tables
 * object that tables() returns, and writes a blank detectors file. Each loader reads the given
 * bytes or the named file through FieldReader, fills a copy of the current tables, checks each row
 * right after reading it, and assigns the copy back only at the end, so a refused load leaves
 * tables() as it was. ColumnRows reads one value per motor or spectrometer column on each row and
 * echoes the rows to the log in debug mode. Failures set g_lastFailure to say whether the program
 * ends at once or after loading. Scalers need the crystals and motors loaded first, and detectors
 * need the scalers, because their checks read those tables.
 */
#include "config/tables.h"

#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/filewriter.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/processstate.h"
#include "base/rounding.h"
#include "config/elements.h"
#include "config/fieldreader.h"
#include "config/filenames.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"

namespace zalto {

namespace {

// Set by refuse, refuseUnexpected and openTable; reset to None when each load starts and by
// resetTables; reported by lastTableFailure.
TableFailure g_lastFailure = TableFailure::None;

bool sameTrimmedNoCase(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString lineText(int row) { return QStringLiteral(" on line ") + signBlank(row); }

// Shows a bad-value warning and records how the program is to end.
bool refuse(const QString& text, const QString& title,
            TableFailure how = TableFailure::EndAfterLoading) {
  // The outcome is recorded before the message is shown, so it is already set whatever failWarning
  // returns.
  g_lastFailure = how;
  return failWarning(text, title);
}

bool refuseUnexpected(const FieldReader& reader, const QString& path, const QString& title) {
  // A read that runs short is always treated as end-after-loading; the reader is passed to
  // failRead for its message.
  g_lastFailure = TableFailure::EndAfterLoading;
  return failRead(reader, path, title);
}

// The reader of a table: over text when given, else over the file at path.
std::optional<FieldReader> openTable(const QString& path, const QString& title,
                                     const QByteArray* text) {
  // Given bytes are read as they are, so opening can fail only for a file; path still names the
  // file in later messages.
  if (text) return FieldReader::fromBytes(*text);
  auto reader = FieldReader::fromFile(path);
  if (!reader) {
    g_lastFailure = TableFailure::EndAfterLoading;
    (void)failError(QStringLiteral("Unable to open file ") + path, title);
  }
  return reader;
}

void writeHeading(const QString& heading) {
  IOWriteLog(QString());
  IOWriteLog(QString());
  IOWriteLog(heading);
}

// Reads the rows of a column file: one value per column, then a comment. A
// failed read shows the unexpected-error box itself.
class ColumnRows {
 public:
  // Holds references to the reader, path and title, so a ColumnRows must not outlive them; each
  // loader keeps all of them in its own scope. The debug flag is read once, when the object is
  // built.
  ColumnRows(FieldReader& reader, const QString& path, const QString& title, int columns)
      : m_reader(reader), m_path(path), m_title(title), m_columns(columns) {
    m_echo = settings().DebugMode;
  }

  template <typename Array>
  [[nodiscard]] bool texts(Array& out, bool blankAsOneBlank) {
    if (!begin()) return false;
    for (int c = 1; c <= m_columns; ++c) {
      auto v = m_reader.readText();
      if (!v) return unexpected();
      // The suite writes a blank name as one blank.
      out[c] = (blankAsOneBlank && v->isEmpty()) ? QStringLiteral(" ") : *v;
      m_tokens << m_reader.lastToken();
    }
    return finish();
  }

  template <typename Array>
  [[nodiscard]] bool reals(Array& out) {
    if (!begin()) return false;
    for (int c = 1; c <= m_columns; ++c) {
      auto v = m_reader.readReal();
      if (!v) return unexpected();
      out[c] = *v;
      m_tokens << m_reader.lastToken();
    }
    return finish();
  }

  template <typename Array>
  [[nodiscard]] bool ints(Array& out) {
    if (!begin()) return false;
    for (int c = 1; c <= m_columns; ++c) {
      auto v = m_reader.readInt();
      if (!v) return unexpected();
      // The reader's value is cast to the array's element type, such as int16_t for the detector
      // counts and flags.
      out[c] = static_cast<typename Array::value_type>(*v);
      m_tokens << m_reader.lastToken();
    }
    return finish();
  }

  // V1..V7 of the DCX motion values: the k-th double of each motor.
  [[nodiscard]] bool doubles(PerMotor<std::array<double, DcxMotionValueCount>>& out, int k) {
    if (!begin()) return false;
    for (int c = 1; c <= m_columns; ++c) {
      auto v = m_reader.readDouble();
      if (!v) return unexpected();
      // A call with row index k fills slot k of every motor, so the calls for k = 0 to
      // DcxMotionValueCount - 1 fill each motor's whole array.
      out[c][k] = *v;
      m_tokens << m_reader.lastToken();
    }
    return finish();
  }

 private:
  bool begin() {
    m_tokens.clear();
    // The tokens of the previous row are cleared first, so each echoed line holds only its own
    // row.
    if (!m_reader.nextRow()) return unexpected();
    return true;
  }
  bool unexpected() { return refuseUnexpected(m_reader, m_path, m_title); }
  bool finish() {
    // endRow gives the row's trailing comment and is called even when nothing is echoed, so the
    // reader is finished with the row either way.
    const QString comment = m_reader.endRow();
    if (m_echo) {
      QString line;
      // Each token goes through the same field pattern InitDetectorsCreate writes with.
      for (const QString& t : m_tokens) line += formatText(t, u"@@@@@@@@");
      IOWriteLog(line + QStringLiteral("  ") + comment);
    }
    return true;
  }

  FieldReader& m_reader;
  const QString& m_path;
  const QString& m_title;
  int m_columns;
  bool m_echo = false;
  QStringList m_tokens;
};

// Accepts 0 to max inclusive; a count of 0 passes and leaves every column loop empty.
bool countsAreUsable(int count, int max, const QString& what, const QString& title) {
  if (count >= 0 && count <= max) return true;
  return refuse(QStringLiteral("Invalid number of ") + what, title);
}

}  // namespace

Tables& tables() {
  // A function-local static, built on first use and shared by every loader and reader.
  static Tables t;
  return t;
}

void resetTables() {
  // Restores default tables and clears the recorded failure; it is the reset function given to the
  // ProcessStateEntry below.
  tables() = Tables{};
  g_lastFailure = TableFailure::None;
}
const ProcessStateEntry g_processStateEntry{"Tables", &resetTables};

TableFailure lastTableFailure() { return g_lastFailure; }

// ---------------------------------------------------------------- crystals

namespace {

bool loadCrystals(const QByteArray* text) {
  const QString title = QStringLiteral("InitCrystals");
  const QString& path = fileNames().CrystalsFile;
  g_lastFailure = TableFailure::None;
  auto reader = openTable(path, title, text);
  if (!reader) return false;

  // Works on a copy, so a refused record returns with tables() unchanged.
  Tables t = tables();
  // Every record is cleared first, so records past the end of a short file stay empty instead of
  // keeping values from an earlier load.
  for (int i = 1; i <= MaxCrystals; ++i) {
    t.CrystalNames[i].clear();
    t.Crystal2ds[i] = t.CrystalKs[i] = 0.0f;
    t.CrystalElements[i].clear();
    t.CrystalXrays[i].clear();
  }
  int count = 0;
  // At most MaxCrystals records are read and lines after that are ignored; record numbers start at
  // 1 to match the 1-based arrays.
  while (count < MaxCrystals && !reader->atEnd()) {
    const int record = count + 1;
    if (!reader->nextRow()) return refuseUnexpected(*reader, path, title);
    const auto name = reader->readText();
    // Each field is read only when the one before it succeeded, so the first missing field leaves
    // xray empty and one test covers all five.
    const auto twoD = name ? reader->readReal() : std::nullopt;
    const auto k = twoD ? reader->readReal() : std::nullopt;
    const auto element = k ? reader->readText() : std::nullopt;
    const auto xray = element ? reader->readText() : std::nullopt;
    if (!xray) return refuseUnexpected(*reader, path, title);
    (void)reader->endRow();

    // A record with a blank name is stored unchecked and only holds its place.
    if (!name->trimmed().isEmpty()) {
      // A K of 1 or more is kept: the position calculation refuses it when
      // the crystal is used, so a table with an unused odd crystal still loads.
      const bool good = *twoD > 1.0f && *twoD <= 300.0f && *k >= 0.0f && xrayLineIndex(*xray) != 0;
      // The 2d must lie in (1, 300]: 1.0 is refused, 300.0 is accepted. K must not be negative,
      // and the x-ray line must be one xrayLineIndex knows.
      if (!good)
        return refuse(QStringLiteral("Invalid crystal data in ") + path + lineText(record), title);
    }
    t.CrystalNames[record] = *name;
    t.Crystal2ds[record] = *twoD;
    t.CrystalKs[record] = *k;
    t.CrystalElements[record] = *element;
    t.CrystalXrays[record] = *xray;
    count = record;
  }
  // A short table is read to its end; a missing or empty reference record 3
  // is refused by the position calculation that needs its 2d.
  t.NumberOfCrystalRecords = count;

  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitCrystals() { return loadCrystals(nullptr); }
bool InitCrystalsFrom(const QByteArray& text) { return loadCrystals(&text); }

int crystalRecordOf(const QString& name) {
  const Tables& t = tables();
  // Only records 1 to NumberOfCrystalRecords are searched and the first match wins, so a repeated
  // name later in the table is never returned; 0 means not found, since records start at 1.
  for (int i = 1; i <= t.NumberOfCrystalRecords && i <= MaxCrystals; ++i) {
    // An empty record only holds its place in the table; it is no crystal.
    if (t.CrystalNames[i].trimmed().isEmpty()) continue;
    // Case and outer blanks are ignored, so " Si " matches "si".
    if (sameTrimmedNoCase(t.CrystalNames[i], name)) return i;
  }
  return 0;
}

// Shows the warning itself on an unknown name, so callers need only test for nullopt.
std::optional<CrystalParameters> MiscGetCrystalParameters(const QString& name) {
  const int i = crystalRecordOf(name);
  if (i == 0) {
    (void)failWarning(
        QStringLiteral("Crystal name not found in crystal list from ") + fileNames().CrystalsFile,
        QStringLiteral("MiscGetCrystalParameters"));
    return std::nullopt;
  }
  const Tables& t = tables();
  return CrystalParameters{t.Crystal2ds[i], t.CrystalKs[i], t.CrystalElements[i],
                           t.CrystalXrays[i]};
}

// ---------------------------------------------------------------- motors

namespace {

bool loadMotors(const QByteArray* text) {
  const QString title = QStringLiteral("InitMotors");
  const QString& path = fileNames().MotorsFile;
  g_lastFailure = TableFailure::None;
  // Motor columns 1 to T are the tunable spectrometers and T + 1 to n the stage motors; the
  // scalers file maps tunable column s to motor s - F, and the park default below splits on T.
  const int T = settings().NumberOfTunableSpecs;
  const int S = settings().NumberOfStageMotors;
  const int n = T + S;
  // Negative counts return false before countsAreUsable runs, so no message is shown for them;
  // only the sum is held to MaxMotors.
  if (T < 0 || S < 0 || !countsAreUsable(n, MaxMotors, QStringLiteral("motors"), title))
    return false;
  auto reader = openTable(path, title, text);
  if (!reader) return false;

  // The rotation motor turns without end: its backlash, tolerance and park
  // position are not held to the linear rules.
  const auto isW = [](int m) { return MotorLayout::current().isRotationMotor(m); };
  // The row number given here is the file row named in the message, fixed by the row order below.
  const auto bad = [&](const char* text, int row) {
    return refuse(QString::fromLatin1(text) + path + lineText(row), title);
  };
  const char* motorData = "Invalid motor data in ";
  const char* dcxData = "Invalid DCX motion data in ";
  const char* joystickData = "Invalid joystick data in ";

  if (settings().DebugMode) writeHeading(QStringLiteral("Motors Configuration Information:"));
  Tables t = tables();
  ColumnRows rows(*reader, path, title, n);

  // Rows come in a fixed order, and each check runs right after its row, so a bad value stops the
  // load before any later row is read.
  if (!rows.texts(t.MotLabels, false)) return false;
  if (!rows.reals(t.MotLoLimits)) return false;
  if (!rows.reals(t.MotHiLimits)) return false;
  // The limits must strictly increase: low 10 with high 10 is refused.
  for (int m = 1; m <= n; ++m)
    if (t.MotLoLimits[m] >= t.MotHiLimits[m])
      return bad("Low is greater than or equal to high in ", 3);
  if (!rows.reals(t.MotStepsPerUnit)) return false;
  for (int m = 1; m <= n; ++m)
    if (t.MotStepsPerUnit[m] == 0.0f) return bad(motorData, 4);
  if (!rows.reals(t.MotMicronsPerUnit)) return false;
  for (int m = 1; m <= n; ++m)
    if (t.MotMicronsPerUnit[m] == 0.0f) return bad(motorData, 5);
  if (!rows.ints(t.MotMinimumSteps)) return false;
  for (int m = 1; m <= n; ++m)
    if (t.MotMinimumSteps[m] < 1) return bad(motorData, 6);
  if (!rows.reals(t.MotBacklashFactors)) return false;
  for (int m = 1; m <= n; ++m)
    if (!isW(m) && std::fabs(t.MotBacklashFactors[m]) < 10.0f) return bad(motorData, 7);
  for (int k = 0; k < DcxMotionValueCount; ++k) {
    if (!rows.doubles(t.MotDcxMotionValues, k)) return false;
    for (int m = 1; m <= n; ++m)
      if (!(t.MotDcxMotionValues[m][k] > 0.0)) return bad(dcxData, 8 + k);
  }
  if (!rows.ints(t.MotDcxMotionV8)) return false;
  for (int m = 1; m <= n; ++m)
    if (t.MotDcxMotionV8[m] != 7 && t.MotDcxMotionV8[m] != 11) return bad(dcxData, 15);
  if (!rows.reals(t.MotJoystick1)) return false;
  for (int m = 1; m <= n; ++m)
    if (!(t.MotJoystick1[m] > 0.0f)) return bad(joystickData, 16);
  if (!rows.reals(t.MotJoystick2)) return false;
  for (int m = 1; m <= n; ++m)
    if (!(t.MotJoystick2[m] > 0.0f)) return bad(joystickData, 17);
  if (!rows.reals(t.MotTolerances)) return false;
  for (int m = 1; m <= n; ++m) {
    float& tol = t.MotTolerances[m];
    // A zero tolerance becomes 0.002 before the range check, so it always passes. Only the
    // magnitude is tested, so -0.01 passes as well.
    if (tol == 0.0f) tol = 0.002f;
    if (!isW(m) && !(std::fabs(tol) >= 0.00001f && std::fabs(tol) <= 0.1f))
      return bad(motorData, 18);
  }
  if (!rows.reals(t.MotParkPositions)) return false;
  for (int m = 1; m <= n; ++m) {
    float& park = t.MotParkPositions[m];
    const float lo = t.MotLoLimits[m];
    const float hi = t.MotHiLimits[m];
    // A zero park position becomes the high limit for spectrometer motors and the midpoint for
    // stage motors: lo -10 and hi 30 give 10. A park position of exactly 0 can therefore not be
    // kept.
    if (park == 0.0f) park = m <= T ? hi : lo + (hi - lo) / 2.0f;
    if (!isW(m) && !(lo <= park && park <= hi)) return bad(motorData, 19);
  }

  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitMotors() { return loadMotors(nullptr); }
bool InitMotorsFrom(const QByteArray& text) { return loadMotors(&text); }

// ---------------------------------------------------------------- scalers

namespace {

// Both per-scaler files start alike: the spectrometer counts must fit the
// tables, then the file must open.
std::optional<FieldReader> openScalerTable(const QString& path, const QString& title,
                                           const QByteArray* text) {
  // Set to None first, so a load that passes leaves no earlier failure behind.
  g_lastFailure = TableFailure::None;
  const int F = settings().NumberOfFixedSpecs;
  const int T = settings().NumberOfTunableSpecs;
  if (F < 0 || T < 0 || !countsAreUsable(F + T, MaxScalers, QStringLiteral("scalers"), title))
    return std::nullopt;
  // Tunable columns index motors 1 to T, so T must also fit the motor arrays.
  if (T > MaxMotors) {
    (void)refuse(QStringLiteral("Invalid number of motors"), title);
    return std::nullopt;
  }
  return openTable(path, title, text);
}

bool loadScalers(const QByteArray* text) {
  const QString title = QStringLiteral("InitScalers");
  const QString& path = fileNames().ScalersFile;
  const int F = settings().NumberOfFixedSpecs;
  const int T = settings().NumberOfTunableSpecs;
  const int n = F + T;
  auto reader = openScalerTable(path, title, text);
  if (!reader) return false;

  // Columns 1 to F are fixed spectrometers and F + 1 to n tunable ones; tunable column s uses
  // motor s - F.
  const auto isTunable = [&](int s) { return s > F; };
  const QString badValues = QStringLiteral("Invalid scaler data values in ");
  const auto badA = [&](const QString& text, int row) {
    return refuse(text + path + lineText(row), title);
  };
  // badB puts the row number before the file name and ends the program at once; badA ends it after
  // loading.
  const auto badB = [&](const char* text, int row) {
    return refuse(QString::fromLatin1(text) + signBlank(row) + QStringLiteral(" in ") + path, title,
                  TableFailure::EndAtOnce);
  };
  // Each scaler, or only the tunable ones, within [lo, hi].
  const auto inRange = [&](const auto& values, bool tunableOnly, float lo, float hi) {
    for (int s = 1; s <= n; ++s) {
      if (tunableOnly && !isTunable(s)) continue;
      // Each value is cast to float so that integer rows, such as the flip flags, share the float
      // bounds.
      const float v = static_cast<float>(values[s]);
      if (!(v >= lo && v <= hi)) return false;
    }
    return true;
  };
  const auto allAbove0 = [&](const PerScaler<float>& values) {
    for (int s = 1; s <= n; ++s)
      if (!(values[s] > 0.0f)) return false;
    return true;
  };

  if (settings().DebugMode) writeHeading(QStringLiteral("Scalers Configuration Information:"));
  Tables t = tables();
  ColumnRows rows(*reader, path, title, n);

  if (!rows.texts(t.ScalLabels, false)) return false;        // 1
  if (!rows.texts(t.ScalFixedElements, true)) return false;  // 2
  // Element and x-ray symbols are checked only in fixed columns; a blank element name was read as
  // one blank, which elementNumberOf must reject for the load to stop.
  for (int s = 1; s <= F; ++s)
    if (elementNumberOf(t.ScalFixedElements[s]) == 0)
      return badB("Bad fixed spectrometer element symbol on line ", 2);
  if (!rows.texts(t.ScalFixedXrays, false)) return false;  // 3
  for (int s = 1; s <= F; ++s)
    if (xrayLineIndex(t.ScalFixedXrays[s]) == 0)
      return badB("Bad fixed element xray symbol on line ", 3);
  if (!rows.ints(t.ScalCrystalFlipFlags)) return false;  // 4
  // The flip flags of every column, fixed or tunable, must lie in 0 to 4.
  if (!inRange(t.ScalCrystalFlipFlags, false, 0.0f, 4.0f))
    return badB("Invalid crystal flip flag on line ", 4);
  if (!rows.reals(t.ScalCrystalFlipPositions)) return false;  // 5
  // Only tunable columns with a flag above 1 need a positive flip position: flag 2 with position 0
  // is refused, flag 1 with 0 passes.
  for (int s = F + 1; s <= n; ++s)
    if (t.ScalCrystalFlipFlags[s] > 1 && !(t.ScalCrystalFlipPositions[s] > 0.0f))
      return badA(badValues, 5);
  if (!rows.ints(t.ScalNumberOfCrystals)) return false;  // 6
  for (int s = 1; s <= n; ++s)
    if (t.ScalNumberOfCrystals[s] < 1 || t.ScalNumberOfCrystals[s] > MaxCrystalsPerScaler)
      return refuse(QStringLiteral("Invalid number of crystals on scaler ") + signBlank(s) +
                        lineText(6) + QStringLiteral(" in ") + path,
                    title, TableFailure::EndAtOnce);
  // 7 to 12: crystal names, one row per crystal slot.
  PerScaler<QString> names{};
  // Each scaler's crystal list is rebuilt from empty and gets one name per slot row, so it always
  // holds MaxCrystalsPerScaler names, unused slots included.
  for (int s = 1; s <= n; ++s) t.ScalCrystalNames[s].clear();
  for (int c = 1; c <= MaxCrystalsPerScaler; ++c) {
    const int row = 6 + c;
    if (!rows.texts(names, true)) return false;
    for (int s = 1; s <= n; ++s) {
      t.ScalCrystalNames[s] << names[s];
      // Only the slots up to the scaler's crystal count must name a crystal found in tables(), so
      // the crystals must already be loaded; later slots are kept unchecked.
      if (c <= t.ScalNumberOfCrystals[s] && crystalRecordOf(names[s]) == 0)
        return refuse(QStringLiteral("Crystal name ") + quotedExcerpt(names[s]) +
                          QStringLiteral(", on line ") + signBlank(row) + QStringLiteral(" in ") +
                          path + QStringLiteral(" does not match any crystal from ") +
                          fileNames().CrystalsFile,
                      title, TableFailure::EndAtOnce);
    }
  }
  PerScaler<float> deadMicro{};
  if (!rows.reals(deadMicro)) return false;  // 13
  if (!inRange(deadMicro, false, 0.1f, 10.0f)) return badA(badValues, 13);
  // The row is in microseconds and is stored in seconds: 2.5 becomes 0.0000025. The microsecond
  // values stay in deadMicro for the SX50 code default below.
  for (int s = 1; s <= n; ++s) t.ScalDeadTimes[s] = deadMicro[s] / 1000000.0f;
  if (!rows.reals(t.ScalOffPeakFactors)) return false;  // 14
  if (!inRange(t.ScalOffPeakFactors, true, 20.0f, 500.0f)) return badA(badValues, 14);
  if (!rows.reals(t.ScalWavescanFactors)) return false;  // 15
  if (!inRange(t.ScalWavescanFactors, true, 20.0f, 500.0f)) return badA(badValues, 15);
  if (!rows.reals(t.ScalPeakscanFactors)) return false;  // 16
  if (!inRange(t.ScalPeakscanFactors, true, 20.0f, 500.0f)) return badA(badValues, 16);
  if (!rows.ints(t.ScalSpareInteger1)) return false;  // 17
  if (!inRange(t.ScalSpareInteger1, true, 5.0f, 200.0f)) return badA(badValues, 17);
  if (!rows.ints(t.ScalSpareInteger2)) return false;  // 18
  if (!inRange(t.ScalSpareInteger2, true, 5.0f, 50.0f)) return badA(badValues, 18);
  if (!rows.reals(t.ScalPeakingStartSizes)) return false;  // 19
  for (int s = F + 1; s <= n; ++s) {
    const int m = s - F;
    // The bounds scale with the travel of the spectrometer's motor in the loaded motor table: a
    // travel of 60000 gives r = 10, so start sizes of 10 to 1000 pass.
    const float r = std::fabs(tables().MotHiLimits[m] - tables().MotLoLimits[m]) / 6000.0f;
    const float v = t.ScalPeakingStartSizes[s];
    if (!(v >= r)) return badA(QStringLiteral("Peaking start size is too small in "), 19);
    if (!(v <= 100.0f * r)) return badA(QStringLiteral("Peaking start size is too large in "), 19);
  }
  if (!rows.reals(t.ScalPeakingStopSizes)) return false;  // 20
  for (int s = F + 1; s <= n; ++s) {
    const float v = t.ScalPeakingStopSizes[s];
    if (!(v > 0.0f)) return badA(badValues, 20);
    // The stop size must be strictly below the start size: start 10 with stop 10 is refused.
    if (!(v < t.ScalPeakingStartSizes[s]))
      return badA(
          QStringLiteral("Peaking stop size is greater than or equal to peaking start size in "),
          20);
  }
  if (!rows.ints(t.ScalSpareInteger3)) return false;  // 21
  if (!inRange(t.ScalSpareInteger3, true, 5.0f, 50.0f)) return badA(badValues, 21);
  if (!rows.reals(t.ScalSpareReal1)) return false;  // 22
  if (!inRange(t.ScalSpareReal1, true, 2.0f, 200.0f)) return badA(badValues, 22);
  if (!rows.reals(t.ScalSpareReal2)) return false;  // 23
  for (int s = F + 1; s <= n; ++s)
    if (!(t.ScalSpareReal2[s] >= 10.0f)) return badA(badValues, 23);
  PerScaler<float>* above0Rows[] = {
      &t.ScalDefaultBaselines, &t.ScalDefaultWindows,  &t.ScalDefaultGains,
      &t.ScalDefaultBiases,    &t.ScalBaselineFactors, &t.ScalWindowFactors,
      &t.ScalGainFactors,      &t.ScalBiasFactors,     &t.ScalDefaultRowlandPositions};
  // Rows 24 to 32 each need every column above zero, NaN refused; the count 9 matches the entries
  // of above0Rows.
  for (int i = 0; i < 9; ++i) {  // 24 to 32
    if (!rows.reals(*above0Rows[i])) return false;
    if (!allAbove0(*above0Rows[i])) return badA(badValues, 24 + i);
  }
  if (!rows.reals(t.ScalCrystalFlipTimes)) return false;  // 33
  for (int s = 1; s <= n; ++s)
    if (!(t.ScalCrystalFlipTimes[s] == -1.0f || t.ScalCrystalFlipTimes[s] >= 0.0f))
      return badA(badValues, 33);
  if (!rows.reals(t.ScalSpareReal3)) return false;  // 34
  for (int s = 1; s <= n; ++s)
    if (t.ScalSpareReal3[s] <= 0.0f) t.ScalSpareReal3[s] = 400.0f;
  if (!rows.ints(t.ScalSX50DeadtimeCodes)) return false;  // 35
  for (int s = 1; s <= n; ++s) {
    int16_t& code = t.ScalSX50DeadtimeCodes[s];
    // A dead time below 0.5 us rounds to the code 0, which the range refuses.
    if (code == 0) code = static_cast<int16_t>(roundHalfEven(deadMicro[s]));
    // Codes, whether read or defaulted, must lie in 1 to 10; a dead time of 2.4 us with code 0
    // gives code 2.
    if (code < 1 || code > 10) return badA(badValues, 35);
  }
  // Every scaler slot, not only 1 to n, gets mode 0; no row of the file sets it.
  for (int s = 1; s <= MaxScalers; ++s) t.ScalInteDiffModes[s] = 0;

  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitScalers() { return loadScalers(nullptr); }
bool InitScalersFrom(const QByteArray& text) { return loadScalers(&text); }

// ---------------------------------------------------------------- detectors

namespace {

// One block of the detectors file: the message for a bad count, the Tables member its count row
// fills, and the member for the names that follow, reached through member pointers so that one
// loop reads all four blocks.
struct NameGroup {
  const char* countMessage;
  PerScaler<int16_t> Tables::*count;
  PerScaler<QStringList> Tables::*names;  // null: read, not kept
};

QString nameAt(const QStringList& list, int index) {
  // Indexes are 1-based; outside 1 to the list size the result is one blank, the same text a blank
  // name is read as.
  if (index < 1 || index > list.size()) return QStringLiteral(" ");
  return list.at(index - 1);
}

bool validScaler(int scaler) { return scaler >= 1 && scaler <= MaxScalers; }

}  // namespace

QString detectorSlitSizeName(int scaler, int index) {
  // A scaler outside 1 to MaxScalers gives the blank name instead of indexing the tables.
  return validScaler(scaler) ? nameAt(tables().ScalSlitSizeNames[scaler], index)
                             : QStringLiteral(" ");
}

QString detectorSlitPositionName(int scaler, int index) {
  return validScaler(scaler) ? nameAt(tables().ScalSlitPositionNames[scaler], index)
                             : QStringLiteral(" ");
}

QString detectorModeName(int scaler, int index) {
  return validScaler(scaler) ? nameAt(tables().ScalDetectorModeNames[scaler], index)
                             : QStringLiteral(" ");
}

namespace {

bool loadDetectors(const QByteArray* text) {
  const QString title = QStringLiteral("InitDetectors");
  const QString& path = fileNames().DetectorsFile;
  const int F = settings().NumberOfFixedSpecs;
  const int T = settings().NumberOfTunableSpecs;
  const int n = F + T;
  auto reader = openScalerTable(path, title, text);
  if (!reader) return false;

  const QString badValues = QStringLiteral("Invalid detector data values in ");
  const auto bad = [&](const QString& text, int row) {
    return refuse(text + path + lineText(row), title);
  };

  if (settings().DebugMode) writeHeading(QStringLiteral("Detectors Configuration Information:"));
  Tables t = tables();
  ColumnRows rows(*reader, path, title, n);

  PerScaler<QString> labels{};
  if (!rows.texts(labels, false)) return false;  // 1
  // The labels must match those loaded from the scalers file, ignoring case and outer blanks, so
  // the scalers must be loaded first.
  for (int s = 1; s <= n; ++s)
    if (!sameTrimmedNoCase(labels[s], t.ScalLabels[s]))
      return refuse(QStringLiteral("Invalid scaler labels in ") + path +
                        QStringLiteral(" (must be the same as those in ") +
                        fileNames().ScalersFile + QStringLiteral(")"),
                    title);

  const NameGroup groups[] = {
      {"Too many slit sizes defined in ", &Tables::ScalNumberOfSlitSizes,
       &Tables::ScalSlitSizeNames},
      {"Too many slit positions defined in ", &Tables::ScalNumberOfSlitPositions,
       &Tables::ScalSlitPositionNames},
      {"Too many detector modes defined in ", &Tables::ScalNumberOfDetectorModes,
       &Tables::ScalDetectorModeNames},
      {"Too many unused defined in ", &Tables::ScalNumberOfUnused, nullptr},
  };
  int row = 1;
  PerScaler<QString> names{};
  // Each block is a count row followed by MaxDetectorNames name rows; row follows the file row for
  // the messages.
  for (const NameGroup& g : groups) {
    ++row;  // 2, 15, 28, 41
    PerScaler<int16_t>& count = t.*(g.count);
    if (!rows.ints(count)) return false;
    for (int s = 1; s <= n; ++s) {
      // A negative count would make every default index "in range".
      if (count[s] < 0 || count[s] > MaxDetectorNames)
        return bad(QString::fromLatin1(g.countMessage), row);
    }
    if (g.names) {
      // The name lists of every scaler slot are cleared, then columns 1 to n get every name row,
      // even those beyond the column's count.
      for (int s = 1; s <= MaxScalers; ++s) (t.*(g.names))[s].clear();
    }
    for (int k = 1; k <= MaxDetectorNames; ++k) {
      ++row;
      // The names of the block without a member are still read, which keeps the rows in step, and
      // then dropped.
      if (!rows.texts(names, true)) return false;
      if (g.names) {
        for (int s = 1; s <= n; ++s) (t.*(g.names))[s] << names[s];
      }
    }
  }
  // 54 to 57: exchange flags.
  PerScaler<int16_t>* flags[] = {&t.ScalSlitSizeExchangeFlags, &t.ScalSlitPositionExchangeFlags,
                                 &t.ScalDetectorModeExchangeFlags, &t.ScalUnusedExchangeFlags};
  for (int i = 0; i < 4; ++i) {
    if (!rows.ints(*flags[i])) return false;
    for (int s = 1; s <= n; ++s)
      if ((*flags[i])[s] < 0 || (*flags[i])[s] > 2) return bad(badValues, 54 + i);
  }
  // 58 to 60: exchange positions, inside the spectrometer's limits where used.
  PerScaler<float>* positions[] = {&t.ScalSlitSizeExchangePositions,
                                   &t.ScalSlitPositionExchangePositions,
                                   &t.ScalDetectorModeExchangePositions};
  for (int i = 0; i < 3; ++i) {
    if (!rows.reals(*positions[i])) return false;
    for (int s = F + 1; s <= n; ++s) {
      // Positions are checked only for tunable columns whose flag is 2, against the limits of that
      // spectrometer's motor; the fourth flag has no position row to check.
      if ((*flags[i])[s] != 2) continue;
      const int m = s - F;
      const float v = (*positions[i])[s];
      if (!(t.MotLoLimits[m] <= v && v <= t.MotHiLimits[m]))
        return bad(QStringLiteral("Position out of range in "), 58 + i);
    }
  }
  PerScaler<float> unusedReal{};
  // Rows 61 and 65 are read into a scratch array only to keep the row order, then dropped.
  if (!rows.reals(unusedReal)) return false;                          // 61
  if (!rows.reals(t.ScalSlitSizeExchangeRowlands)) return false;      // 62
  if (!rows.reals(t.ScalSlitPositionExchangeRowlands)) return false;  // 63
  if (!rows.reals(t.ScalDetectorModeExchangeRowlands)) return false;  // 64
  if (!rows.reals(unusedReal)) return false;                          // 65
  // 66 to 68: default indexes.
  PerScaler<int16_t>* defaults[] = {&t.ScalDefaultSlitSizeIndexes,
                                    &t.ScalDefaultSlitPositionIndexes,
                                    &t.ScalDefaultDetectorModeIndexes};
  for (int i = 0; i < 3; ++i) {
    if (!rows.ints(*defaults[i])) return false;
    // groups[i] lines up with defaults[i]: slit sizes, slit positions, detector modes.
    const PerScaler<int16_t>& count = t.*(groups[i].count);
    for (int s = 1; s <= n; ++s) {
      const int index = (*defaults[i])[s];
      if (index < 0) return bad(badValues, 66 + i);
      // With a count of 0 any index of 0 or more passes; with count 3, indexes 1 to 3 pass and 0
      // or 4 are refused.
      if (count[s] > 0 && (index < 1 || index > count[s]))
        return bad(QStringLiteral("Detector default index out of range in "), 66 + i);
    }
  }
  PerScaler<int16_t> unusedIndex{};
  // Row 69 is read to finish the file and is not kept.
  if (!rows.ints(unusedIndex)) return false;  // 69

  tables() = std::move(t);
  return true;
}

}  // namespace

bool InitDetectors() { return loadDetectors(nullptr); }
bool InitDetectorsFrom(const QByteArray& text) { return loadDetectors(&text); }

// Writes a detectors file in the row order loadDetectors reads: the scaler labels from tables(),
// then zero counts with blank names, zero flags, positions and Rowlands, and default indexes of 1,
// which pass because every count is 0.
bool InitDetectorsCreate() {
  const QString title = QStringLiteral("InitDetectorsCreate");
  const QString& path = fileNames().DetectorsFile;
  // The column count is clamped, so a negative or too large setting writes 0 or MaxScalers columns
  // instead of failing.
  const int n =
      std::clamp(settings().NumberOfFixedSpecs + settings().NumberOfTunableSpecs, 0, MaxScalers);

  const auto field = [](const QString& text) { return formatText(text, u"@@@@@@@@"); };
  QString out;
  const auto line = [&](const QString& value, const QString& comment) {
    for (int s = 1; s <= n; ++s) out += field(value);
    // Each row ends with its comment in quotes and a CRLF.
    out += QStringLiteral("        \"") + comment + QStringLiteral("\"\r\n");
  };
  const auto nameLines = [&](const QString& count, const QString& names) {
    line(QStringLiteral("0"), QStringLiteral("Number of ") + count);
    for (int k = 1; k <= MaxDetectorNames; ++k)
      line(QStringLiteral("\"\""),
           names + QStringLiteral(" Strings [") + QString::number(k) + QStringLiteral("]"));
  };

  for (int s = 1; s <= n; ++s)
    out += field(QLatin1Char('"') + tables().ScalLabels[s] + QLatin1Char('"'));
  out += QStringLiteral("        \"Scaler Labels\"\r\n");
  nameLines(QStringLiteral("Slit Sizes"), QStringLiteral("Slit Size"));
  nameLines(QStringLiteral("Slit Positions"), QStringLiteral("Slit Position"));
  nameLines(QStringLiteral("Detector Modes"), QStringLiteral("Detector Mode"));
  nameLines(QStringLiteral("Unused"), QStringLiteral("Unused"));
  const QString flagNote =
      QStringLiteral(" Exchange Flags [0=none, 1=any position, 2=at position]");
  const QString options[] = {QStringLiteral("Slit Size"), QStringLiteral("Slit Position"),
                             QStringLiteral("Detector Mode"), QStringLiteral("Unused")};
  for (const QString& o : options) line(QStringLiteral("0"), o + flagNote);
  for (const QString& o : options)
    line(QStringLiteral("0.0"), o + QStringLiteral(" Exchange Positions"));
  for (const QString& o : options)
    line(QStringLiteral("0.0"), o + QStringLiteral(" Exchange Rowlands"));
  const QString plural[] = {QStringLiteral("Slit Sizes"), QStringLiteral("Slit Positions"),
                            QStringLiteral("Detector Modes"), QStringLiteral("Unused")};
  for (int i = 0; i < 4; ++i)
    line(QStringLiteral("1"), QStringLiteral("Default ") + options[i] +
                                  QStringLiteral(" Indexes [1 to Number of ") + plural[i] +
                                  QStringLiteral("]"));

  // The text is encoded as UTF-8 and written through writeFileOrFail, which gets this title.
  return writeFileOrFail(path, out.toUtf8(), title);
}

}  // namespace zalto
