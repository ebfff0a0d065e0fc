#pragma once
// One interface per instrument type. Every request reaches a driver through
// the layer's RealTime... operations only; a driver implements the routines
// its instrument has and inherits the do-nothing default for the rest, which
// answers NoRoutine so that the layer leaves out-arguments as they were.

#include <QString>
#include <bitset>
#include <memory>

#include "base/settingvalues.h"

namespace zalto {

enum class DriverResult {
  Done,       // the routine ran and succeeded
  Failed,     // the routine failed after showing its own message
  NoRoutine,  // this interface has no such routine
};

namespace layer {

// The layer's RealTime... operations, one per row of the frame's table.
enum class Op {
  InitInterface,
  CloseInterface,
  SetDefaultState,
  InitStatus,
  Faraday,
  ConfirmFaraday,
  MoveMotor,
  MoveStageMotors,
  GetMotorPosition,
  GetMotorPosition2,
  GetStageMotorPositions,
  GetStageMotorPositions2,
  GetAllPositions,
  GetMotorStatus,
  SetMotor,
  StopAllMotors,
  FreeAllMotors,
  PauseMotor,
  ChangeSpeed,
  GetVelocity,
  GetOperatingMode,
  SetOperatingMode,
  CheckBacklash,
  Backlash,
  BacklashSpecStage,
  ChangeCrystal,
  GetCrystalStatus,
  GetCrystalPosition,
  UpdateConversion,
  MoveRowland,
  GetRowlandStatus,
  GetRowlandPosition,
  StopAllCounters,
  SetConditions,
  SetPHAParameters,
  SetDetector,
  SetDetector2,
  FilamentStandby,
  AutoFocus,
  GetMagnification,
  SetMagnification,
  StringClear,
  ProcessFlagsGet,
  ProcessFlagsSet,
  LoadPositionCount,
  ImageBeamDeflection,
  Joystick,
  Count
};

}  // namespace layer

// The routines a driver may have, one per virtual of InstrumentDriver.
enum class Routine : int {
  InitInterface,
  CloseInterface,
  Faraday,
  MoveMotor,
  MoveStageMotors,
  GetMotorPosition,
  GetStageMotorPositions,
  GetMotorStatus,
  SetMotor,
  StopAllMotors,
  FreeAllMotors,
  PauseMotor,
  ChangeSpeed,
  GetVelocity,
  GetOperatingMode,
  SetOperatingMode,
  ChangeCrystal,
  GetCrystalStatus,
  GetCrystalPosition,
  UpdateConversion,
  MoveRowland,
  StopAllCounters,
  SetConditions,
  SetColumnCondition,
  SetPHAParameters,
  SetDetector,
  FilamentStandby,
  AutoFocus,
  GetMagnification,
  SetMagnification,
  StringClear,
  Joystick,
  RecoverPositionRead,
  Count
};
inline constexpr size_t RoutineCount = static_cast<size_t>(Routine::Count);
inline constexpr size_t OpCount = static_cast<size_t>(layer::Op::Count);

// What an interface has and how the layer treats it. Each driver fills its
// own; the frame and the operations ask it instead of naming interface types.
struct InterfaceDescription {
  // The routines this interface has; every other one answers NoRoutine and an
  // operation that only forwards to it is left out.
  std::bitset<RoutineCount> routines;
  // The operations whose driver call holds InterfaceBusy while it runs.
  std::bitset<OpCount> holdsBusy;
  // Whether its calls are paced (CommandPacingInterval event passes) where
  // the operation paces.
  bool paced = true;
  // Whether an unexpected error blanks the beam first where the operation does.
  bool blanksOnError = true;
  // Its position answers can arrive garbled: a reading outside the limits is
  // read again.
  bool rereadsOutOfLimits = false;
  // Reading every position is slow enough to show the busy pointer.
  bool slowPositionReads = false;
  // A motor's position is read after every status poll, moving or not.
  bool readsPositionWhilePolling = false;
  // The position tick refreshes every position while nothing runs.
  bool refreshesOnPositionTick = false;
  // Drives the stage itself, as grid minerals needs.
  bool drivesGridMinerals = false;
  // Reports its positions and crystals itself: nothing to confirm at start.
  bool reportsOwnPositions = false;
  // The Move Motors window reads every position when it comes to the front.
  bool readsPositionsOnMoveWindow = true;
  // Needs the remote-login password before it is opened.
  bool needsLoginPassword = false;
  // Its Faraday current is in counts per second while the factor is 1.
  bool faradayInCounts = false;
  // Detector-exchange polls run back to back (event passes only) instead of
  // waiting RealTimeInterval between them.
  bool pollsBackToBack = false;
  // Pulse-height analyser maximum and the shortest and longest count times.
  float phaMaximum = 10.0f;
  float shortestCountTime = 0.01f;
  float longestCountTime = 1000000.0f;

