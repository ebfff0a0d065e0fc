#pragma once
// One interface per instrument type. Every request reaches a driver through
// the layer's RealTime... operations only; a driver implements the routines
// its instrument has and inherits the do-nothing default for the rest, which
// answers NoRoutine so that the layer leaves out-arguments as they were.

#include <QString>

#include "base/settingvalues.h"

namespace zalto {

enum class DriverResult {
  Done,       // the routine ran and succeeded
  Failed,     // the routine failed after showing its own message
  NoRoutine,  // this interface has no such routine
};

// What a Faraday request asks, numbered as the system numbers it: insert the
// Faraday cup or blank the beam, or retract it or unblank.
enum class FaradayMode : int { Insert = 1, Retract = 2 };

class InstrumentDriver {
 public:
  virtual ~InstrumentDriver() = default;

  virtual DriverResult InitInterface() { return DriverResult::NoRoutine; }
  virtual DriverResult CloseInterface() { return DriverResult::NoRoutine; }
  virtual DriverResult Faraday(FaradayMode mode) {
    (void)mode;
    return DriverResult::NoRoutine;
  }

  virtual DriverResult MoveMotor(int motor, float target) {
    (void)motor;
    (void)target;
    return DriverResult::NoRoutine;
  }
  // mode 0 = X, Y, Z and W; 1 = X, Y and Z only.
  virtual DriverResult MoveStageMotors(int mode, float x, float y, float z, float w) {
    (void)mode;
    (void)x;
    (void)y;
    (void)z;
    (void)w;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult GetMotorPosition(int motor, float& position) {
    (void)motor;
    (void)position;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult GetStageMotorPositions(float& x, float& y, float& z, float& w) {
    (void)x;
    (void)y;
    (void)z;
    (void)w;
    return DriverResult::NoRoutine;
  }
  // stopped: true when the motor has stopped.
  virtual DriverResult GetMotorStatus(int motor, bool& stopped) {
    (void)motor;
    (void)stopped;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetMotor(int motor, float position) {
    (void)motor;
    (void)position;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult StopAllMotors() { return DriverResult::NoRoutine; }
  virtual DriverResult FreeAllMotors() { return DriverResult::NoRoutine; }
  virtual DriverResult PauseMotor(int motor, bool pause, float speedPercent) {
    (void)motor;
    (void)pause;
    (void)speedPercent;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult ChangeSpeed(int motor, float speedPercent) {
    (void)motor;
    (void)speedPercent;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult GetVelocity(int motor, float& velocity) {
    (void)motor;
    (void)velocity;
    return DriverResult::NoRoutine;
  }
  // mode: 0 = position mode, 1 = velocity mode.
  virtual DriverResult GetOperatingMode(int motor, int& mode) {
    (void)motor;
    (void)mode;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetOperatingMode(int motor, int mode) {
    (void)motor;
    (void)mode;
    return DriverResult::NoRoutine;
  }

  virtual DriverResult ChangeCrystal(int spectrometer, const QString& crystal) {
    (void)spectrometer;
    (void)crystal;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult GetCrystalStatus(int spectrometer, bool& done) {
    (void)spectrometer;
    (void)done;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult GetCrystalPosition(int spectrometer, QString& crystal) {
    (void)spectrometer;
    (void)crystal;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult UpdateConversion(int spectrometer, const QString& crystal) {
    (void)spectrometer;
    (void)crystal;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult MoveRowland(int motor, float position) {
    (void)motor;
    (void)position;
    return DriverResult::NoRoutine;
  }

  virtual DriverResult StopAllCounters() { return DriverResult::NoRoutine; }
  virtual DriverResult SetConditions(float takeoff, float kilovolts, float beamCurrent,
                                     float beamSize) {
    (void)takeoff;
    (void)kilovolts;
    (void)beamCurrent;
    (void)beamSize;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetColumnCondition(const QString& condition) {
    (void)condition;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetPHAParameters(int scaler, float baseline, float window, float gain,
                                        float bias, int inteDiff, float deadtime) {
    (void)scaler;
    (void)baseline;
    (void)window;
    (void)gain;
    (void)bias;
    (void)inteDiff;
    (void)deadtime;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetDetector(int scaler, const QString& slitSize, const QString& slitPosition,
                                   const QString& detectorMode) {
    (void)scaler;
    (void)slitSize;
    (void)slitPosition;
    (void)detectorMode;
    return DriverResult::NoRoutine;
  }
  // mode 1 = standby on, 2 = off.
  virtual DriverResult FilamentStandby(int mode) {
    (void)mode;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult AutoFocus() { return DriverResult::NoRoutine; }
  virtual DriverResult GetMagnification(float& magnification) {
    (void)magnification;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetMagnification(float magnification) {
    (void)magnification;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult StringClear() { return DriverResult::NoRoutine; }

  // The instrument's joystick pushed: the motor moves by delta on its own,
  // without a move command. Only the simulated instrument has a stand-in for
  // the physical stick.
  virtual DriverResult Joystick(int motor, float delta) {
    (void)motor;
    (void)delta;
    return DriverResult::NoRoutine;
  }

  // Hooks of the motion rules beyond the operation names.
  // The W axis wrapped by one turn: the driver's position origin moves by delta.
  virtual void shiftOrigin(int motor, float delta) {
    (void)motor;
    (void)delta;
  }
  // A position read outside the limits, retried: attempt 2 and 3 may send the
  // interface's own recovery commands.
  virtual DriverResult recoverPositionRead(int motor, int attempt) {
    (void)motor;
    (void)attempt;
    return DriverResult::NoRoutine;
  }
};

// The driver of each interface type 0 to 8. The program installs its drivers
// at start; tests install recording drivers.
InstrumentDriver& driverFor(Interface interfaceType);
// The driver of the selected InterfaceType.
InstrumentDriver& currentDriver();
// Replaces the driver of one type; returns the previous one's ownership.
void installDriver(Interface interfaceType, InstrumentDriver* driver);
// Every type back to "not available in this build"; the program then
// installs the drivers it was built with (app/wiring.h).
void installUnavailableDrivers();
// Gives the registry a driver of its own for one type and makes it active.
void installOwnedDriver(Interface interfaceType, std::unique_ptr<InstrumentDriver> driver);

// The name shown while the interface of a type is opened.
QString interfaceName(Interface interfaceType);

}  // namespace zalto
