#pragma once
// The settings read from QUORVINA.INI at start. Only the keys the shell
// reads so far are here; each holds its documented default.

#include <QString>
#include <cstdint>

namespace zalto {

struct Settings {
  // [General]
  bool DebugMode = false;
  QString UserName = QStringLiteral("User Name");
  QString FileViewer = QStringLiteral("NOTEPAD.EXE");
  QString UseWavFileAfterAutomationString;
  bool ExtendedFormat = false;

  // [Software]
  QString LogWindowFontName = QStringLiteral("Courier New");
  int16_t LogWindowFontSize = 10;
  bool LogWindowFontBold = true;
  int16_t AcquirePositionFontSize = 12;
  float LogWindowInterval = 0.5f;
  float RealTimeInterval = 0.2f;
  // Linux counts as the NT family, so the larger default applies.
  int32_t LogWindowBufferSize = 512000;
  QString UserDataDirectory;  // set by the start-up file step

  // [Hardware]
  int16_t InterfaceType = 0;
  int16_t NumberOfTunableSpecs = 0;
  int16_t NumberOfStageMotors = 0;
  int16_t NumberOfFixedSpecs = 0;

  // [Image]
  bool ImageInterfacePresent = false;

  // [Faraday]
  bool DefaultBlankBeamFlag = true;
};

Settings& settings();
void resetSettings();

}  // namespace zalto