  [[nodiscard]] bool has(Routine r) const { return routines.test(static_cast<size_t>(r)); }
  [[nodiscard]] bool busy(layer::Op op) const { return holdsBusy.test(static_cast<size_t>(op)); }
  InterfaceDescription& with(std::initializer_list<Routine> list) {
    for (Routine r : list) routines.set(static_cast<size_t>(r));
    return *this;
  }
  InterfaceDescription& without(std::initializer_list<Routine> list) {
    for (Routine r : list) routines.reset(static_cast<size_t>(r));
    return *this;
  }
  InterfaceDescription& busyOn(std::initializer_list<layer::Op> list) {
    for (layer::Op op : list) holdsBusy.set(static_cast<size_t>(op));
    return *this;
  }
  InterfaceDescription& busyOff(std::initializer_list<layer::Op> list) {
    for (layer::Op op : list) holdsBusy.reset(static_cast<size_t>(op));
    return *this;
  }
};

// Which stage axes a combined stage move sends, numbered as the system
// numbers it.
enum class StageMoveMode : int { AllAxes = 0, WithoutW = 1 };

// A motor's mode of motion: to a position, or at a velocity (a joystick).
enum class OperatingMode : int { Position = 0, Velocity = 1 };

// Filament standby on or off.
enum class StandbyMode : int { On = 1, Off = 2 };

// What a Faraday request asks, numbered as the system numbers it: insert the
// Faraday cup or blank the beam, or retract it or unblank.
enum class FaradayMode : int { Insert = 1, Retract = 2 };

class InstrumentDriver {
 public:
  virtual ~InstrumentDriver() = default;

  // What this interface has; see InterfaceDescription.
  [[nodiscard]] virtual InterfaceDescription description() const { return {}; }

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
  virtual DriverResult MoveStageMotors(StageMoveMode mode, float x, float y, float z, float w) {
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
  virtual DriverResult GetOperatingMode(int motor, OperatingMode& mode) {
    (void)motor;
    (void)mode;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult SetOperatingMode(int motor, OperatingMode mode) {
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
  virtual DriverResult FilamentStandby(StandbyMode mode) {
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
// What the selected InterfaceType's driver says it has.
InterfaceDescription currentDescription();
// Replaces the driver of one type; returns the previous one's ownership.
void installDriver(Interface interfaceType, InstrumentDriver* driver);
// Every type back to "not available in this build"; the program then
// installs the drivers it was built with (app/wiring.h).
void installUnavailableDrivers();
// Gives the registry a driver of its own for one type and makes it active.
void installOwnedDriver(Interface interfaceType, std::unique_ptr<InstrumentDriver> driver);

// The description the registry keeps for a type whose driver is still to
// come: what the layer has always done with that type.
InterfaceDescription placeholderDescription(Interface interfaceType);

// The description of the driver the build has for a type (installed with
// installOwnedDriver), whatever driver is active in its place.
InterfaceDescription builtDescription(Interface interfaceType);

// The name shown while the interface of a type is opened.
QString interfaceName(Interface interfaceType);

}  // namespace zalto
