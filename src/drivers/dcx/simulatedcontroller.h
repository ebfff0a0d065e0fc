#pragma once
// The simulated DCX boards behind MotionLibrary: the tests' controller and,
// when the settings ask for it, the program's. Each board has its model,
// version, axes, sixteen digital channels and an error queue; each axis its
// position, target, optimal (commanded) position, on/off, mode, velocity,
// status bits and filter and motion records as packed bytes. Axes move on
// the event pump's clock (virtual time in tests) at the velocity last set,
// in steps per second. Every call is written to the journal with its
// arguments; faults and queued results make the boards misbehave the way
// real ones do.

#include <QByteArray>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "base/eventpump.h"
#include "drivers/dcx/motionlibrary.h"

namespace zalto::dcx {

enum class AxisFault {
  None,
  LimitTripped,    // a limit switch is open: the axis stops where it is
  ErrorBit,        // the motor-error bit, cleared when the axis is switched on
  ErrorBitStays,   // the motor-error bit, which switching on does not clear
  Stall,           // trajectories end `amount` steps short of their target
  FollowingError,  // the axis lags `amount` steps behind its optimal position
};

class SimulatedMotionLibrary final : public MotionLibrary {
 public:
  static constexpr int RecordSize = 128;
  static constexpr int ChannelCount = 16;

  struct Axis {
    bool on = false;
    AxisMode mode = AxisMode::Position;
    double position = 0.0;  // actual, steps
    double optimal = 0.0;   // where the trajectory is
    double target = 0.0;
    double velocity = 0.0;  // steps per second
    Direction direction = Direction::Forward;
    bool going = false;  // velocity motion started
    int moduleType = 4;
    AxisFault fault = AxisFault::None;
    double faultAmount = 0.0;
    QByteArray filter;
    QByteArray motion;
  };
  struct Channel {
    int mode = -1;  // -1: never configured
    bool on = false;
  };
  struct Board {
    ControllerConfiguration config;
    uint32_t version = 0x00020403;  // library 3.4, driver 2.0
    BoardHandle handle = 0;
    bool open = false;
    std::deque<int> errors;
    std::vector<Axis> axes;  // index = axis - 1
    std::array<Channel, ChannelCount + 1> channels{};
    // Flip-busy inputs held high until these instants (index = spectrometer).
    std::array<TimePoint, 7> flipBusyUntil{};
    std::array<int, ChannelCount + 1> forcedInput{};  // 0 free, 1 on, -1 off
  };

  // Two PC-100 boards of eight axes each, library 3.4; the clock is the
  // event pump's.
  SimulatedMotionLibrary();

  void setClock(std::function<TimePoint()> clock) { m_clock = std::move(clock); }
  // Both boards of one model with the given axis counts.
  void setBoards(BoardModel model, int axesBoard0, int axesBoard1 = 8);
  Board& board(int index) { return m_boards.at(size_t(index)); }
  Axis& axis(int boardIndex, int axisNumber);
  void injectFault(int boardIndex, int axisNumber, AxisFault fault, double amount = 0.0);
  // The next call of that name answers value instead (MCOpen's handle, a
  // record call's or MCConfigureDigitalIO's result, MCGetVersion's number,
  // MCGetDigitalIO's reading). Several queue up in order.
  void queueResult(const QString& call, double value);
  // How long a crystal flip holds its spectrometer's busy input.
  double flipSeconds = 1.0;
  // The bytes every record starts with: a pattern, so a test sees which
  // bytes the driver changed.
  static QByteArray initialRecord(int axisNumber, bool motion);

  // Every call, e.g. "MCOpen(0,2,)", "MCEnableDigitalIO(1,11,off)",
  // "MCMoveRelative(1,3,-250)", "MCWait(1,0.05)".
  QStringList journal;
  int callCount() const { return int(journal.size()); }

  BoardHandle MCOpen(int board, int mode, const QString& name) override;
  void MCClose(BoardHandle handle) override;
  uint32_t MCGetVersion(BoardHandle handle) override;
  ControllerConfiguration MCGetConfiguration(BoardHandle handle) override;
  int MCGetConfiguration(BoardHandle handle, int axis) override;
  int MCGetError(BoardHandle handle) override;
  int MCGetFilterConfig(BoardHandle handle, int axis, QByteArray& record) override;
  int MCSetFilterConfig(BoardHandle handle, int axis, const QByteArray& record) override;
  int MCGetMotionConfig(BoardHandle handle, int axis, QByteArray& record) override;
  int MCSetMotionConfig(BoardHandle handle, int axis, const QByteArray& record) override;
  void MCEnableAxis(BoardHandle handle, int axis, bool on) override;
  uint32_t MCGetStatus(BoardHandle handle, int axis) override;
  double MCGetPositionEx(BoardHandle handle, int axis) override;
  double MCGetTargetEx(BoardHandle handle, int axis) override;
  double MCGetOptimalEx(BoardHandle handle, int axis) override;
  void MCSetPosition(BoardHandle handle, int axis, double steps) override;
  void MCMoveRelative(BoardHandle handle, int axis, int32_t steps) override;
  void MCStop(BoardHandle handle, int axis) override;
  void MCSetOperatingMode(BoardHandle handle, int axis, int slave, AxisMode mode) override;
  int MCGetOperatingMode(BoardHandle handle, int axis) override;
  void MCSetVelocity(BoardHandle handle, int axis, double velocity) override;
  double MCGetVelocityEx(BoardHandle handle, int axis) override;
  void MCDirection(BoardHandle handle, int axis, Direction direction) override;
  void MCGo(BoardHandle handle, int axis) override;
  int MCConfigureDigitalIO(BoardHandle handle, int channel, int mode) override;
  void MCEnableDigitalIO(BoardHandle handle, int channel, bool on) override;
  int MCGetDigitalIO(BoardHandle handle, int channel) override;
  void MCWait(BoardHandle handle, double seconds) override;

 private:
  void record(const QString& call, std::initializer_list<QString> args);
  bool queued(const QString& call, double& value);
  // The board of a handle, or null (an error joins the queue of board 0).
  Board* boardOf(BoardHandle handle);
  // The axis of a handle, or null after queueing "axis out of range".
  Axis* axisOf(BoardHandle handle, int axis);
  void advance();
  void step(Axis& a, double seconds);

  std::array<Board, 2> m_boards;
  std::map<QString, std::deque<double>> m_queued;
  std::function<TimePoint()> m_clock;
  TimePoint m_last{};
  bool m_started = false;
};

}  // namespace zalto::dcx
