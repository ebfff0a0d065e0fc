// Motor motion: moves with their limit, velocity-mode and rotation rules,
// backlash bookkeeping and backlash moves, position and status reads with the
// rotation wrap and the out-of-limits re-read, redefining a position, stop,
// free, speed and mode, and crystal changes.

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "base/log.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/lookups.h"
#include "instrument/realtime.h"

namespace zalto {

using layer::Op;

namespace {

// Both overloads forward to signBlank, which keeps the message-building lines short.
QString sb(float value) { return signBlank(value); }
QString sb(int value) { return signBlank(value); }

// Each call reads the current motor layout again rather than caching it.
int tunableCount() { return MotorLayout::current().Tunable; }
int stageCount() { return MotorLayout::current().Stage; }

// The rotation axis exists only on a four-axis stage; 0 otherwise.
int rotationMotor() { return MotorLayout::current().rotationMotor(); }
// The stage and spectrometer checks below use this to choose between the stage and the
// spectrometer backlash and read-only settings.
bool isStageMotor(int motor) { return MotorLayout::current().isStageMotor(motor); }

// The limit tables are indexed directly by motor number.
float lowLimit(int motor) { return tables().MotLoLimits[motor]; }
float highLimit(int motor) { return tables().MotHiLimits[motor]; }

QString limitsText(int motor) {
  return QStringLiteral(" (must be between ") + sb(lowLimit(motor)) + QStringLiteral(" and ") +
         sb(highLimit(motor)) + QStringLiteral(")");
}

// Signed: the side of the final approach. A motor without a factor (the
// rotation axis may have none) has no backlash.
float backlashDistance(int motor) {
  // The distance is the span of the limits divided by the factor. Example: limits 0 to 100000 with
  // factor 50 give 2000; with factor -50 they give -2000. Backlash moves overshoot by this signed
  // amount and then come back.
  const float factor = tables().MotBacklashFactors[motor];
  if (factor == 0.0f) return 0.0f;
  return (highLimit(motor) - lowLimit(motor)) / factor;
}

// Overshoot targets pass through this, so an overshoot never leaves the motor's limits.
float clampToLimits(int motor, float position) {
  return std::clamp(position, lowLimit(motor), highLimit(motor));
}

// Index positions only: the nearest whole index, a half going to the even
// neighbour (2.5 is index 2, 3.5 index 4), kept on the dial.
float roundToIndex(float target) {
  // The clamp keeps the result between 1 and the index count, with the count at least 1. With 12
  // indexes, 12.6 rounds to 13 and is kept at 12, and 0.3 rounds to 0 and is raised to 1.
  float rounded = std::floor(target);
  const float fraction = target - rounded;
  if (fraction > 0.5f || (fraction == 0.5f && std::fmod(rounded, 2.0f) != 0.0f)) rounded += 1.0f;
  const float count = std::max<float>(1.0f, settings().RotationMotorIndexNumber);
  return std::clamp(rounded, 1.0f, count);
}

void beep() { theOperator().beep(); }

[[nodiscard]] bool waitOneInterval() {
  return MiscDelay(settings().RealTimeInterval, thePump().now());
}

// Polls until the motor reports stopped, one interval between polls. An
// interface without a status routine leaves the answer as passed: start
// from "stopped" so such a motor cannot hold the wait for ever.
[[nodiscard]] bool waitUntilStopped(int motor) {
  for (;;) {
    bool stopped = true;
    if (!RealTimeGetMotorStatus(motor, stopped)) return false;
    if (stopped) return true;
    if (!waitOneInterval()) return false;
  }
}

// Repeated passes over the group until one whole pass finds every motor
// stopped; each motor still moving costs one interval.
[[nodiscard]] bool waitUntilGroupStopped(const std::vector<int>& group) {
  // Example: three motors all still moving cost three intervals in the first pass. Passes repeat
  // until a pass finds none moving.
  for (;;) {
    bool allStopped = true;
    for (const int motor : group) {
      bool stopped = true;
      if (!RealTimeGetMotorStatus(motor, stopped)) return false;
      if (!stopped) {
        allStopped = false;
        if (!waitOneInterval()) return false;
      }
    }
    if (allStopped) return true;
  }
}

// The wrap of the rotation axis: a reading beyond the limit on the side the
// axis turns towards is one full turn on, and the driver's origin follows.
[[nodiscard]] bool wrapRotation(float& reading) {
  const int w = rotationMotor();
  // With no rotation axis, the reading is returned unchanged.
  if (w == 0) return true;
  // Example with 12 indexes: direction type 0, high limit 12, reading 13 becomes 1. Direction type
  // 1, low limit 1, reading -1 becomes 11. Other direction types never wrap.
  const float turn = settings().RotationMotorIndexNumber;
  float delta = 0.0f;
  if (settings().RotationMotorDirectionType == 0 && reading > highLimit(w))
    delta = -turn;
  else if (settings().RotationMotorDirectionType == 1 && reading < lowLimit(w))
    delta = turn;
  if (delta == 0.0f) return true;
  reading += delta;
  // shiftOrigin moves the driver's origin by the same amount, so later raw reads agree with the
  // wrapped value. The lambda always reports Done, so only a Failed result from callDriver fails
  // this step.
  const DriverResult r = layer::callDriver(Op::GetMotorPosition, [w, delta](InstrumentDriver& d) {
    d.shiftOrigin(w, delta);
    return DriverResult::Done;
  });
  return r != DriverResult::Failed;
}

// Moves the group to the given positions: one combined stage move on X's
// turn when the hardware moves the stage at once, single moves otherwise.
[[nodiscard]] bool moveGroup(const std::vector<int>& group, std::vector<float> targets) {
  // With combined stage hardware, every stage motor except X is skipped. X's turn sends one move
  // taking the three motors after X as the other axes, with W left out by the WithoutW mode.
  const int x = MotorLayout::current().stageMotor(Axis::X);
  const bool combined = settings().MoveAllStageMotorsHardwarePresent;
  // A motor that is not in the group is sent its current stored position, so it stays where it is.
  // A motor number beyond MaxMotors is sent 0.
  auto targetOf = [&](int motor) {
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i] == motor) return targets[i];
    return motor <= MaxMotors ? instrumentState().MotorPosition[motor] : 0.0f;
  };
  for (size_t i = 0; i < group.size(); ++i) {
    const int motor = group[i];
    if (combined && isStageMotor(motor)) {
      if (motor != x) continue;
      if (!RealTimeMoveStageMotors(StageMoveMode::WithoutW, targetOf(x), targetOf(x + 1),
                                   targetOf(x + 2), targetOf(x + 3)))
        return false;
      continue;
    }
    // targets was taken by value, so any rounding RealTimeMoveMotor applies to targets[i] does not
    // reach the caller's vector.
    if (!RealTimeMoveMotor(motor, targets[i])) return false;
  }
  return true;
}

}  // namespace

