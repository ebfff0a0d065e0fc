#include "instrument/initdata.h"

#include <QFileInfo>

#include "base/appdir.h"
#include "base/log.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/datafiles.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"

namespace zalto {

void InitInterfaceLimits() {
  const Settings& s = settings();
  InstrumentState& st = instrumentState();
  const InterfaceDescription d = currentDescription();
  st.PHAMaximum = d.phaMaximum;
  if (s.PHAHardwareType == 1) st.PHAMaximum *= 2.0f;
  st.MinimumCountTime = d.shortestCountTime;
  st.MaximumCountTime = d.longestCountTime;
  if (d.faradayInCounts && s.FaradayCountsToCurrentFactor == 1.0f) {
    st.BeamCurrentUnit = QStringLiteral("cps");
    st.BeamCurrentFormat = QStringLiteral("######.0");
  } else {
    st.BeamCurrentUnit = QStringLiteral("nA");
    st.BeamCurrentFormat = QStringLiteral("####.000");
  }
}

bool InitData() {
  Settings& s = settings();

  // The run state; the menu check marks follow these after start-up, and
  //    a debug start writes the disk log from the first line.
  shellState().ExtendedFormat = s.ExtendedFormat;
  if (s.DebugMode && !IOOpenDebugDiskLog()) return false;
  resetPeakCalibration();

  // Number formats and line symbols are fixed in code (numberforms.h,
  //    elements.h).

  // Files and tables, in this order.
  if (!InitCheckFiles()) return false;
  if (!InitCrystals()) return false;
  if (!InitElements()) return false;
  if (!InitMotors()) return false;
  if (!InitScalers()) return false;
  if (!QFileInfo::exists(fileNames().ChargesFile) && !InitChargesCreate()) return false;
  if (!InitCharges()) return false;
  if (!QFileInfo::exists(fileNames().DetectorsFile) && !InitDetectorsCreate()) return false;
  if (!InitDetectors()) return false;

  // Peak calibration of ka, kb and la.
  if (s.UseMultiplePeakCalibrationOffset) {
    for (int line = 0; line <= 2; ++line) {
      if (QFileInfo::exists(fileNames().CalibrationFiles[line]) && !InitCoefficients(line))
        return false;
    }
  }

  // The Faraday cup reached by the stage must lie inside the stage limits.
  if (s.FaradayStagePresent && !InitFaradayPositions()) return false;

  // Run flags and the current conditions.
  resetRunFlags();
  InstrumentState& st = instrumentState();
  st.DefaultTakeoff = s.Takeoff != 0.0f ? s.Takeoff : 40.0f;
  st.DefaultKiloVolts = s.KiloVolts != 0.0f ? s.KiloVolts : 15.0f;
  st.DefaultBeamCurrent = s.BeamCurrent != 0.0f ? s.BeamCurrent : 30.0f;
  st.DefaultBeamSize = s.BeamSize;
  st.DefaultMagnification = s.Magnification;
  if (s.StageBitMapCount > 0) st.CurrentStageBitMap = 1;

  // The welcome lines, then the limits of the selected interface.
  IOWriteWelcomeLines();
  InitInterfaceLimits();
  return true;
}

}  // namespace zalto
