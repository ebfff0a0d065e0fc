#pragma once
// The full paths of every file the program reads or writes in its
// application directory. File names keep the suite's upper-case spelling
// exactly: on a case-sensitive file system "crystals.dat" is not CRYSTALS.DAT.

#include <QString>
#include <array>

namespace zalto {

struct FileNames {
  QString ProgramDisplayName;  // "Zalto": first letter upper case, the rest lower

  QString SettingsFile;         // QUORVINA.INI
  QString StandardDatabase;     // STANDARD.MDB
  QString XLineFile;            // XLINE.DAT
  QString XEdgeFile;            // XEDGE.DAT
  QString XFlurFile;            // XFLUR.DAT
  QString AbsorbFile;           // ABSORB.DAT
  QString ElementsFile;         // ELEMENTS.DAT
  QString EmpMacFile;           // EMPMAC.DAT
  QString EmpApfFile;           // EMPAPF.DAT
  QString EmpFacFile;           // EMPFAC.DAT
  QString EmpPhaFile;           // EMPPHA.DAT
  QString LineMuFile;           // LINEMU.DAT
  QString CitzMuFile;           // CITZMU.DAT
  QString CrystalsFile;         // CRYSTALS.DAT
  QString MotorsFile;           // MOTORS.DAT
  QString ScalersFile;          // SCALERS.DAT
  QString DetectorsFile;        // DETECTORS.DAT
  QString ChargesFile;          // CHARGES.DAT
  QString PositionDatabase;     // POSITION.MDB
  QString UserDatabase;         // USER.MDB
  QString SetupDatabase;        // SETUP.MDB
  QString XrayDatabase;         // XRAY.MDB
  QString ProcessFile;          // PROCESS.DAT
  QString ErrorFile;            // QUORVINA.ERR
  QString ConditionFile;        // UNTITLED.AFA
  QString HelpFile;             // QUORVINA.HLP
  QString MotorPositionFile;    // QUORVINA.COR
  QString ElementPositionFile;  // QUORVINA.ELM
  // QUORVINA-KA.CAL ... QUORVINA-MB.CAL, line index 0 to 5.
  std::array<QString, 6> CalibrationFiles;
};

FileNames& fileNames();
void resetFileNames();
// Sets every path for the application directory appDir (ending in "/").
void setFileNames(const QString& appDir);

}  // namespace zalto