// The target is both input and output: for the rotation motor it returns rounded to an index. The
// steps are: validate the motor, check the bounds, check the velocity mode, set position mode,
// round, do the backlash bookkeeping, then call the driver.
bool RealTimeMoveMotor(int motor, float& target) {
  return layer::framed(Op::MoveMotor, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::MoveMotor, QStringLiteral("Bad motor number"));
    if (!MiscMotorInBounds(motor, target))
      return layer::badArgument(Op::MoveMotor, QStringLiteral("Motor position ") + sb(target) +
                                                   QStringLiteral(" to move to is out of limits "
                                                                  "for motor ") +
                                                   tables().MotLabels[motor] + limitsText(motor));

    // A motor driven in velocity mode (a joystick at work) is left to it.
    OperatingMode mode = OperatingMode::Position;
    // RealTimeGetVelocity and RealTimeGetOperatingMode default to 0 and position mode. An
    // interface lacking those routines therefore never hits the skip below.
    float velocity = 0.0f;
    if (!RealTimeGetOperatingMode(motor, mode)) return false;
    if (!RealTimeGetVelocity(motor, velocity)) return false;
    // A skip needs both a non-position mode and a speed above 1000. Example: velocity 1500 in
    // velocity mode is skipped; 800 is switched to position mode and moved.
    if (mode != OperatingMode::Position && std::fabs(velocity) > 1000.0f) {
      IOWriteLog(QStringLiteral("Warning in RealTimeMoveMotor: cannot move motor ") + sb(motor) +
                 QStringLiteral(" to a new position because it is still moving in velocity mode "
                                "(Velocity=") +
                 sb(velocity) + QStringLiteral(")"));
      beep();
      beep();
      // The skip reports success, and MotorDone is not cleared, so callers carry on as if the move
      // had been made.
      return true;
    }
    if (!RealTimeSetOperatingMode(motor, OperatingMode::Position)) return false;

    // Rounding happens before the backlash check, so the bookkeeping sees the index actually sent.
    if (motor == rotationMotor()) target = roundToIndex(target);
    // RealTimeCheckBacklash changes the flag before it is known whether anything will be sent. The
    // saved value lets the NoRoutine branch undo that change.
    const bool skipBefore = instrumentState().BacklashSkip[motor];
    if (!RealTimeCheckBacklash(motor, target)) return false;

    const float to = target;
    const DriverResult r = layer::callDriver(
        Op::MoveMotor, [motor, to](InstrumentDriver& d) { return d.MoveMotor(motor, to); });
    if (r == DriverResult::Failed) return false;
    // Nothing was sent: the motor and its backlash state stay as they were.
    if (r == DriverResult::NoRoutine) {
      instrumentState().BacklashSkip[motor] = skipBefore;
      return true;
    }
    InstrumentState& s = instrumentState();
    layer::debug(QStringLiteral("Moving motor ") + sb(motor) + QStringLiteral(" from ") +
                 sb(s.MotorPosition[motor]) + QStringLiteral(" to ") + sb(target));
    // MotorDone stays false until a status read reports the motor stopped.
    s.MotorDone[motor] = false;
    return true;
  });
}

