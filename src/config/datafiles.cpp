/*
 * Loads the start-up data files. It settles the application directory, with a trailing slash, and
 * the file names derived from it, and on a first start it builds UserData from example files in
 * the application directory. It checks that the suite's required data files exist. It parses a
 * peak-calibration file, read from disk or from given bytes, into the coefficient table shared
 * through peakCalibration(). It also asks for the remote-login password. Each step reports its own
 * failure through failError or failWarning and returns that result.
 */
#include "config/datafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "base/appdir.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/seams.h"
#include "config/elements.h"
#include "config/fieldreader.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"

namespace zalto {

PeakCalibration& peakCalibration() {
  // A function-local static, created on the first call; every reader and writer works on this one
  // table.
  static PeakCalibration p;
  return p;
}

void resetPeakCalibration() { peakCalibration() = PeakCalibration{}; }
// Pairs the name "PeakCalibration" with the function that clears the table back to all zeros.
const ProcessStateEntry g_processStateEntry{"PeakCalibration", &resetPeakCalibration};

namespace {

// Copied into UserData when present.
const char* const kOptionalExamples[] = {"JEOLOX.MDB", "JEOLEL.MDB", "GRIDMIN.DAT",
                                         "XYSCAN.BAS", "XYSCAN.BLN", "XYSCAN.DAT"};
// Copied into UserData always; a missing one is an error.
const char* const kRequiredExamples[] = {"VELCORA.DAT",    "MODAL.DAT",      "NISTBIN.DAT",
                                         "MERIDEN.DAT",    "AUAGCU2.DAT",    "NISTBINA20.DAT",
                                         "NISTBINZ10.DAT", "MERIDENA20.DAT", "MERIDENZ10.DAT",
                                         "KLV.DAT",        "SRM.DAT",        "ORE.DAT"};

bool copyExample(const QString& from, const QString& to) {
  QFile source(from);
  // QFile::copy does not overwrite an existing target; on failure the Qt error text and the source
  // path are reported.
  if (source.copy(to)) return true;
  return failError(source.errorString() + QStringLiteral(": ") + from, QStringLiteral("InitFiles"));
}

}  // namespace

bool InitFiles() {
  const QString appDir = withTrailingSlash(shellState().ApplicationDirectory);
  // The slash is stored back, so later paths are formed by plain concatenation.
  shellState().ApplicationDirectory = appDir;
  setFileNames(appDir);

  QDir dir(appDir);
  // An existing UserData counts as done; its contents are not checked.
  if (dir.exists(QStringLiteral("UserData"))) return true;

  // The whole list is checked before anything is made, so a failed first
  // start leaves no half-filled UserData behind (the next start would take it
  // as complete and copy nothing).
  for (const char* name : kRequiredExamples) {
    const QString path = appDir + QLatin1String(name);
    if (!QFileInfo::exists(path))
      return failError(QStringLiteral("The ") + path + QStringLiteral(" file was not found"),
                       QStringLiteral("InitFiles"));
  }
  if (!dir.mkdir(QStringLiteral("UserData")))
    return failError(
        QStringLiteral("Unable to create the directory ") + appDir + QStringLiteral("UserData"),
        QStringLiteral("InitFiles"));
  const QString userData = appDir + QStringLiteral("UserData/");
  // A failed copy removes the partly filled directory, so the next start tries the whole copy
  // again.
  const auto removeUserData = [&userData] { QDir(userData).removeRecursively(); };
  for (const char* name : kOptionalExamples) {
    const QString from = appDir + QLatin1String(name);
    // A missing optional example is skipped; one that exists but fails to copy aborts the start.
    if (QFileInfo::exists(from) && !copyExample(from, userData + QLatin1String(name))) {
      removeUserData();
      return false;
    }
  }
  for (const char* name : kRequiredExamples) {
    if (!copyExample(appDir + QLatin1String(name), userData + QLatin1String(name))) {
      removeUserData();
      return false;
    }
  }
  return true;
}

bool InitCheckFiles() {
  const FileNames& f = fileNames();
  const QString* required[] = {&f.StandardDatabase, &f.XLineFile,  &f.XEdgeFile,  &f.XFlurFile,
                               &f.ElementsFile,     &f.AbsorbFile, &f.EmpMacFile, &f.EmpApfFile,
                               &f.LineMuFile,       &f.CitzMuFile, &f.EmpFacFile, &f.EmpPhaFile};
  for (const QString* path : required) {
    // The files are checked in the listed order, and only the first missing one is reported, as a
    // warning.
    if (!QFileInfo::exists(*path))
      return failWarning(QStringLiteral("The ") + *path + QStringLiteral(" file was not found"),
                         QStringLiteral("InitCheckFiles"));
  }
  return true;
}

namespace {

bool loadCoefficients(int lineIndex, const QByteArray* text) {
  const QString title = QStringLiteral("InitCoefficients");
  // Only indexes 0 to 2 are loaded here, though the table holds six lines per crystal.
  if (lineIndex < 0 || lineIndex > 2)
    return failWarning(QStringLiteral("Invalid line index"), title);
  const QString& path = fileNames().CalibrationFiles[lineIndex];
  // Given bytes are parsed instead of the file, but path still names the file in messages.
  std::optional<FieldReader> reader =
      text ? std::optional<FieldReader>(FieldReader::fromBytes(*text))
           : FieldReader::fromFile(path);
  if (!reader) return failError(QStringLiteral("Unable to open file ") + path, title);
  // One record per tunable spectrometer and crystal of its list, in order;
  // values run on over lines and commas.
  reader->setSpansLines(true);
  if (!reader->nextRow()) return failError(reader->error().describe(path), title);
  const Settings& s = settings();
  const Tables& t = tables();
  auto& coefficientTable = peakCalibration().coefficients;
  const auto fail = [&] { return failError(reader->error().describe(path), title); };
  // Tunable spectrometers follow the fixed ones in scaler numbering; with 2 fixed, spectrometer 1
  // is scaler 3.
  for (int spectrometer = 1; spectrometer <= s.NumberOfTunableSpecs; ++spectrometer) {
    const int scaler = s.NumberOfFixedSpecs + spectrometer;
    // The cap keeps the crystal index inside the table; crystals beyond it are neither read nor
    // stored.
    const int crystals = std::min<int>(t.ScalNumberOfCrystals[scaler], MaxCrystalsPerScaler);
    for (int c = 1; c <= crystals; ++c) {
      // The record holds the spectrometer number, the crystal name, a point count, the points, the
      // number again, and three coefficients.
      const auto number = reader->readInt();
      if (!number) return fail();
      const auto crystal = reader->readText();
      if (!crystal) return fail();
      const auto points = reader->readInt();
      if (!points) return fail();
      // Zero to five points are accepted.
      if (*points < 0 || *points > 5)
        return failError(QStringLiteral("Invalid number of calibration points in ") + path, title);
      // Each point is read only to move past it; its values are dropped.
      for (int p = 0; p < *points; ++p) {
        if (!reader->readText() || !reader->readText() || !reader->readReal() ||
            !reader->readReal() || !reader->readInt())
          return fail();
      }
      const auto check = reader->readInt();
      if (!check) return fail();
      std::array<float, 3> a{};
      for (float& v : a) {
        const auto value = reader->readReal();
        if (!value) return fail();
        v = *value;
      }
      // The name list is 0-based while c counts from 1.
      const QString& expected = t.ScalCrystalNames[scaler].value(c - 1);
      // The file names the spectrometer twice; a record counts only when both agree.
      const bool matches = *number == spectrometer && *check == spectrometer &&
                           crystal->trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
      // A record that does not match is still read to its end, keeping the reader aligned, and its
      // slot is set to zeros, overwriting any earlier values.
      coefficientTable[spectrometer][c][lineIndex] = matches ? a : std::array<float, 3>{};
    }
  }
  return true;
}

}  // namespace

bool InitCoefficients(int lineIndex) { return loadCoefficients(lineIndex, nullptr); }

bool InitCoefficientsFrom(int lineIndex, const QByteArray& text) {
  return loadCoefficients(lineIndex, &text);
}

bool PasswordLoad(QString& password) {
  Operator& op = theOperator();
  // The pointer is reset before the box, and a busy pointer is pushed again afterwards whether the
  // box is answered or cancelled.
  op.resetPointer();
  const std::optional<QString> typed =
      op.passwordBox(PasswordRequiredText, QStringLiteral("Password Required"));
  op.pushBusyPointer();
  // On cancel, password is left unchanged.
  if (!typed) return false;
  password = typed->trimmed();
  return true;
}

}  // namespace zalto
