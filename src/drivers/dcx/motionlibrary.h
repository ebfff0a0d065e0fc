#pragma once
// What the DCX driver (InterfaceType 1) expects of the motion-control library
// that drives the DCX boards: the calls it makes, their arguments and the
// results it relies on, and nothing more. Every call takes the board handle
// first, then the axis where there is one. The program carries no vendor
// library; the simulated controller (simulatedcontroller.h) stands behind
// this interface, and a real board would stand behind it the same way.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace zalto::dcx {

// A board handle: above 0 once opened; 0 is "not initialized", a negative
// value a driver that could not be loaded.
using BoardHandle = int16_t;

// The board models, numbered as the controller configuration reports them.
enum class BoardModel : int { None = 0, PC100 = 1, PCI100 = 8 };

// Axis status bits.
inline constexpr uint32_t StatusMotorOn = 0x2;
inline constexpr uint32_t StatusTrajectoryComplete = 0x8;
inline constexpr uint32_t StatusMotorError = 0x80;
inline constexpr uint32_t StatusLimitTripped = 0xA0000;  // either limit switch
inline constexpr uint32_t StatusForwardLimit = 0x20000;
inline constexpr uint32_t StatusReverseLimit = 0x80000;

// Operating modes, as the library numbers them.
enum class AxisMode : int { Position = 2, Velocity = 4 };

// Directions of velocity motion.
enum class Direction : int { Forward = 1, Backward = 2 };

// What a board says of itself.
struct ControllerConfiguration {
  int axes = 0;  // motion modules fitted
  BoardModel model = BoardModel::None;
  int rawModel = 0;  // as reported, for a model this driver does not know
};

class MotionLibrary {
 public:
  virtual ~MotionLibrary() = default;

  // board 0 or 1, mode 2 (the driver's mode), name empty.
  virtual BoardHandle MCOpen(int board, int mode, const QString& name) = 0;
  virtual void MCClose(BoardHandle handle) = 0;
  // Four bytes from the least significant: library major, library minor,
  // device-driver major, device-driver minor.
  virtual uint32_t MCGetVersion(BoardHandle handle) = 0;
  virtual ControllerConfiguration MCGetConfiguration(BoardHandle handle) = 0;
  // The module type of one axis (4 and 5 are motion modules).
  virtual int MCGetConfiguration(BoardHandle handle, int axis) = 0;
  // The oldest error of the board's queue; 0 when none.
  virtual int MCGetError(BoardHandle handle) = 0;

  // Filter and motion records as the library lays them out: packed bytes
  // whose size the library chooses. Non-zero is success.
  virtual int MCGetFilterConfig(BoardHandle handle, int axis, QByteArray& record) = 0;
  virtual int MCSetFilterConfig(BoardHandle handle, int axis, const QByteArray& record) = 0;
  virtual int MCGetMotionConfig(BoardHandle handle, int axis, QByteArray& record) = 0;
  virtual int MCSetMotionConfig(BoardHandle handle, int axis, const QByteArray& record) = 0;

  virtual void MCEnableAxis(BoardHandle handle, int axis, bool on) = 0;
  virtual uint32_t MCGetStatus(BoardHandle handle, int axis) = 0;
  // Positions in steps.
  virtual double MCGetPositionEx(BoardHandle handle, int axis) = 0;
  virtual double MCGetTargetEx(BoardHandle handle, int axis) = 0;
  virtual double MCGetOptimalEx(BoardHandle handle, int axis) = 0;
  virtual void MCSetPosition(BoardHandle handle, int axis, double steps) = 0;
  virtual void MCMoveRelative(BoardHandle handle, int axis, int32_t steps) = 0;
  virtual void MCStop(BoardHandle handle, int axis) = 0;
  // The third argument is always 0 from this driver.
  virtual void MCSetOperatingMode(BoardHandle handle, int axis, int slave, AxisMode mode) = 0;
  virtual int MCGetOperatingMode(BoardHandle handle, int axis) = 0;
  // Steps per second, never negative.
  virtual void MCSetVelocity(BoardHandle handle, int axis, double velocity) = 0;
  virtual double MCGetVelocityEx(BoardHandle handle, int axis) = 0;
  virtual void MCDirection(BoardHandle handle, int axis, Direction direction) = 0;
  virtual void MCGo(BoardHandle handle, int axis) = 0;

  // Digital channels 1 to 16 of a board. Configuring returns 0 on failure.
  virtual int MCConfigureDigitalIO(BoardHandle handle, int channel, int mode) = 0;
  virtual void MCEnableDigitalIO(BoardHandle handle, int channel, bool on) = 0;
  // Non-zero when the channel is on.
  virtual int MCGetDigitalIO(BoardHandle handle, int channel) = 0;

  // A short pause the board needs between two commands (0.02 or 0.05 s).
  virtual void MCWait(BoardHandle handle, double seconds) = 0;
};

// ---- how the boards are wired ----

// The digital channels of board 0 for one board model.
struct DigitalChannels {
  int faraday = 0;   // output, on = Faraday cup inserted / beam blanked
  int filament = 0;  // output, on = filament standby
  int strobe = 11;   // output, the crystal-change strobe
  // outputs of the crystal-change code bits 1, 2, 4, 8, 16
  int codeBits[5] = {12, 13, 14, 15, 16};
  int flipBusyOffset = 0;  // input of spectrometer n's flip-busy signal: n + offset
  int flipBusy(int spectrometer) const { return spectrometer + flipBusyOffset; }
};
// faradayCupPresent decides the PC-100's Faraday output.
DigitalChannels digitalChannels(BoardModel model, bool faradayCupPresent);

// One line of the digital-channel set-up made at opening.
struct DigitalSetup {
  int channel = 0;
  int mode = 0;
  bool switchOff = false;  // switched off once configured
};
// The set-up of a board model, in order, repeated channels included.
const std::vector<DigitalSetup>& digitalSetup(BoardModel model);

}  // namespace zalto::dcx