bool RealTimeMoveStageMotors(StageMoveMode mode, float x, float y, float z, float w) {
  return layer::framed(Op::MoveStageMotors, [&] {
    const MotorLayout layout = MotorLayout::current();
    // At least two stage axes are needed, because X and Y are always moved.
    if (layout.Stage < 2)
      return layer::badArgument(Op::MoveStageMotors, QStringLiteral("Bad motor number"));
    const bool withZ = layout.hasAxis(Axis::Z);
    // W moves only on a stage that has it and only when the mode does not exclude it. Z moves only
    // when the layout has it.
    const bool withW = layout.hasAxis(Axis::W) && mode != StageMoveMode::WithoutW;
    const int mx = layout.stageMotor(Axis::X);
    const int my = layout.stageMotor(Axis::Y);
    const int mz = layout.stageMotor(Axis::Z);
    const int mw = layout.stageMotor(Axis::W);

    // Each row points at its parameter, so the rounding of w below reaches the value sent to the
    // driver.
    struct StageTarget {
      const char* label;
      int motor;
      float* target;
      bool moved;
    };
    const StageTarget axes[] = {{"X motor position ", mx, &x, true},
                                {"Y motor position ", my, &y, true},
                                {"Z motor position ", mz, &z, withZ},
                                {"W motor position ", mw, &w, withW}};
    // Every moved axis is checked before any backlash state changes, so one axis out of limits
    // stops the whole move.
    for (const StageTarget& a : axes) {
      if (!a.moved) continue;
      if (!MiscMotorInBounds(a.motor, *a.target))
        return layer::badArgument(Op::MoveStageMotors,
                                  QString::fromLatin1(a.label) + sb(*a.target) +
                                      QStringLiteral(" to move to is out of limits") +
                                      limitsText(a.motor));
    }
    // The bounds check used the unrounded value; the rounded index is then kept between 1 and the
    // index count.
    if (withW) w = roundToIndex(w);
    // The whole skip-flag array is copied, so NoRoutine can restore every axis at once.
    const auto skipBefore = instrumentState().BacklashSkip;
    for (const StageTarget& a : axes) {
      if (a.moved && !RealTimeCheckBacklash(a.motor, *a.target)) return false;
    }

    // The capture by copy happens after the rounding, so the rounded w is what the driver
    // receives.
    const DriverResult r = layer::callDriver(Op::MoveStageMotors, [=](InstrumentDriver& d) {
      return d.MoveStageMotors(mode, x, y, z, w);
    });
    if (r == DriverResult::Failed) return false;
    // Nothing was sent: the stage and its backlash state stay as they were.
    if (r == DriverResult::NoRoutine) {
      instrumentState().BacklashSkip = skipBefore;
      return true;
    }

    InstrumentState& st = instrumentState();
    QString text = QStringLiteral("Moving stage motors from ") + sb(st.MotorPosition[mx]) +
                   QStringLiteral(" to ") + sb(x) + QStringLiteral(", ") +
                   sb(st.MotorPosition[my]) + QStringLiteral(" to ") + sb(y);
    if (withZ)
      text += QStringLiteral(", ") + sb(st.MotorPosition[mz]) + QStringLiteral(" to ") + sb(z);
    if (withW)
      text += QStringLiteral(", ") + sb(st.MotorPosition[mw]) + QStringLiteral(" to ") + sb(w);
    layer::debug(text);
    // MotorDone is cleared only for the axes that were actually sent.
    for (const StageTarget& a : axes) {
      if (a.moved) st.MotorDone[a.motor] = false;
    }
    return true;
  });
}

