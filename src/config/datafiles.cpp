#include "config/datafiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "app/appdir.h"
#include "app/failure.h"
#include "app/log.h"
#include "app/operator.h"
#include "app/seams.h"
#include "config/elements.h"
#include "config/fieldreader.h"
#include "config/filenames.h"
#include "config/settings.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "motion/runflags.h"

namespace zalto {

PeakCalibration& peakCalibration() {
  static PeakCalibration p;
  return p;
}

void resetPeakCalibration() { peakCalibration() = PeakCalibration{}; }

namespace {

// Copied into UserData when present.
const char* const kOptionalExamples[] = {"JEOLOX.MDB", "JEOLEL.MDB", "GRIDMIN.DAT",
                                         "XYSCAN.BAS", "XYSCAN.BLN", "XYSCAN.DAT"};
// Copied into UserData always; a missing one is an error.
const char* const kRequiredExamples[] = {
    "VELCORA.DAT",    "MODAL.DAT",      "NISTBIN.DAT",    "MERIDEN.DAT",
    "AUAGCU2.DAT",    "NISTBINA20.DAT", "NISTBINZ10.DAT", "MERIDENA20.DAT",
    "MERIDENZ10.DAT", "KLV.DAT",        "SRM.DAT",        "ORE.DAT"};

bool copyExample(const QString& from, const QString& to) {
  QFile source(from);
  if (source.copy(to)) return true;
  return failError(source.errorString() + QStringLiteral(": ") + from, QStringLiteral("InitFiles"));
}

}  // namespace

bool InitFiles() {
  const QString appDir = withTrailingSlash(shellState().ApplicationDirectory);
  shellState().ApplicationDirectory = appDir;
  setFileNames(appDir);

  QDir dir(appDir);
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
    return failError(QStringLiteral("Unable to create the directory ") + appDir +
                         QStringLiteral("UserData"),
                     QStringLiteral("InitFiles"));
  const QString userData = appDir + QStringLiteral("UserData/");
  const auto removeUserData = [&userData] { QDir(userData).removeRecursively(); };
  for (const char* name : kOptionalExamples) {
    const QString from = appDir + QLatin1String(name);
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
    if (!QFileInfo::exists(*path))
      return failWarning(QStringLiteral("The ") + *path + QStringLiteral(" file was not found"),
                         QStringLiteral("InitCheckFiles"));
  }
  return true;
}

void InitInterfaceLimits() {
  const Settings& s = settings();
  InstrumentState& st = instrumentState();
  struct Limits {
    float phaMaximum;
    float shortest;
    float longest;
  };
  static const Limits byType[] = {
      {10.0f, 0.01f, 1000000.0f},  // 0 simulated
      {10.0f, 0.01f, 1000000.0f},  // 1
      {10.0f, 0.01f, 1000000.0f},  // 2
      {10.0f, 0.01f, 4294.0f},     // 3
      {10.0f, 0.1f, 1000000.0f},   // 4
      {5.0f, 0.01f, 1000000.0f},   // 5
      {5.0f, 0.01f, 1000000.0f},   // 6
      {10.0f, 0.01f, 100000.0f},   // 7
      {10.0f, 0.1f, 600.0f},       // 8
  };
  const int type = s.InterfaceType >= 0 && s.InterfaceType <= 8 ? s.InterfaceType : 0;
  st.PHAMaximum = byType[type].phaMaximum;
  if (s.PHAHardwareType == 1) st.PHAMaximum *= 2.0f;
  st.MinimumCountTime = byType[type].shortest;
  st.MaximumCountTime = byType[type].longest;
  if (s.InterfaceType == 1 && s.FaradayCountsToCurrentFactor == 1.0f) {
    st.BeamCurrentUnit = QStringLiteral("cps");
    st.BeamCurrentFormat = QStringLiteral("######.0");
  } else {
    st.BeamCurrentUnit = QStringLiteral("nA");
    st.BeamCurrentFormat = QStringLiteral("####.000");
  }
}

bool InitData() {
  Settings& s = settings();

  // 1. The run state; the menu check marks follow these after start-up, and
  //    a debug start writes the disk log from the first line.
  shellState().ExtendedFormat = s.ExtendedFormat;
  if (s.DebugMode && !IOOpenDebugDiskLog()) return false;
  resetPeakCalibration();

  // 2. Number formats and line symbols are fixed in code (numberforms.h,
  //    elements.h).

  // 3-6. Files and tables, in this order.
  if (!InitCheckFiles()) return false;
  if (!InitCrystals()) return false;
  if (!InitElements()) return false;
  if (!InitMotors()) return false;
  if (!InitScalers()) return false;
  if (!QFileInfo::exists(fileNames().ChargesFile) && !InitChargesCreate()) return false;
  if (!InitCharges()) return false;
  if (!QFileInfo::exists(fileNames().DetectorsFile) && !InitDetectorsCreate()) return false;
  if (!InitDetectors()) return false;

  // 7. Peak calibration of ka, kb and la.
  if (s.UseMultiplePeakCalibrationOffset) {
    for (int line = 0; line <= 2; ++line) {
      if (QFileInfo::exists(fileNames().CalibrationFiles[line]) && !InitCoefficients(line))
        return false;
    }
  }

  // 8. The Faraday cup reached by the stage must lie inside the stage limits.
  if (s.FaradayStagePresent && !InitFaradayPositions()) return false;

  // 9. Run flags and the current conditions.
  resetRunFlags();
  InstrumentState& st = instrumentState();
  st.DefaultTakeoff = s.Takeoff != 0.0f ? s.Takeoff : 40.0f;
  st.DefaultKiloVolts = s.KiloVolts != 0.0f ? s.KiloVolts : 15.0f;
  st.DefaultBeamCurrent = s.BeamCurrent != 0.0f ? s.BeamCurrent : 30.0f;
  st.DefaultBeamSize = s.BeamSize;
  st.DefaultMagnification = s.Magnification;
  if (s.StageBitMapCount > 0) st.CurrentStageBitMap = 1;

  // 10-11.
  IOWriteWelcomeLines();
  InitInterfaceLimits();
  return true;
}

bool InitCoefficients(int lineIndex) {
  const QString title = QStringLiteral("InitCoefficients");
  if (lineIndex < 0 || lineIndex > 2) return failWarning(QStringLiteral("Invalid line index"), title);
  const QString& path = fileNames().CalibrationFiles[lineIndex];
  std::optional<FieldReader> reader = FieldReader::fromFile(path);
  if (!reader) return failError(QStringLiteral("Unable to open file ") + path, title);
  // One record per tunable spectrometer and crystal of its list, in order;
  // values run on over lines and commas.
  reader->setSpansLines(true);
  if (!reader->nextRow()) return failError(reader->error().describe(path), title);
  const Settings& s = settings();
  const Tables& t = tables();
  auto& coefficientTable = peakCalibration().coefficients;
  const auto fail = [&] { return failError(reader->error().describe(path), title); };
  for (int spectrometer = 1; spectrometer <= s.NumberOfTunableSpecs; ++spectrometer) {
    const int scaler = s.NumberOfFixedSpecs + spectrometer;
    const int crystals = std::min<int>(t.ScalNumberOfCrystals[scaler], MaxCrystalsPerScaler);
    for (int c = 1; c <= crystals; ++c) {
      const auto number = reader->readInt();
      if (!number) return fail();
      const auto crystal = reader->readText();
      if (!crystal) return fail();
      const auto points = reader->readInt();
      if (!points) return fail();
      if (*points < 0 || *points > 5)
        return failError(QStringLiteral("Invalid number of calibration points in ") + path, title);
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
      const QString& expected = t.ScalCrystalNames[scaler].value(c - 1);
      // The file names the spectrometer twice; a record counts only when both agree.
      const bool matches = *number == spectrometer && *check == spectrometer &&
                           crystal->trimmed().compare(expected.trimmed(), Qt::CaseInsensitive) == 0;
      coefficientTable[spectrometer][c][lineIndex] = matches ? a : std::array<float, 3>{};
    }
  }
  return true;
}

bool PasswordLoad(QString& password) {
  Operator& op = theOperator();
  op.resetPointer();
  const std::optional<QString> typed =
      op.passwordBox(PasswordRequiredText, QStringLiteral("Password Required"));
  op.pushBusyPointer();
  if (!typed) return false;
  password = typed->trimmed();
  return true;
}

}  // namespace zalto
