#pragma once
// The DCX motion-controller interface (InterfaceType 1): stage and
// spectrometer motors on one or two DCX boards (board 0 motors 1 to 8,
// board 1 motors 9 to 13) through a MotionLibrary; the Faraday cup, filament
// standby, crystal changes and the flip-busy signals on board 0's digital
// channels; the counter-timer and PHA cards through the card libraries.
//
// Motor units become steps through a per-motor origin and steps per unit:
// position = origin + steps / steps per unit. The layer moves the W origin
// by a whole turn when the rotation wraps (shiftOrigin). A motor counts as
// stopped from its status bits, the target-minus-actual difference against
// the minimum step count, a 2-second stall watch on the event pump's clock
// and a following-error check.
//
// Every failure inserts the Faraday cup (switches its output on) before its
// warning; the three motion faults also switch the motor off.

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "base/eventpump.h"
#include "config/tables.h"
#include "drivers/common/driverbase.h"
#include "drivers/dcx/motionlibrary.h"
#include "instrument/driver.h"

namespace zalto::dcx {

class SimulatedMotionLibrary;

// Where the opening writes the motor table's DCX values into the records.
inline constexpr int FilterV1Offset = 0;
inline constexpr int FilterV2Offset = 16;
inline constexpr int FilterV3Offset = 24;
inline constexpr int FilterV4Offset = 56;  // following-error limit, steps
inline constexpr int MotionV5Offset = 0;
inline constexpr int MotionV6Offset = 16;  // velocity
inline constexpr int MotionV7Offset = 36;
inline constexpr int MotionV8Offset = 72;  // 16-bit
inline constexpr int MinimumRecordSize = 80;

// A stalled trajectory is given this long to reach its target.
inline constexpr double StallSeconds = 2.0;

// The text of a library error number; nullopt for 0, 11 and 16, which are
// not errors.
std::optional<QString> dcxErrorText(int number);

// The library version as two numbers, compared as numbers (3.10 is above 3.2).
struct DcxVersion {
  int major = 0;
  int minor = 0;
  QString text() const;
  friend auto operator<=>(const DcxVersion&, const DcxVersion&) = default;
};
DcxVersion dcxLibraryVersion(uint32_t version);
DcxVersion dcxDriverVersion(uint32_t version);

class KorvexDriver final : public drivers::DriverBase {
 public:
  // library is not owned; without one the opening chooses the simulated
  // controller when the settings ask for it, and otherwise refuses.
  explicit KorvexDriver(MotionLibrary* library);
  // The simulated instrument's opening, which stands in for the counters
  // when CounterTimerType is not 0; set by the program's wiring.
  void setCounterStandIn(std::function<bool()> open) { m_counterStandIn = std::move(open); }

  // What the DCX interface has and how the layer treats it.
  static InterfaceDescription describe();
  InterfaceDescription description() const override { return describe(); }

  DriverResult InitInterface() override;
  DriverResult CloseInterface() override;
  DriverResult Faraday(FaradayMode mode) override;

  DriverResult MoveMotor(int motor, float target) override;
  DriverResult GetMotorPosition(int motor, float& position) override;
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

  DriverResult StopAllCounters() override;
  DriverResult SetConditions(float takeoff, float kilovolts, float beamCurrent,
                             float beamSize) override;
  DriverResult SetColumnCondition(const QString& condition) override;
  DriverResult SetPHAParameters(int scaler, float baseline, float window, float gain, float bias,
                                int inteDiff, float deadtime) override;
  DriverResult FilamentStandby(StandbyMode mode) override;
  DriverResult GetMagnification(float& magnification) override;
  DriverResult SetMagnification(float magnification) override;

  void shiftOrigin(int motor, float delta) override;

  // State, for tests and diagnostics.
  float origin(int motor) const { return m_origin.at(size_t(motor)); }
  BoardHandle handle(int board) const { return m_handle.at(size_t(board)); }
  BoardModel model() const { return m_model[0]; }
  bool stallWatchRunning(int motor) const { return m_stallSince.at(size_t(motor)).has_value(); }

  // The routines behind the operations, public for the tests of their
  // exact texts.
  [[nodiscard]] bool KorvexDCXErrorMessage(int number, const QString& caller);
  [[nodiscard]] bool KorvexDCXGetVersion(BoardHandle handle);

 private:
  struct Place {
    int board = 0;
    int axis = 0;
    BoardHandle handle = 0;
  };

  // An unexpected error takes the beam off the sample first.
  void beforeErrorBox() override { blankBeam(); }

  // Switches the Faraday output on where the board allows it; never reports.
  void blankBeam();
  // The warning of a detected fault, after blanking the beam: false.
  [[nodiscard]] bool fault(const QString& text, const QString& title);
  // Board and axis of a motor, its board open; warns and fails otherwise.
  [[nodiscard]] std::optional<Place> KorvexGetBoardMotorNumber(int motor, const QString& title);
  [[nodiscard]] bool boardReady(int board, const QString& title);
  [[nodiscard]] bool checkError(BoardHandle handle, const QString& caller);

  [[nodiscard]] bool KorvexDCXInitController();
  [[nodiscard]] bool openBoard(int board, bool withVersion, int& axes);
  [[nodiscard]] bool writeRecords(int motor, const Place& at);
  [[nodiscard]] bool KorvexDCXInitDigital();
  [[nodiscard]] bool KorvexDCXCloseController();
  [[nodiscard]] bool openColumnControlRefused();

  [[nodiscard]] bool KorvexSetVelocity(int motor, const Place& at, double velocity);
  void switchOn(const Place& at, bool waitAfter);
  void switchOff(const Place& at);
  bool KorvexGetMotorOn(const Place& at);
  bool KorvexGetTrajectoryComplete(const Place& at);
  void KorvexMotorClearError(int motor, const Place& at);
  [[nodiscard]] bool KorvexGetMotorFollowingError(int motor, const Place& at, double actual,
                                                  bool& tooLarge);
  [[nodiscard]] bool motionFault(int motor, const Place& at, const QString& text);
  [[nodiscard]] bool operatingMode(const Place& at, OperatingMode& mode);
  [[nodiscard]] bool setChannel(int channel, bool on, const QString& title);

  float stepsPerUnit(int motor) const;
  bool isStage(int motor) const;

  MotionLibrary* m_lib = nullptr;
  std::unique_ptr<MotionLibrary> m_ownedLib;
  SimulatedMotionLibrary* m_ownedSimulation = nullptr;  // the owned library, when simulated
  std::array<BoardHandle, 2> m_handle{};
  std::array<BoardModel, 2> m_model{};
  std::array<float, MaxMotors + 1> m_origin{};
  std::array<std::optional<TimePoint>, MaxMotors + 1> m_stallSince{};
  std::function<bool()> m_counterStandIn;
  bool m_countersOpened = false;
};

// The driver as the program installs it: on the simulated controller when
// the settings ask for it (SimulatedDCXController), otherwise refusing to
// open, as no motion-control library for the boards is part of this build.
std::unique_ptr<InstrumentDriver> makeKorvexDriver(std::function<bool()> counterStandIn);

}  // namespace zalto::dcx