// This decides whether a later RealTimeBacklash may be skipped. A positive factor overshoots
// upward and approaches downward, so a long enough downward move has already taken the play out.
bool RealTimeCheckBacklash(int motor, float target) {
  return layer::framed(Op::CheckBacklash, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::CheckBacklash, QStringLiteral("Bad motor number"));
    InstrumentState& s = instrumentState();
    const float from = s.MotorPosition[motor];
    const float factor = tables().MotBacklashFactors[motor];
    const float tolerance = tables().MotTolerances[motor];
    const float travel = std::fabs(target - from);
    const float distance = std::fabs(backlashDistance(motor));
    // Far enough towards the approach side: the move itself took the play out.
    const bool farEnough = travel > distance || MiscDifferenceIsSmall(travel, distance, tolerance);
    // Example: limits 0 to 100000, factor 50, distance 2000. A move from 10000 to 7000 (travel
    // 3000) sets the skip flag. A move from 10000 to 12000 clears it. A move MiscDifferenceIsSmall
    // judges small against a tenth of the tolerance leaves the flag as it was. With factor 0 only
    // the clearing branch can apply.
    if (factor > 0.0f && target < from && farEnough)
      s.BacklashSkip[motor] = true;
    else if (factor < 0.0f && target > from && farEnough)
      s.BacklashSkip[motor] = true;
    else if (!MiscDifferenceIsSmall(target, from, tolerance / 10.0f))
      s.BacklashSkip[motor] = false;
    return true;
  });
}

bool RealTimeBacklash(int motor, float target) {
  return layer::framed(Op::Backlash, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::Backlash, QStringLiteral("Invalid motor number"));
    // The rotation motor never jogs, nor does any motor whose backlash type (spectrometer or
    // stage) is 2.
    if (motor == rotationMotor()) return true;
    if (!isStageMotor(motor) && settings().SpecBacklashType == 2) return true;
    if (isStageMotor(motor) && settings().StageBacklashType == 2) return true;
    if (instrumentState().BacklashSkip[motor]) return true;

    layer::debug(QStringLiteral("Performing backlash on motor ") + sb(motor) +
                 QStringLiteral(" at ") + sb(target));
    // The return leg goes through RealTimeMoveMotor, so it usually sets the skip flag, and a
    // repeat call at the same target does nothing. Example: target 99000, limit 100000, distance
    // 2000. The overshoot is clamped to 100000, the return travel is only 1000, and the flag is
    // cleared instead.
    float overshoot = clampToLimits(motor, target + backlashDistance(motor));
    // RealTimeMoveMotor takes a reference, so the overshoot and return positions are held in
    // variables.
    if (!RealTimeMoveMotor(motor, overshoot)) return false;
    if (!waitUntilStopped(motor)) return false;
    float back = target;
    if (!RealTimeMoveMotor(motor, back)) return false;
    return waitUntilStopped(motor);
  });
}

// Mode 1 jogs the tunable spectrometer motors 1 to Tunable, mode 2 jogs the stage from its present
// positions, and mode 3 jogs the stage around the x, y, z given. The BacklashSkip flags are not
// consulted here, and only modes 1 and 2 are gated by a backlash type.
bool RealTimeBacklashSpecStage(int mode, float x, float y, float z, float w) {
  return layer::framed(Op::BacklashSpecStage, [&] {
    (void)w;  // the rotation axis takes no backlash
    if (mode < 1 || mode > 3)
      return layer::badArgument(Op::BacklashSpecStage, QStringLiteral("Bad mode parameter"));
    if (mode == 1 && settings().SpecBacklashType == 2) return true;
    if (mode == 2 && settings().StageBacklashType == 2) return true;
    layer::debug(mode == 1 ? QStringLiteral("Performing spectrometer jog...")
                           : QStringLiteral("Performing stage jog..."));

    const MotorLayout layout = MotorLayout::current();
    std::vector<int> group;
    if (mode == 1) {
      for (int m = 1; m <= layout.Tunable; ++m) group.push_back(m);
    } else {
      // The rotation takes no backlash jog.
      const int last = std::min(layout.Stage, 3);
      for (int i = 0; i < last; ++i) group.push_back(layout.stageMotorAt(i));
    }
    const float given[] = {x, y, z};

    std::vector<float> bases;
    std::vector<float> overshoots;
    for (size_t i = 0; i < group.size(); ++i) {
      const int motor = group[i];
      // Each position is refreshed before its base is worked out. In mode 3 the given values
      // replace the read positions.
      if (!RealTimeGetMotorPosition(motor)) return false;
      const float base = mode == 3 ? given[i] : instrumentState().MotorPosition[motor];
      bases.push_back(base);
      overshoots.push_back(clampToLimits(motor, base + backlashDistance(motor)));
    }

    // The whole group overshoots, every motor is waited for, and then the whole group returns.
    // With combined stage hardware the stage moves as one.
    if (!moveGroup(group, overshoots)) return false;
    if (!waitUntilGroupStopped(group)) return false;
    if (!moveGroup(group, bases)) return false;
    return waitUntilGroupStopped(group);
  });
}

