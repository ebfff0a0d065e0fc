/*
 * The simulated DCX controller: two boards whose axes move in simulated time, plus the wiring
 * tables that the driver and the simulation share. Each library call first advances every axis by
 * the clock time elapsed since the previous call, then appends its name and arguments to the
 * journal, and only then acts on the addressed board or axis. Tests can queue results by call
 * name, which some calls return before touching any state. They can also inject a fault per axis,
 * which shapes its status bits, position and trajectory. A bad handle or axis pushes an error
 * number onto a board's queue, and MCGetError pops that queue oldest first.
 */
#include "drivers/dcx/simulatedcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/seams.h"

namespace zalto::dcx {

namespace {

// The error number queued when a handle names no open board.
constexpr int kInvalidHandle = 13;
// The error number queued when an axis number lies outside 1 to the board's axis count.
constexpr int kAxisOutOfRange = 15;
// The same offset the driver writes its velocity to (MotionV6Offset).
constexpr int kVelocityOffset = 16;  // the velocity's place in the motion record

QString arg(int v) { return QString::number(v); }
// Ten significant digits keep step counts readable in the journal; for example 1234.5 is written
// as "1234.5" and 0.02 as "0.02".
QString arg(double v) { return QString::number(v, 'g', 10); }
QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// Gives advance its elapsed time as fractional seconds.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// ---- how the boards are wired ----

DigitalChannels digitalChannels(BoardModel model, bool faradayCupPresent) {
  // The struct's defaults give the strobe on channel 11 and the code bits on 12 to 16. Only the
  // PCI-100 differs from the PC-100 wiring, so BoardModel::None is also wired like a PC-100.
  DigitalChannels c;
  if (model == BoardModel::PCI100) {
    c.faraday = 9;
    c.filament = 9;
    // Channels 1 to 6 are the inputs of the PCI-100's set-up: spectrometer
    // n's flip-busy signal is read on channel n, before a move and while
    // polling alike.
    c.flipBusyOffset = 0;
  } else {
    // The simulation always passes false here, so its Faraday output is channel 1.
    c.faraday = faradayCupPresent ? 3 : 1;
    c.filament = 2;
    // Spectrometer 1's flip-busy input is therefore channel 5, and spectrometer 6's is channel 10.
    c.flipBusyOffset = 4;
  }
  return c;
}

// Both lists are built once, on the first call. Entries are applied in order, so a channel that
// appears twice ends with its later mode.
const std::vector<DigitalSetup>& digitalSetup(BoardModel model) {
  static const std::vector<DigitalSetup> pc = [] {
    std::vector<DigitalSetup> v = {{1, 10, true}, {2, 10, true}, {3, 10, true}};
    for (int ch = 4; ch <= 10; ++ch) v.push_back({ch, 9, false});
    v.push_back({11, 8, true});
    // Channel 11 is configured twice, so a caller applying the list in order leaves it at mode 2.
    v.push_back({11, 2, false});
    for (int ch = 12; ch <= 16; ++ch) v.push_back({ch, 6, true});
    return v;
  }();
  static const std::vector<DigitalSetup> pci = [] {
    std::vector<DigitalSetup> v;
    for (int ch = 1; ch <= 6; ++ch) v.push_back({ch, 8, false});
    // Channel 4 is configured a second time, with the same mode.
    v.push_back({4, 8, false});
    v.push_back({9, 8, true});
    v.push_back({10, 8, true});
    v.push_back({11, 8, true});
    for (int ch = 12; ch <= 16; ++ch) v.push_back({ch, 4, true});
    return v;
  }();
  // Any model other than PCI100, None included, gets the PC-100 list.
  return model == BoardModel::PCI100 ? pci : pc;
}

// ---- the simulated boards ----

SimulatedMotionLibrary::SimulatedMotionLibrary() {
  // Simulated motion follows the event pump's clock, so axes move only as the pump's time moves.
  m_clock = [] { return thePump().now(); };
  // Starts as two PC-100 boards with eight axes each.
  setBoards(BoardModel::PC100, 8, 8);
}

// Each byte depends on its index, the axis number and the record kind, so records differ between
// axes and between filter and motion. The axis's velocity is taken from the motion record only
// when a record is written.
QByteArray SimulatedMotionLibrary::initialRecord(int axisNumber, bool motion) {
  QByteArray r(RecordSize, '\0');
  for (int i = 0; i < RecordSize; ++i)
    r[i] = char(uint8_t(0x5A ^ (i * 7 + axisNumber * 13 + (motion ? 101 : 0))));
  return r;
}

// Both boards get the same model. Every axis is reset to a default Axis, which drops its position,
// mode and faults. Open state, handles, error queues and channels are left untouched. A negative
// count creates no axes, yet config.axes still reports that count.
void SimulatedMotionLibrary::setBoards(BoardModel model, int axesBoard0, int axesBoard1) {
  const int counts[2] = {axesBoard0, axesBoard1};
  for (int b = 0; b < 2; ++b) {
    Board& board = m_boards[size_t(b)];
    board.config.model = model;
    board.config.rawModel = int(model);
    board.config.axes = counts[b];
    board.axes.assign(size_t(std::max(0, counts[b])), Axis{});
    for (int a = 1; a <= counts[b]; ++a) {
      Axis& x = board.axes[size_t(a - 1)];
      x.filter = initialRecord(a, false);
      x.motion = initialRecord(a, true);
    }
  }
}

SimulatedMotionLibrary::Axis& SimulatedMotionLibrary::axis(int boardIndex, int axisNumber) {
  // Uses at(), so a bad axis number throws here instead of queueing error 15 as axisOf does.
  return board(boardIndex).axes.at(size_t(axisNumber - 1));
}

void SimulatedMotionLibrary::injectFault(int boardIndex, int axisNumber, AxisFault fault,
                                         double amount) {
  // Advancing first integrates the time before the fault without the fault.
  advance();
  Axis& a = axis(boardIndex, axisNumber);
  a.fault = fault;
  a.faultAmount = amount;
}

void SimulatedMotionLibrary::queueResult(const QString& call, double value) {
  // Values queue per call name and each one is consumed by a single call. Both MCGetConfiguration
  // overloads ignore the queue.
  m_queued[call].push_back(value);
}

void SimulatedMotionLibrary::record(const QString& call, std::initializer_list<QString> args) {
  QStringList list(args);
  // Produces entries such as "MCGetStatus(1,3)".
  journal.append(call + QLatin1Char('(') + list.join(QLatin1Char(',')) + QLatin1Char(')'));
}

bool SimulatedMotionLibrary::queued(const QString& call, double& value) {
  auto it = m_queued.find(call);
  if (it == m_queued.end() || it->second.empty()) return false;
  value = it->second.front();
  it->second.pop_front();
  return true;
}

// A handle counts only when it is above 0 and matches an open board. Any failure queues error 13
// on board 0, whichever board was meant, and that includes the handle of a closed board.
SimulatedMotionLibrary::Board* SimulatedMotionLibrary::boardOf(BoardHandle handle) {
  for (Board& b : m_boards)
    if (b.open && b.handle == handle && handle > 0) return &b;
  m_boards[0].errors.push_back(kInvalidHandle);
  return nullptr;
}

// An unknown handle queues only error 13; an out-of-range axis queues error 15 on the board that
// was found.
SimulatedMotionLibrary::Axis* SimulatedMotionLibrary::axisOf(BoardHandle handle, int axis) {
  Board* b = boardOf(handle);
  if (!b) return nullptr;
  if (axis < 1 || axis > int(b->axes.size())) {
    b->errors.push_back(kAxisOutOfRange);
    return nullptr;
  }
  return &b->axes[size_t(axis - 1)];
}

void SimulatedMotionLibrary::advance() {
  const TimePoint now = m_clock();
  // The first call only sets the baseline, so no time is integrated before it.
  if (!m_started) {
    m_started = true;
    m_last = now;
    return;
  }
  const double dt = seconds(now - m_last);
  // The baseline moves even when dt is not positive, so a clock that steps back becomes the new
  // baseline instead of stalling motion.
  m_last = now;
  if (dt <= 0.0) return;
  for (Board& b : m_boards)
    for (Axis& a : b.axes) step(a, dt);
}

void SimulatedMotionLibrary::step(Axis& a, double dt) {
  // A tripped limit freezes the commanded position in either mode.
  const bool limit = a.fault == AxisFault::LimitTripped;
  if (a.on && !limit) {
    if (a.mode == AxisMode::Velocity) {
      if (a.going) {
        const double sign = a.direction == Direction::Backward ? -1.0 : 1.0;
        a.optimal += sign * a.velocity * dt;
        // In velocity mode the target tracks the commanded position, so trajectory completion
        // depends only on going.
        a.target = a.optimal;
      }
    } else {
      // A stalled axis ends its trajectory short of the target.
      const double shortBy = a.fault == AxisFault::Stall ? std::fabs(a.faultAmount) : 0.0;
      // The axis moves toward the target at velocity steps per second but stops shortBy short of
      // it. With target 1000, optimal 0, stall amount 50 and velocity 400, one-second steps give
      // 400, then 800, then 950, where it stays.
      const double remaining = a.target - a.optimal;
      const double reachable = std::max(0.0, std::fabs(remaining) - shortBy);
      const double travel = std::min(reachable, a.velocity * dt);
      a.optimal += std::copysign(travel, remaining);
    }
  }
  // The lag is applied on every step, even for an axis that is off, so the actual count trails the
  // commanded count by faultAmount.
  a.position = a.optimal - (a.fault == AxisFault::FollowingError ? a.faultAmount : 0.0);
}

BoardHandle SimulatedMotionLibrary::MCOpen(int board, int mode, const QString& name) {
  advance();
  record(QStringLiteral("MCOpen"), {arg(board), arg(mode), name});
  double q = 0.0;
  // By default board 0 opens as handle 1 and board 1 as handle 2. A queued value replaces that
  // handle, and a queued 0 or negative handle is returned while the board stays closed.
  const BoardHandle handle =
      queued(QStringLiteral("MCOpen"), q) ? BoardHandle(q) : BoardHandle(board + 1);
  if (board >= 0 && board < 2 && handle > 0) {
    Board& b = m_boards[size_t(board)];
    b.open = true;
    b.handle = handle;
  }
  return handle;
}

void SimulatedMotionLibrary::MCClose(BoardHandle handle) {
  advance();
  record(QStringLiteral("MCClose"), {arg(handle)});
  if (Board* b = boardOf(handle)) b->open = false;
}

uint32_t SimulatedMotionLibrary::MCGetVersion(BoardHandle handle) {
  advance();
  record(QStringLiteral("MCGetVersion"), {arg(handle)});
  double q = 0.0;
  // A queued version is returned even for an invalid handle, and then no error is queued.
  if (queued(QStringLiteral("MCGetVersion"), q)) return uint32_t(q);
  const Board* b = boardOf(handle);
  return b ? b->version : 0;
}

ControllerConfiguration SimulatedMotionLibrary::MCGetConfiguration(BoardHandle handle) {
  advance();
  record(QStringLiteral("MCGetConfiguration"), {arg(handle)});
  const Board* b = boardOf(handle);
  // A closed board reports no axes and model None.
  return b ? b->config : ControllerConfiguration{};
}

int SimulatedMotionLibrary::MCGetConfiguration(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetConfiguration"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  return a ? a->moduleType : 0;
}

int SimulatedMotionLibrary::MCGetError(BoardHandle handle) {
  advance();
  record(QStringLiteral("MCGetError"), {arg(handle)});
  Board* b = nullptr;
  // Unlike boardOf, this queues nothing for an unknown handle. It falls back to board 0's queue,
  // which is where boardOf puts invalid-handle errors.
  for (Board& x : m_boards)
    if (x.open && x.handle == handle) b = &x;
  if (!b) b = &m_boards[0];
  if (b->errors.empty()) return 0;
  const int e = b->errors.front();
  b->errors.pop_front();
  return e;
}

int SimulatedMotionLibrary::MCGetFilterConfig(BoardHandle handle, int axis, QByteArray& record) {
  advance();
  this->record(QStringLiteral("MCGetFilterConfig"), {arg(handle), arg(axis)});
  double q = 0.0;
  // A queued result is returned without filling record, so the caller's bytes stay unchanged.
  if (queued(QStringLiteral("MCGetFilterConfig"), q)) return int(q);
  const Axis* a = axisOf(handle, axis);
  if (!a) return 0;
  record = a->filter;
  return 1;
}

int SimulatedMotionLibrary::MCSetFilterConfig(BoardHandle handle, int axis,
                                              const QByteArray& record) {
  advance();
  this->record(QStringLiteral("MCSetFilterConfig"), {arg(handle), arg(axis)});
  double q = 0.0;
  if (queued(QStringLiteral("MCSetFilterConfig"), q)) return int(q);
  Axis* a = axisOf(handle, axis);
  // The record must be exactly RecordSize bytes. A size mismatch returns 0 without queueing an
  // error.
  if (!a || record.size() != RecordSize) return 0;
  a->filter = record;
  return 1;
}

int SimulatedMotionLibrary::MCGetMotionConfig(BoardHandle handle, int axis, QByteArray& record) {
  advance();
  this->record(QStringLiteral("MCGetMotionConfig"), {arg(handle), arg(axis)});
  double q = 0.0;
  if (queued(QStringLiteral("MCGetMotionConfig"), q)) return int(q);
  const Axis* a = axisOf(handle, axis);
  if (!a) return 0;
  record = a->motion;
  return 1;
}

int SimulatedMotionLibrary::MCSetMotionConfig(BoardHandle handle, int axis,
                                              const QByteArray& record) {
  advance();
  this->record(QStringLiteral("MCSetMotionConfig"), {arg(handle), arg(axis)});
  double q = 0.0;
  if (queued(QStringLiteral("MCSetMotionConfig"), q)) return int(q);
  Axis* a = axisOf(handle, axis);
  if (!a || record.size() != RecordSize) return 0;
  a->motion = record;
  // The record's velocity is the one the next move runs at.
  double v = 0.0;
  // memcpy reads the eight bytes without any alignment assumption. The sign is dropped because
  // direction never comes from this value.
  std::memcpy(&v, record.constData() + kVelocityOffset, sizeof v);
  a->velocity = std::fabs(v);
  return 1;
}

void SimulatedMotionLibrary::MCEnableAxis(BoardHandle handle, int axis, bool on) {
  advance();
  record(QStringLiteral("MCEnableAxis"), {arg(handle), arg(axis), onOff(on)});
  Axis* a = axisOf(handle, axis);
  if (!a) return;
  // Switching the servo on or off ends what the trajectory was doing.
  a->target = a->optimal;
  a->going = false;
  a->on = on;
  // Only ErrorBit clears when the axis is switched on; ErrorBitStays keeps reporting the error
  // bit.
  if (on && a->fault == AxisFault::ErrorBit) a->fault = AxisFault::None;
}

uint32_t SimulatedMotionLibrary::MCGetStatus(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetStatus"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  if (!a) return 0;
  uint32_t s = 0;
  if (a->on) s |= StatusMotorOn;
  const double shortBy = a->fault == AxisFault::Stall ? std::fabs(a->faultAmount) : 0.0;
  // A stalled axis counts as complete once it is within the stall amount of its target. With stall
  // 50, target 1000 and optimal 950, the bit is set.
  const bool ended = a->mode == AxisMode::Velocity
                         ? !a->going
                         : std::fabs(a->target - a->optimal) <= shortBy ||
                               a->fault == AxisFault::LimitTripped || !a->on;
  if (ended) s |= StatusTrajectoryComplete;
  if (a->fault == AxisFault::ErrorBit || a->fault == AxisFault::ErrorBitStays)
    s |= StatusMotorError;
  // A tripped limit always reports the forward switch, never the reverse one.
  if (a->fault == AxisFault::LimitTripped) s |= StatusForwardLimit;
  return s;
}

double SimulatedMotionLibrary::MCGetPositionEx(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetPositionEx"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  // The actual count, which trails optimal under a following-error fault.
  return a ? a->position : 0.0;
}

double SimulatedMotionLibrary::MCGetTargetEx(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetTargetEx"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  return a ? a->target : 0.0;
}

double SimulatedMotionLibrary::MCGetOptimalEx(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetOptimalEx"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  return a ? a->optimal : 0.0;
}

void SimulatedMotionLibrary::MCSetPosition(BoardHandle handle, int axis, double steps) {
  advance();
  record(QStringLiteral("MCSetPosition"), {arg(handle), arg(axis), arg(steps)});
  Axis* a = axisOf(handle, axis);
  if (!a) return;
  // The lag of a following error stays: only the count is redefined.
  const double shift = steps - a->position;
  a->position += shift;
  a->optimal += shift;
  a->target += shift;
}

void SimulatedMotionLibrary::MCMoveRelative(BoardHandle handle, int axis, int32_t steps) {
  advance();
  record(QStringLiteral("MCMoveRelative"), {arg(handle), arg(axis), arg(int(steps))});
  Axis* a = axisOf(handle, axis);
  // Ignored without an error when the axis is off or in velocity mode.
  if (!a || !a->on || a->mode != AxisMode::Position) return;
  // The move counts from the commanded position, not from the old target. With optimal 300 and
  // target 1000, a move of +100 gives target 400.
  a->target = a->optimal + double(steps);
}

void SimulatedMotionLibrary::MCStop(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCStop"), {arg(handle), arg(axis)});
  Axis* a = axisOf(handle, axis);
  if (!a) return;
  // The stop is immediate, with no deceleration.
  a->target = a->optimal;
  a->going = false;
}

void SimulatedMotionLibrary::MCSetOperatingMode(BoardHandle handle, int axis, int slave,
                                                AxisMode mode) {
  advance();
  record(QStringLiteral("MCSetOperatingMode"),
         {arg(handle), arg(axis), arg(slave), arg(int(mode))});
  Axis* a = axisOf(handle, axis);
  if (!a) return;
  // Changing the mode ends any motion; the slave value is only journalled.
  a->mode = mode;
  a->going = false;
  a->target = a->optimal;
}

int SimulatedMotionLibrary::MCGetOperatingMode(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetOperatingMode"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  return a ? int(a->mode) : 0;
}

void SimulatedMotionLibrary::MCSetVelocity(BoardHandle handle, int axis, double velocity) {
  advance();
  record(QStringLiteral("MCSetVelocity"), {arg(handle), arg(axis), arg(velocity)});
  // The sign is dropped; MCDirection alone decides the direction of velocity motion.
  if (Axis* a = axisOf(handle, axis)) a->velocity = std::fabs(velocity);
}

double SimulatedMotionLibrary::MCGetVelocityEx(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGetVelocityEx"), {arg(handle), arg(axis)});
  const Axis* a = axisOf(handle, axis);
  if (!a || !a->on) return 0.0;
  if (a->mode == AxisMode::Velocity)
    return a->going ? (a->direction == Direction::Backward ? -a->velocity : a->velocity) : 0.0;
  // In position mode the set speed is reported while the target is unreached, even for an axis
  // stalled short of its target.
  return a->target != a->optimal ? a->velocity : 0.0;
}

void SimulatedMotionLibrary::MCDirection(BoardHandle handle, int axis, Direction direction) {
  advance();
  record(QStringLiteral("MCDirection"), {arg(handle), arg(axis), arg(int(direction))});
  if (Axis* a = axisOf(handle, axis)) a->direction = direction;
}

void SimulatedMotionLibrary::MCGo(BoardHandle handle, int axis) {
  advance();
  record(QStringLiteral("MCGo"), {arg(handle), arg(axis)});
  Axis* a = axisOf(handle, axis);
  // Ignored unless the axis is on and in velocity mode.
  if (a && a->on && a->mode == AxisMode::Velocity) a->going = true;
}

int SimulatedMotionLibrary::MCConfigureDigitalIO(BoardHandle handle, int channel, int mode) {
  advance();
  record(QStringLiteral("MCConfigureDigitalIO"), {arg(handle), arg(channel), arg(mode)});
  double q = 0.0;
  if (queued(QStringLiteral("MCConfigureDigitalIO"), q)) return int(q);
  Board* b = boardOf(handle);
  if (!b || channel < 1 || channel > ChannelCount) return 0;
  // Modes are stored but never interpreted by the simulation.
  b->channels[size_t(channel)].mode = mode;
  return 1;
}

void SimulatedMotionLibrary::MCEnableDigitalIO(BoardHandle handle, int channel, bool on) {
  advance();
  record(QStringLiteral("MCEnableDigitalIO"), {arg(handle), arg(channel), onOff(on)});
  Board* b = boardOf(handle);
  if (!b || channel < 1 || channel > ChannelCount) return;
  Channel& c = b->channels[size_t(channel)];
  const DigitalChannels wiring = digitalChannels(b->config.model, false);
  // The strobe's rising edge starts the flip the code outputs select: code
  // 4n + i - 5 is crystal i of spectrometer n.
  if (channel == wiring.strobe && on && !c.on) {
    int code = 0;
    for (int bit = 0; bit < 5; ++bit)
      if (b->channels[size_t(wiring.codeBits[bit])].on) code |= 1 << bit;
    const int spectrometer = code / 4 + 1;
    // A code that selects a spectrometer beyond the tracked range starts no flip.
    if (spectrometer >= 1 && spectrometer < int(b->flipBusyUntil.size()))
      b->flipBusyUntil[size_t(spectrometer)] = m_last + secondsToDuration(flipSeconds);
  }
  c.on = on;
}

int SimulatedMotionLibrary::MCGetDigitalIO(BoardHandle handle, int channel) {
  advance();
  record(QStringLiteral("MCGetDigitalIO"), {arg(handle), arg(channel)});
  double q = 0.0;
  if (queued(QStringLiteral("MCGetDigitalIO"), q)) return int(q);
  const Board* b = boardOf(handle);
  if (!b || channel < 1 || channel > ChannelCount) return 0;
  // A forced input wins over simulated state: positive reads 1, negative reads 0, and 0 means not
  // forced.
  if (b->forcedInput[size_t(channel)] != 0) return b->forcedInput[size_t(channel)] > 0 ? 1 : 0;
  const DigitalChannels wiring = digitalChannels(b->config.model, false);
  for (int n = 1; n < int(b->flipBusyUntil.size()); ++n)
    if (wiring.flipBusy(n) == channel) return m_last < b->flipBusyUntil[size_t(n)] ? 1 : 0;
  // Any other channel reads back its own output state.
  return b->channels[size_t(channel)].on ? 1 : 0;
}

void SimulatedMotionLibrary::MCWait(BoardHandle handle, double seconds) {
  // The simulated boards need no settling: the pause is recorded only.
  advance();
  record(QStringLiteral("MCWait"), {arg(handle), arg(seconds)});
}

}  // namespace zalto::dcx
