#pragma once
// Process-wide state of the instrument interface layer.

#include <QString>
#include <array>

#include "config/tables.h"

namespace zalto {

class StatusView;

struct InstrumentState {
  bool InterfaceEnabled = false;
  bool InterfaceBusy = false;
  // Per motor, index = motor number.
  std::array<float, MaxMotors + 1> MotorPosition{};
  std::array<bool, MaxMotors + 1> MotorDone{};
  std::array<bool, MaxMotors + 1> SoftwareLimitBypass{};
  std::array<bool, MaxMotors + 1> HardwareLimitBypass{};

  // Per motor, index = motor number.
  std::array<bool, MaxMotors + 1> BacklashSkip{};
  std::array<float, MaxMotors + 1> RowlandPosition{};
  // Per spectrometer, index = spectrometer number; sized for every scaler so
  // a fixed spectrometer's entry exists (and stays empty).
  std::array<QString, MaxScalers + 1> RequestedCrystal{};
  std::array<QString, MaxScalers + 1> CurrentCrystal{};

  // The current conditions, from the settings' defaults at start.
  float DefaultTakeoff = 0.0f;
  float DefaultKiloVolts = 0.0f;
  float DefaultBeamCurrent = 0.0f;
  float DefaultBeamSize = 0.0f;
  float DefaultMagnification = 0.0f;
  // The stage picture shown by the stage map (1-based; 0 = none).
  int CurrentStageBitMap = 0;

  // Limits of this interface type.
  float PHAMaximum = 10.0f;         // volts
  float MinimumCountTime = 0.01f;   // seconds
  float MaximumCountTime = 1.0e6f;  // seconds
  // The unit of beam-current readings and their number picture.
  QString BeamCurrentUnit = QStringLiteral("nA");
  QString BeamCurrentFormat = QStringLiteral("####.000");

  // The count fields of the main window, per scaler (index = scaler number),
  // and the beam-current reading before them; InitRealTime zeroes them.
  std::array<float, MaxScalers + 1> RealTimeCounts{};
  std::array<float, MaxScalers + 1> RealTimeCountTimes{};
  std::array<bool, MaxScalers + 1> RealTimeCountRead{};  // false: "unread"
  float RealTimeBeamCurrent = 0.0f;
  float RealTimeBeamCountTime = 0.0f;

  // Opening and the beam: the Automation Status window the layer's texts go
  // to (none registered: the texts are dropped). Not owned.
  StatusView* statusView = nullptr;

  // Beam, column conditions and detectors.
  int16_t LastConditionMethod = 0;      // method of the last successful SetConditions
  bool ConditionMethodChanged = false;  // drivers re-send everything when set
  // The values of the SetConditions call in progress, for the column-condition
  // routines, which receive only the condition string.
  float RequestedTakeoff = 0.0f;
  float RequestedKiloVolts = 0.0f;
  float RequestedBeamCurrent = 0.0f;
  float RequestedBeamSize = 0.0f;
  bool IgnorePHALimit = false;                   // lasts until the program ends
  std::array<float, MaxScalers + 1> LastBias{};  // 0: nothing sent yet, so no wait
  std::array<int16_t, MaxScalers + 1> SlitSizeIndex{};
  std::array<int16_t, MaxScalers + 1> SlitPositionIndex{};
  std::array<int16_t, MaxScalers + 1> DetectorModeIndex{};
  std::array<float, MaxMotors + 1> RowlandTarget{};
  std::array<bool, MaxMotors + 1> RowlandDone{};
  // Card handles, 0 when closed: counter-timer boards 1 to 5 (index = board).
  std::array<int32_t, 5 + 1> CounterTimerHandles{};
  int32_t PHAHardwareHandle = 0;
  int32_t PHAGainBiasHandle = 0;

  // Motion: the positions of the previous full refresh, so a reading out of
  // limits beeps once when it appears, not on every refresh after.
  std::array<float, MaxMotors + 1> RefreshedPosition{};

  // Motor-position file: per motor the reading as the instrument gave it. For
  // the rotation motor that is the reading before the wrap; for every other
  // motor it equals MotorPosition.
  std::array<float, MaxMotors + 1> RawPosition{};
};

InstrumentState& instrumentState();
void resetInstrumentState();

// Resets the count display values of the main window.
void InitRealTime();

}  // namespace zalto