// This is a plain driver read: no bounds check and no state update. Without the routine, position
// keeps whatever the caller passed in.
bool RealTimeGetMotorPosition2(int motor, float& position) {
  return layer::framed(Op::GetMotorPosition2, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::GetMotorPosition2, QStringLiteral("Bad motor number"));
    const DriverResult r = layer::callDriver(
        Op::GetMotorPosition2,
        [motor, &position](InstrumentDriver& d) { return d.GetMotorPosition(motor, position); });
    return r != DriverResult::Failed;
  });
}

bool RealTimeGetMotorPosition(int motor) {
  return layer::framed(Op::GetMotorPosition, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::GetMotorPosition, QStringLiteral("Bad motor number"));
    InstrumentState& s = instrumentState();
    // The read is seeded with the stored position, so an interface without a position routine
    // keeps it unchanged.
    float reading = s.MotorPosition[motor];
    if (!RealTimeGetMotorPosition2(motor, reading)) return false;

    const InterfaceDescription described = layer::description();
    const float raw = reading;  // the rotation motor's reading before the wrap
    if (motor == rotationMotor()) {
      if (!wrapRotation(reading)) return false;
    } else if (described.rereadsOutOfLimits) {
      // A reading out of limits is taken for a garbled answer and read again;
      // the other interfaces report what the motor really did.
      for (int attempt = 1; !MiscMotorInBounds(motor, reading); ++attempt) {
        layer::debug(QStringLiteral("WARNING in RealTimeGetPosition- position ") + sb(reading) +
                     QStringLiteral(", is out of bounds for motor ") + sb(motor) +
                     QStringLiteral(" in RealTimeGetMotorPosition (attempt ") + sb(attempt) +
                     QStringLiteral(")"));
        if (described.has(Routine::RecoverPositionRead) && (attempt == 2 || attempt == 3)) {
          const DriverResult r = layer::callDriver(Op::GetMotorPosition, [=](InstrumentDriver& d) {
            return d.recoverPositionRead(motor, attempt);
          });
          if (r == DriverResult::Failed) return false;
          if (!MiscDelay(5.0, thePump().now())) return false;
        }
        if (attempt > 3)
          return layer::badArgument(Op::GetMotorPosition,
                                    QStringLiteral("Motor position ") + sb(reading) +
                                        QStringLiteral(" is out of limits for motor ") +
                                        tables().MotLabels[motor] + limitsText(motor));
        if (!MiscDelay(attempt / 5.0, thePump().now())) return false;
        if (!RealTimeGetMotorPosition2(motor, reading)) return false;
      }
    }
    s.MotorPosition[motor] = reading;
    // RawPosition keeps the rotation axis's reading from before the wrap; for every other motor it
    // equals the stored position.
    s.RawPosition[motor] = motor == rotationMotor() ? raw : reading;
    return true;
  });
}

bool RealTimeGetStageMotorPositions2(float& x, float& y, float& z, float& w) {
  return layer::framed(Op::GetStageMotorPositions2, [&] {
    const DriverResult r = layer::callDriver(Op::GetStageMotorPositions2, [&](InstrumentDriver& d) {
      return d.GetStageMotorPositions(x, y, z, w);
    });
    return r != DriverResult::Failed;
  });
}

