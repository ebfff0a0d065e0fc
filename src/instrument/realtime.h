#pragma once
// The instrument interface layer: the one operation set through which every
// request reaches the instrument. Each operation checks its arguments (a bad
// one blanks the beam first), paces, calls the driver of the selected
// InterfaceType with InterfaceBusy held around the call, writes its debug
// texts and reports an unexpected error after blanking the beam. A failing
// operation returns false after its own message; the caller returns at once.

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

#include "instrument/driver.h"

namespace zalto {

// ---- opening, closing, default state, beam ----
[[nodiscard]] bool RealTimeInitInterface();
[[nodiscard]] bool RealTimeCloseInterface();
[[nodiscard]] bool RealTimeSetDefaultState();
// stage 1: "Please wait while ... interface is initialized..." and a 1 s
// wait; 2: hide the status window; 3: "Setting default instrument state...".
[[nodiscard]] bool RealTimeInitStatus(int stage);
// mode 1 = insert the Faraday cup or blank the beam, 2 = retract or unblank.
[[nodiscard]] bool RealTimeFaraday(FaradayMode mode);
[[nodiscard]] bool RealTimeConfirmFaraday();

// The Automation Status window as the layer sees it: one label in a small
// window that never holds up the rest of the program. The window registers
// itself; with none registered the texts go nowhere.
class StatusView {
 public:
  virtual ~StatusView() = default;
  // Shows the window, not modal, with text in its label.
  virtual void showStatus(const QString& text) = 0;
  virtual void hideStatus() = 0;
  virtual bool statusVisible() const = 0;
  // A second line under the label for a run's progress; empty clears it.
  virtual void showProgress(const QString& text) { (void)text; }
};
void setStatusView(StatusView* view);
void statusShow(const QString& text);
void statusHide();
bool statusVisible();
void statusProgress(const QString& text);

// ---- motion, backlash and status ----
// target is in/out: a W target comes back rounded to its index position.
[[nodiscard]] bool RealTimeMoveMotor(int motor, float& target);
[[nodiscard]] bool RealTimeMoveStageMotors(StageMoveMode mode, float x, float y, float z, float w);
[[nodiscard]] bool RealTimeGetMotorPosition(int motor);
// The driver's reading as it is: no wrap, no re-read, nothing stored.
[[nodiscard]] bool RealTimeGetMotorPosition2(int motor, float& position);
[[nodiscard]] bool RealTimeGetStageMotorPositions();
// Interfaces without a combined read leave the four values as passed.
[[nodiscard]] bool RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w);
[[nodiscard]] bool RealTimeGetAllPositions();
// stopped: true when the motor has stopped.
[[nodiscard]] bool RealTimeGetMotorStatus(int motor, bool& stopped);
[[nodiscard]] bool RealTimeSetMotor(int motor, float position);
[[nodiscard]] bool RealTimeStopAllMotors();
[[nodiscard]] bool RealTimeFreeAllMotors();
// The instrument's joystick pushed: the motor moves by delta on its own,
// without a move command. False when the interface has no stick.
[[nodiscard]] bool RealTimeJoystick(int motor, float delta);
[[nodiscard]] bool RealTimePauseMotor(int motor, bool pause, float speedPercent);
[[nodiscard]] bool RealTimeChangeSpeed(int motor, float speedPercent);
// Results are 0 for interfaces without the routine.
[[nodiscard]] bool RealTimeGetVelocity(int motor, float& velocity);
[[nodiscard]] bool RealTimeGetOperatingMode(int motor, OperatingMode& mode);
[[nodiscard]] bool RealTimeSetOperatingMode(int motor, OperatingMode mode);
[[nodiscard]] bool RealTimeCheckBacklash(int motor, float target);
[[nodiscard]] bool RealTimeBacklash(int motor, float target);
// mode 1 = spectrometers, 2 = stage from current positions, 3 = stage to the
// given X, Y, Z, W.
[[nodiscard]] bool RealTimeBacklashSpecStage(int mode, float x, float y, float z, float w);

// ---- crystals ----
[[nodiscard]] bool RealTimeChangeCrystal(int spectrometer, const QString& crystal);
[[nodiscard]] bool RealTimeGetCrystalStatus(int spectrometer, bool& done);
[[nodiscard]] bool RealtimeGetCrystalPosition(int spectrometer, QString& crystal);
[[nodiscard]] bool RealTimeUpdateConversion(int spectrometer, const QString& crystal);

// ---- beam, column conditions and detectors ----
[[nodiscard]] bool RealTimeMoveRowland(int motor, float position);
[[nodiscard]] bool RealTimeGetRowlandStatus(int motor, bool& done);
[[nodiscard]] bool RealTimeGetRowlandPosition(int spectrometer);
[[nodiscard]] bool RealTimeStopAllCounters();
[[nodiscard]] bool RealTimeSetConditions(float takeoff, float kilovolts, float beamCurrent,
                                         float beamSize, int conditionMethod,
                                         const QString& conditionString);
[[nodiscard]] bool RealTimeSetPHAParameters(int scaler, float baseline, float window, float gain,
                                            float bias, int inteDiff, float deadtime);
[[nodiscard]] bool RealTimeSetDetector(int scaler, const QString& slitSize,
                                       const QString& slitPosition, const QString& detectorMode);
[[nodiscard]] bool RealTimeSetDetector2(int scaler, const QString& slitSize,
                                        const QString& slitPosition, const QString& detectorMode);
[[nodiscard]] bool RealTimeFilamentStandby(int mode);
[[nodiscard]] bool RealTimeAutoFocus();
[[nodiscard]] bool RealTimeGetMagnification(float& magnification);
[[nodiscard]] bool RealTimeSetMagnification(float magnification);
[[nodiscard]] bool RealTimeStringClear();

// ---- the process-flags file shared with the suite ----
// true when flag index equals value; nullopt-like false on a failure too.
[[nodiscard]] bool RealtimeProcessFlagsGet(int index, int value);
[[nodiscard]] bool RealtimeProcessFlagsSet(int index, int value);
// The value of flag index as read; nullopt after the file's failure.
[[nodiscard]] std::optional<int> RealtimeProcessFlagsValue(int index);

// The file's twelve flags: twelve whole numbers separated by any white space;
// anything else (fewer numbers, a non-number, a number beyond 32 bits) is
// malformed (nullopt).
inline constexpr int ProcessFlagCount = 12;
using ProcessFlags = std::array<int, ProcessFlagCount>;
std::optional<ProcessFlags> parseProcessFlags(const QByteArray& bytes);

}  // namespace zalto
