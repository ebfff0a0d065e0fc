/*
 * Keeps one FileNames object for the whole program and fills it with the paths of the files in the
 * application directory. resetFileNames empties it again and is handed, under the name
 * "FileNames", to a ProcessStateEntry.
 */
#include "config/filenames.h"

#include "base/appdir.h"
#include "base/processstate.h"

namespace zalto {

FileNames& fileNames() {
  static FileNames f;
  return f;
}

void resetFileNames() { fileNames() = FileNames{}; }
const ProcessStateEntry g_processStateEntry{"FileNames", &resetFileNames};

void setFileNames(const QString& appDir) {
  // Every path below is this directory followed directly by a file name.
  const QString dir = withTrailingSlash(appDir);
  const auto in = [&dir](const char* name) { return dir + QLatin1String(name); };
  FileNames& f = fileNames();
  // Only the first letter is upper case: "zALTO" would give "Zalto".
  f.ProgramDisplayName = ProgramExeName.left(1).toUpper() + ProgramExeName.mid(1).toLower();
  f.SettingsFile = in("QUORVINA.INI");
  f.StandardDatabase = in("STANDARD.MDB");
  f.XLineFile = in("XLINE.DAT");
  f.XEdgeFile = in("XEDGE.DAT");
  f.XFlurFile = in("XFLUR.DAT");
  f.AbsorbFile = in("ABSORB.DAT");
  f.ElementsFile = in("ELEMENTS.DAT");
  f.EmpMacFile = in("EMPMAC.DAT");
  f.EmpApfFile = in("EMPAPF.DAT");
  f.EmpFacFile = in("EMPFAC.DAT");
  f.EmpPhaFile = in("EMPPHA.DAT");
  f.LineMuFile = in("LINEMU.DAT");
  f.CitzMuFile = in("CITZMU.DAT");
  f.CrystalsFile = in("CRYSTALS.DAT");
  f.MotorsFile = in("MOTORS.DAT");
  f.ScalersFile = in("SCALERS.DAT");
  f.DetectorsFile = in("DETECTORS.DAT");
  f.ChargesFile = in("CHARGES.DAT");
  f.PositionDatabase = in("POSITION.MDB");
  f.UserDatabase = in("USER.MDB");
  f.SetupDatabase = in("SETUP.MDB");
  f.XrayDatabase = in("XRAY.MDB");
  f.ProcessFile = in("PROCESS.DAT");
  f.ErrorFile = in("QUORVINA.ERR");
  f.ConditionFile = in("UNTITLED.AFA");
  f.HelpFile = in("QUORVINA.HLP");
  f.MotorPositionFile = in("QUORVINA.COR");
  f.ElementPositionFile = in("QUORVINA.ELM");
  // Index 0 to 5 follows the order of xraySymbols 1 to 6, so calibration file i belongs to X-ray
  // line index i + 1.
  static const char* const lines[] = {"KA", "KB", "LA", "LB", "MA", "MB"};
  for (int i = 0; i < 6; ++i)
    f.CalibrationFiles[i] =
        dir + QStringLiteral("QUORVINA-") + QLatin1String(lines[i]) + QStringLiteral(".CAL");
}

}  // namespace zalto