bool RealTimeGetStageMotorPositions() {
  return layer::framed(Op::GetStageMotorPositions, [&] {
    // The values start at zero, so entries the driver does not fill are defined.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!RealTimeGetStageMotorPositions2(values[0], values[1], values[2], values[3])) return false;
    const float rawW = values[3];  // before the wrap
    // Only a four-axis stage has a rotation axis, and its reading is the fourth value.
    if (stageCount() == 4 && !wrapRotation(values[3])) return false;
    const MotorLayout layout = MotorLayout::current();
    // The loop stops at the stage count or at the first motor beyond MaxMotors. Index 3 takes the
    // unwrapped W reading as its raw position.
    for (int i = 0; i < layout.Stage && layout.stageMotorAt(i) <= MaxMotors; ++i) {
      instrumentState().MotorPosition[layout.stageMotorAt(i)] = values[i];
      instrumentState().RawPosition[layout.stageMotorAt(i)] = i == 3 ? rawW : values[i];
    }
    return true;
  });
}

bool RealTimeGetAllPositions() {
  return layer::framed(Op::GetAllPositions, [&] {
    const MotorLayout layout = MotorLayout::current();
    const bool combined = settings().MoveAllStageMotorsHardwarePresent;
    // With combined stage hardware, all stage motors are read once on X's turn.
    for (int motor = 1; motor <= layout.motorCount(); ++motor) {
      std::optional<BusyPointer> hourglass;
      // The busy pointer lives for one iteration and is released as the optional goes out of
      // scope.
      if (layer::description().slowPositionReads) hourglass.emplace(theOperator());
      if (combined && isStageMotor(motor)) {
        if (motor == layout.stageMotor(Axis::X) && !RealTimeGetStageMotorPositions()) return false;
        continue;
      }
      if (!RealTimeGetMotorPosition(motor)) return false;
    }

    InstrumentState& s = instrumentState();
    bool sound = false;
    for (int motor = 1; motor <= layout.motorCount(); ++motor) {
      const float now = s.MotorPosition[motor];
      // A beep sounds only when an out-of-bounds position differs from the last refresh. A motor
      // sitting at the same out-of-bounds value beeps on the first refresh only.
      if (!MiscMotorInBounds(motor, now) && now != s.RefreshedPosition[motor]) sound = true;
      s.RefreshedPosition[motor] = now;
    }
    if (sound) beep();

    // The crystals of the tunable spectrometers are read last, straight into CurrentCrystal.
    for (int spectrometer = 1; spectrometer <= layout.Tunable; ++spectrometer) {
      if (!RealtimeGetCrystalPosition(spectrometer, s.CurrentCrystal[spectrometer])) return false;
    }
    return true;
  });
}

bool RealTimeJoystick(int motor, float delta) {
  return layer::framed(Op::Joystick, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::Joystick, QStringLiteral("Bad motor number"));
    // Only Done counts as success here. An interface without a joystick routine therefore fails
    // this call, unlike the others in this file.
    return layer::callDriver(Op::Joystick, [=](InstrumentDriver& d) {
             return d.Joystick(motor, delta);
           }) == DriverResult::Done;
  });
}

// stopped is both input and output: without a status routine it keeps the value passed in. The
// position is refreshed once the motor stops, or on every poll for interfaces that read while
// polling, and a failed refresh fails the status read.
bool RealTimeGetMotorStatus(int motor, bool& stopped) {
  return layer::framed(Op::GetMotorStatus, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::GetMotorStatus, QStringLiteral("Bad motor number"));
    const DriverResult r = layer::callDriver(
        Op::GetMotorStatus,
        [motor, &stopped](InstrumentDriver& d) { return d.GetMotorStatus(motor, stopped); });
    if (r == DriverResult::Failed) return false;
    if (stopped || layer::description().readsPositionWhilePolling) {
      if (!RealTimeGetMotorPosition(motor)) return false;
    }
    instrumentState().MotorDone[motor] = stopped;
    return true;
  });
}

// This redefines the motor's position without moving it.
bool RealTimeSetMotor(int motor, float position) {
  return layer::framed(Op::SetMotor, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::SetMotor, QStringLiteral("Bad motor number"));
    if (!MiscMotorInBounds(motor, position))
      return layer::badArgument(Op::SetMotor, QStringLiteral("Motor position ") + sb(position) +
                                                  QStringLiteral(" to set is out of limits for "
                                                                 "motor ") +
                                                  tables().MotLabels[motor] + limitsText(motor));
    // The stored and raw positions change before the read-only check, so they change even when
    // nothing is sent.
    instrumentState().MotorPosition[motor] = position;
    instrumentState().RawPosition[motor] = position;
    // Read-only positions: the program's idea changes, the instrument's does not.
    if (!isStageMotor(motor) && settings().ReadOnlySpecPositions) return true;
    if (isStageMotor(motor) && settings().ReadOnlyStagePositions) return true;
    const DriverResult r = layer::callDriver(Op::SetMotor, [motor, position](InstrumentDriver& d) {
      return d.SetMotor(motor, position);
    });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Motor ") + sb(motor) + QStringLiteral(" position set to ") +
                 sb(position));
    return true;
  });
}

