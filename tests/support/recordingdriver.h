#pragma once
// A driver that records every routine called, as text, and answers from
// settable values: the layer's tests load it into the real dispatch.

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "instrument/driver.h"

namespace zalto::test {

class RecordingDriver : public InstrumentDriver {
 public:
  // Every call, e.g. "MoveMotor(3,12.5)", "Faraday(1)".
  QStringList calls;
  // Routines listed here answer NoRoutine (the interface has none).
  QStringList missing;
  // Routines listed here answer Failed (as if they had shown a message).
  QStringList failing;
  // Answers of the reading routines, per motor or spectrometer.
  QMap<int, float> positions;
  QMap<int, bool> stopped;
  QMap<int, bool> crystalDone;
  QMap<int, QString> crystals;
  float velocity = 0.0f;
  OperatingMode operatingMode = OperatingMode::Position;
  float magnification = 0.0f;
  // Runs inside every call, after recording it (e.g. to look at InterfaceBusy).
  std::function<void(const QString& routine)> during;
  // What the driver says it has; unless set, what the selected type's own
  // driver says (typicalDescription).
  std::optional<InterfaceDescription> described;

  InterfaceDescription description() const override;

  DriverResult InitInterface() override;
  DriverResult CloseInterface() override;
  DriverResult Faraday(FaradayMode mode) override;
  DriverResult MoveMotor(int motor, float target) override;
  DriverResult MoveStageMotors(StageMoveMode mode, float x, float y, float z, float w) override;
  DriverResult GetMotorPosition(int motor, float& position) override;
  DriverResult GetStageMotorPositions(float& x, float& y, float& z, float& w) override;
  DriverResult GetMotorStatus(int motor, bool& stopped) override;
  DriverResult SetMotor(int motor, float position) override;
  DriverResult StopAllMotors() override;
  DriverResult FreeAllMotors() override;
  DriverResult PauseMotor(int motor, bool pause, float speedPercent) override;
  DriverResult ChangeSpeed(int motor, float speedPercent) override;
  DriverResult GetVelocity(int motor, float& velocity) override;
  DriverResult GetOperatingMode(int motor, OperatingMode& mode) override;
  DriverResult SetOperatingMode(int motor, OperatingMode mode) override;
  DriverResult ChangeCrystal(int spectrometer, const QString& crystal) override;
  DriverResult GetCrystalStatus(int spectrometer, bool& done) override;
  DriverResult GetCrystalPosition(int spectrometer, QString& crystal) override;
  DriverResult UpdateConversion(int spectrometer, const QString& crystal) override;
  DriverResult MoveRowland(int motor, float position) override;
  DriverResult StopAllCounters() override;
  DriverResult SetConditions(float takeoff, float kilovolts, float beamCurrent,
                             float beamSize) override;
  DriverResult SetColumnCondition(const QString& condition) override;
  DriverResult SetPHAParameters(int scaler, float baseline, float window, float gain, float bias,
                                int inteDiff, float deadtime) override;
  DriverResult SetDetector(int scaler, const QString& slitSize, const QString& slitPosition,
                           const QString& detectorMode) override;
  DriverResult FilamentStandby(StandbyMode mode) override;
  DriverResult AutoFocus() override;
  DriverResult GetMagnification(float& magnification) override;
  DriverResult SetMagnification(float magnification) override;
  DriverResult StringClear() override;
  void shiftOrigin(int motor, float delta) override;
  DriverResult recoverPositionRead(int motor, int attempt) override;

 private:
  // Records routine(args); answers NoRoutine / Failed / Done by the lists.
  DriverResult record(const QString& routine, const QStringList& args);
};

// The description of a type's driver as the program is built (the test
// fixture installs the program's drivers).
InterfaceDescription typicalDescription(Interface type);

// A number as the records write it: shortest form, "12.5", "-3", "0.25".
QString num(double value);

}  // namespace zalto::test