bool RealTimeStopAllMotors() {
  return layer::framed(Op::StopAllMotors, [&] {
    InstrumentState& s = instrumentState();
    // The bypass flags are cleared before the stop is sent, so they are cleared even if the stop
    // fails.
    for (int motor = 1; motor <= MaxMotors; ++motor) {
      s.SoftwareLimitBypass[motor] = false;
      s.HardwareLimitBypass[motor] = false;
    }
    const DriverResult r =
        layer::callDriver(Op::StopAllMotors, [](InstrumentDriver& d) { return d.StopAllMotors(); });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("All motors stopped"));
    return true;
  });
}

bool RealTimeFreeAllMotors() {
  return layer::framed(Op::FreeAllMotors, [&] {
    const DriverResult r =
        layer::callDriver(Op::FreeAllMotors, [](InstrumentDriver& d) { return d.FreeAllMotors(); });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("All motors free"));
    return true;
  });
}

// Neither the motor number nor the arguments are checked before the driver receives them.
bool RealTimePauseMotor(int motor, bool pause, float speedPercent) {
  return layer::framed(Op::PauseMotor, [&] {
    const DriverResult r = layer::callDriver(Op::PauseMotor, [=](InstrumentDriver& d) {
      return d.PauseMotor(motor, pause, speedPercent);
    });
    return r != DriverResult::Failed;
  });
}

bool RealTimeChangeSpeed(int motor, float speedPercent) {
  return layer::framed(Op::ChangeSpeed, [&] {
    if (!layer::validMotor(motor))
      return layer::badArgument(Op::ChangeSpeed, QStringLiteral("Invalid motor number"));
    const DriverResult r = layer::callDriver(
        Op::ChangeSpeed, [=](InstrumentDriver& d) { return d.ChangeSpeed(motor, speedPercent); });
    return r != DriverResult::Failed;
  });
}

bool RealTimeGetVelocity(int motor, float& velocity) {
  return layer::framed(Op::GetVelocity, [&] {
    // Without the routine the velocity reports 0, which never triggers the velocity-mode skip in
    // RealTimeMoveMotor.
    velocity = 0.0f;
    const DriverResult r = layer::callDriver(
        Op::GetVelocity, [&](InstrumentDriver& d) { return d.GetVelocity(motor, velocity); });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Getting motor ") + sb(motor) + QStringLiteral(", velocity: ") +
                 sb(velocity));
    return true;
  });
}

bool RealTimeGetOperatingMode(int motor, OperatingMode& mode) {
  return layer::framed(Op::GetOperatingMode, [&] {
    // Without the routine the mode reports position mode.
    mode = OperatingMode::Position;
    const DriverResult r = layer::callDriver(
        Op::GetOperatingMode, [&](InstrumentDriver& d) { return d.GetOperatingMode(motor, mode); });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Getting motor ") + sb(motor) +
                 QStringLiteral(", operating mode: ") + sb(static_cast<int>(mode)) +
                 QStringLiteral(" (position=0, velocity=1)"));
    return true;
  });
}

bool RealTimeSetOperatingMode(int motor, OperatingMode mode) {
  return layer::framed(Op::SetOperatingMode, [&] {
    const DriverResult r = layer::callDriver(
        Op::SetOperatingMode, [=](InstrumentDriver& d) { return d.SetOperatingMode(motor, mode); });
    if (r == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Setting motor ") + sb(motor) +
                 QStringLiteral(", operating mode: ") + sb(static_cast<int>(mode)) +
                 QStringLiteral(" (position=0, velocity=1)"));
    return true;
  });
}

bool RealTimeChangeCrystal(int spectrometer, const QString& crystal) {
  return layer::framed(Op::ChangeCrystal, [&] {
    if (!layer::validSpectrometer(spectrometer))
      return layer::badArgument(Op::ChangeCrystal, QStringLiteral("Invalid motor number"));
    if (crystal.trimmed().isEmpty())
      return layer::badArgument(Op::ChangeCrystal, QStringLiteral("Crystal name on spectrometer ") +
                                                       sb(spectrometer) +
                                                       QStringLiteral(" is blank"));
    const int scaler = settings().NumberOfFixedSpecs + spectrometer;
    const std::optional<int> index = MiscGetCrystalIndex(scaler, crystal);
    // A missing index result fails without a message of its own here. Index 0 means the crystal is
    // not among this scaler's crystals.
    if (!index) return false;
    if (*index == 0)
      return layer::badArgument(Op::ChangeCrystal, QStringLiteral("Crystal ") + crystal +
                                                       QStringLiteral(" is not a valid crystal for "
                                                                      "spectrometer ") +
                                                       sb(spectrometer));

    const int flipType = tables().ScalCrystalFlipFlags[scaler];
    const float flipAt = tables().ScalCrystalFlipPositions[scaler];
    // The spectrometer number is used directly as its motor number for the tolerance and the
    // position.
    const float tolerance = tables().MotTolerances[spectrometer];
    const float p = instrumentState().MotorPosition[spectrometer];
    bool inPlace = true;
    // Flip type 2 needs MiscDifferenceIsSmall to accept the position against the flip position.
    // Types 3 and 4 need the position at or beyond it, with the tolerance taken as a fraction of
    // the flip position. Example, type 3: flip position 40000 and tolerance 0.01 need a position
    // of at least 39600. Other types have no position check.
    if (flipType == 2) inPlace = MiscDifferenceIsSmall(p, flipAt, tolerance);
    if (flipType == 3) inPlace = p >= flipAt - tolerance * flipAt;
    if (flipType == 4) inPlace = p <= flipAt + tolerance * flipAt;
    if (!inPlace)
      return layer::badArgument(Op::ChangeCrystal, QStringLiteral("Spectrometer ") +
                                                       sb(spectrometer) +
                                                       QStringLiteral(" is not in a valid crystal "
                                                                      "flip position"));

    // A single-crystal spectrometer has nothing to flip.
    if (flipType > 0) {
      const DriverResult r = layer::callDriver(Op::ChangeCrystal, [&](InstrumentDriver& d) {
        return d.ChangeCrystal(spectrometer, crystal);
      });
      if (r == DriverResult::Failed) return false;
    }
    // Only the requested crystal is recorded here. CurrentCrystal changes when
    // RealTimeGetCrystalStatus reports done.
    instrumentState().RequestedCrystal[spectrometer] = crystal;
    layer::debug(QStringLiteral("Changing crystal on spectrometer ") + sb(spectrometer) +
                 QStringLiteral(" to ") + crystal);
    return true;
  });
}

bool RealTimeGetCrystalStatus(int spectrometer, bool& done) {
  return layer::framed(Op::GetCrystalStatus, [&] {
    if (!layer::validSpectrometer(spectrometer))
      return layer::badArgument(Op::GetCrystalStatus, QStringLiteral("Invalid motor number"));
    // Without a status routine, done keeps the value passed in.
    const DriverResult r = layer::callDriver(Op::GetCrystalStatus, [&](InstrumentDriver& d) {
      return d.GetCrystalStatus(spectrometer, done);
    });
    if (r == DriverResult::Failed) return false;
    InstrumentState& s = instrumentState();
    if (done) s.CurrentCrystal[spectrometer] = s.RequestedCrystal[spectrometer];
    return true;
  });
}

bool RealtimeGetCrystalPosition(int spectrometer, QString& crystal) {
  return layer::framed(Op::GetCrystalPosition, [&] {
    // The number is checked against the scaler range, so fixed-spectrometer numbers are accepted
    // and take the blank answer below.
    if (!layer::validScaler(spectrometer))
      return layer::badArgument(Op::GetCrystalPosition, QStringLiteral("Bad motor number"));
    // Numbers above T name no tunable spectrometer: they have no crystal to
    // report, and the drivers' tables stop at T.
    if (spectrometer > tunableCount()) {
      crystal.clear();
      return true;
    }
    const DriverResult r = layer::callDriver(Op::GetCrystalPosition, [&](InstrumentDriver& d) {
      return d.GetCrystalPosition(spectrometer, crystal);
    });
    return r != DriverResult::Failed;
  });
}

bool RealTimeUpdateConversion(int spectrometer, const QString& crystal) {
  return layer::framed(Op::UpdateConversion, [&] {
    // Both arguments go straight to the driver without validation.
    const DriverResult r = layer::callDriver(Op::UpdateConversion, [&](InstrumentDriver& d) {
      return d.UpdateConversion(spectrometer, crystal);
    });
    return r != DriverResult::Failed;
  });
}

}  // namespace zalto
