#include "drivers/demo/demodriver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "base/eventpump.h"
#include "base/failure.h"
#include "base/log.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/random.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"

namespace zalto {

namespace {

constexpr float kFullSpeedTime = 25.0f;  // seconds across the whole range
constexpr float kPausedTravelTime = 10000000.0f;
constexpr float kStoppedTolerance = 0.00001f;

int motorCount() { return MotorLayout::current().motorCount(); }

int stageMotor(Axis axis) { return MotorLayout::current().stageMotor(axis); }

// The W axis exists only on a four-motor stage.
bool isW(int motor) { return MotorLayout::current().isRotationMotor(motor); }

float roundHalfToEven(float value) {
  const float lower = std::floor(value);
  const float fraction = value - lower;
  if (fraction > 0.5f) return lower + 1.0f;
  if (fraction < 0.5f) return lower;
  return std::fmod(lower, 2.0f) == 0.0f ? lower : lower + 1.0f;
}

}  // namespace

InterfaceDescription DemoDriver::describe() {
  using layer::Op;
  using R = Routine;
  InterfaceDescription d;
  d.with({R::InitInterface,
          R::CloseInterface,
          R::Faraday,
          R::MoveMotor,
          R::MoveStageMotors,
          R::GetMotorPosition,
          R::GetStageMotorPositions,
          R::GetMotorStatus,
          R::SetMotor,
          R::StopAllMotors,
          R::PauseMotor,
          R::ChangeSpeed,
          R::GetVelocity,
          R::GetOperatingMode,
          R::SetOperatingMode,
          R::ChangeCrystal,
          R::GetCrystalStatus,
          R::GetCrystalPosition,
          R::UpdateConversion,
          R::Joystick,
          R::StopAllCounters,
          R::SetConditions,
          R::SetColumnCondition,
          R::SetDetector});
  // Its answers are immediate: only the calls that change its mode of
  // motion or its column hold the busy mark.
  d.busyOn({Op::GetVelocity, Op::GetOperatingMode, Op::SetOperatingMode, Op::SetConditions});
  d.refreshesOnPositionTick = true;
  d.drivesGridMinerals = true;
  // Waiting the real interval between its polls would only slow the
  // demonstration down.
  d.pollsBackToBack = true;
  return d;
}

DemoDriver::DemoDriver() {
  // Without the layer (a driver exercised on its own), a status read stores
  // the simulated reading as the layer would for a motor that needs no wrap.
  m_positionRead = [this](int motor) {
    float position = instrumentState().MotorPosition.at(motor);
    if (GetMotorPosition(motor, position) == DriverResult::Failed) return false;
    instrumentState().MotorPosition.at(motor) = position;
    return true;
  };
}

template <typename Body>
DriverResult DemoDriver::routine(const char* name, Body&& body, const char* notInitialized) {
  return DriverBase::routine(name, [&](const QString& title) {
    if (notInitialized && !m_initialized) {
      (void)failWarning(QString::fromLatin1(notInitialized), title);
      return DriverResult::Failed;
    }
    return std::forward<Body>(body)();
  });
}

DriverResult DemoDriver::InitInterface() {
  return routine(
      "DemoInitInterface",
      [&] {
        IOWriteLog(QStringLiteral("Initializing Demonstration Interface"));
        // The process-wide generator leaves its fixed start here: the move
        // jitter and the random cluster draws differ from run to run.
        theRandom().reseedFromClock();
        m_jitter = true;
        const InstrumentState& state = instrumentState();
        for (int motor = 1; motor <= motorCount() && motor <= MaxMotors; ++motor) {
          m_target[motor] = state.MotorPosition[motor];
          m_fullSpeedTime[motor] = kFullSpeedTime;
          m_travelTime[motor] = kFullSpeedTime;
        }
        // The forward-only W model snaps onto its target when it passes it
        // coming from below; starting from the real position (not 0) keeps
        // the first move to a lower index from jumping there at once.
        if (MotorLayout::current().hasAxis(Axis::W))
          m_lastW = state.MotorPosition.at(stageMotor(Axis::W));
        m_initialized = true;
        IOWriteLog(QStringLiteral("Demonstration Interface Initialized"));
        return DriverResult::Done;
      },
      nullptr);
}

DriverResult DemoDriver::CloseInterface() {
  return routine(
      "DemoCloseInterface",
      [&] {
        IOWriteLog(QStringLiteral("Demonstration Interface Closed"));
        m_initialized = false;
        return DriverResult::Done;
      },
      nullptr);
}

DriverResult DemoDriver::Faraday(FaradayMode mode) {
  (void)mode;
  return routine("DemoFaraday", [] { return DriverResult::Done; });
}

void DemoDriver::jitter(int motor) {
  if (!m_jitter || isW(motor)) return;
  const float r = static_cast<float>(theRandom().uniform());
  float& target = m_target.at(motor);
  target = target + (r - 0.5f) * target / 10000.0f;
}

DriverResult DemoDriver::MoveMotor(int motor, float target) {
  return routine("DemoMoveMotor", [&] {
    m_target.at(motor) = target;
    jitter(motor);
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::MoveStageMotors(StageMoveMode mode, float x, float y, float z, float w) {
  return routine("DemoMoveStageMotors", [&] {
    const MotorLayout layout = MotorLayout::current();
    m_target.at(layout.stageMotor(Axis::X)) = x;
    m_target.at(layout.stageMotor(Axis::Y)) = y;
    if (layout.hasAxis(Axis::Z)) m_target.at(layout.stageMotor(Axis::Z)) = z;
    if (layout.hasAxis(Axis::W) && mode != StageMoveMode::WithoutW)
      m_target.at(layout.stageMotor(Axis::W)) = w;
    jitter(layout.stageMotor(Axis::X));
    jitter(layout.stageMotor(Axis::Y));
    if (layout.hasAxis(Axis::Z)) jitter(layout.stageMotor(Axis::Z));
    return DriverResult::Done;
  });
}

float DemoDriver::nextPosition(int motor, float p, float step) {
  const float t = m_target.at(motor);
  if (!isW(motor)) {
    if (p < t) p = std::min(p + step, t);
    if (p > t) p = std::max(p - step, t);
    return p;
  }
  // W turns one way only; the layer wraps it by one turn past its limit, so
  // it reaches a target on the other side of where it stands by going round.
  if (settings().RotationMotorDirectionType == 1) {
    if (p != t) {
      p = p - step;
      if (m_lastW > t && p < t) p = t;
    }
  } else {
    if (p != t) {
      p = p + step;
      if (m_lastW < t && p > t) p = t;
    }
  }
  m_lastW = p;
  return p;
}

DriverResult DemoDriver::GetMotorPosition(int motor, float& position) {
  return routine("DemoGetMotorPosition", [&] {
    const float v = m_travelTime.at(motor);
    if (v == 0.0f) {
      position = 0.0f;
      (void)failWarning(QStringLiteral("Demo interface is not initialized yet"),
                        QStringLiteral("DemoGetMotorPosition1"));
      return DriverResult::Failed;
    }
    const float range = tables().MotHiLimits.at(motor) - tables().MotLoLimits.at(motor);
    const float step = range * settings().RealTimeInterval / v;
    position = nextPosition(motor, instrumentState().MotorPosition.at(motor), step);
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::GetStageMotorPositions(float& x, float& y, float& z, float& w) {
  return routine("DemoGetStageMotorPositions", [&] {
    const MotorLayout layout = MotorLayout::current();
    DriverResult result = GetMotorPosition(layout.stageMotor(Axis::X), x);
    if (result == DriverResult::Done) result = GetMotorPosition(layout.stageMotor(Axis::Y), y);
    if (result == DriverResult::Done && layout.hasAxis(Axis::Z))
      result = GetMotorPosition(layout.stageMotor(Axis::Z), z);
    if (result == DriverResult::Done && layout.hasAxis(Axis::W))
      result = GetMotorPosition(layout.stageMotor(Axis::W), w);
    return result;
  });
}

DriverResult DemoDriver::GetMotorStatus(int motor, bool& stopped) {
  return routine("DemoGetMotorStatus", [&] {
    // Decided before the read: the answer describes the motor as the caller
    // last saw it, and the read that follows moves it on.
    const bool atRest = MiscDifferenceIsSmall(instrumentState().MotorPosition.at(motor),
                                              m_target.at(motor), kStoppedTolerance);
    if (atRest && isW(motor)) m_target.at(motor) = roundHalfToEven(m_target.at(motor));
    if (!m_positionRead(motor)) return DriverResult::Failed;
    stopped = atRest;
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::SetMotor(int motor, float position) {
  return routine("DemoSetMotor", [&] {
    if (isW(motor)) {
      // The W index is defined once per run; later redefinitions would
      // strand the simulated axis between index positions.
      if (m_wTargetSet) return DriverResult::Done;
      m_wTargetSet = true;
    }
    m_target.at(motor) = position;
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::Joystick(int motor, float delta) {
  return routine("DemoJoystick", [&] {
    if (motor < 1 || motor > motorCount() || motor > MaxMotors) {
      (void)failWarning(QStringLiteral("Invalid motor number") + signBlank(motor),
                        QStringLiteral("DemoJoystick"));
      return DriverResult::Failed;
    }
    float& position = instrumentState().MotorPosition.at(motor);
    position = std::clamp(position + delta, tables().MotLoLimits.at(motor),
                          tables().MotHiLimits.at(motor));
    m_target.at(motor) = position;
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::StopAllMotors() {
  return routine("DemoStopAllMotors", [&] {
    for (int motor = 1; motor <= motorCount() && motor <= MaxMotors; ++motor)
      m_target[motor] = instrumentState().MotorPosition[motor];
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::ChangeSpeed(int motor, float speedPercent) {
  return routine("DemoChangeSpeed", [&] {
    m_travelTime.at(motor) = m_fullSpeedTime.at(motor) / (speedPercent / 100.0f);
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::PauseMotor(int motor, bool pause, float speedPercent) {
  return routine("DemoPauseMotor", [&] {
    if (!pause) return ChangeSpeed(motor, speedPercent);
    // Not a stop: the motor creeps by a step too small to show.
    m_travelTime.at(motor) = kPausedTravelTime;
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::GetVelocity(int motor, float& velocity) {
  return routine(
      "DemoGetVelocity",
      [&] {
        velocity = m_velocity.at(motor);
        return DriverResult::Done;
      },
      nullptr);
}

DriverResult DemoDriver::GetOperatingMode(int motor, OperatingMode& mode) {
  return routine("DemoGetOperatingMode", [&] {
    mode = m_operatingMode.at(motor);
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::SetOperatingMode(int motor, OperatingMode mode) {
  return routine("DemoSetOperatingMode", [&] {
    m_operatingMode.at(motor) = mode;
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::ChangeCrystal(int spectrometer, const QString& crystal) {
  (void)spectrometer;
  (void)crystal;
  return routine("DemoChangeCrystal", [] { return DriverResult::Done; });
}

DriverResult DemoDriver::GetCrystalStatus(int spectrometer, bool& done) {
  (void)spectrometer;
  return routine("DemoGetCrystalStatus", [&] {
    // A cancel ends the wait as a failure without a message of its own.
    done = wait(settings().RealTimeInterval);
    return done ? DriverResult::Done : DriverResult::Failed;
  });
}

DriverResult DemoDriver::GetCrystalPosition(int spectrometer, QString& crystal) {
  return routine("DemoGetCrystalPosition", [&] {
    crystal = instrumentState().CurrentCrystal.at(spectrometer);
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::UpdateConversion(int spectrometer, const QString& crystal) {
  (void)spectrometer;
  (void)crystal;
  return DriverResult::Done;
}

DriverResult DemoDriver::StopAllCounters() { return DriverResult::Done; }

DriverResult DemoDriver::SetConditions(float takeoff, float kilovolts, float beamCurrent,
                                       float beamSize) {
  (void)takeoff;
  return routine("DemoSetConditions", [&] {
    const Settings& s = settings();
    // A new voltage needs the current set again, and a new current the size;
    // the value stays recorded even when a cancel cuts its wait short.
    if (s.OperatingVoltagePresent &&
        (kilovolts != m_kilovolts || instrumentState().ConditionMethodChanged)) {
      m_kilovolts = kilovolts;
      m_beamCurrent = -1.0f;
      layer::debug(QStringLiteral("Set kilovolts = ") + signBlank(kilovolts));
      if (!wait(s.KilovoltChangeDelay)) return DriverResult::Failed;
    }
    if (s.BeamCurrentPresent && beamCurrent != m_beamCurrent) {
      m_beamCurrent = beamCurrent;
      m_beamSize = -1.0f;
      layer::debug(QStringLiteral("Set beam current = ") + signBlank(beamCurrent));
      if (!wait(s.BeamCurrentChangeDelay)) return DriverResult::Failed;
    }
    if (s.BeamSizePresent && beamSize != m_beamSize) {
      m_beamSize = beamSize;
      layer::debug(QStringLiteral("Set beam size = ") + signBlank(beamSize));
      if (!wait(s.BeamSizeChangeDelay)) return DriverResult::Failed;
    }
    return DriverResult::Done;
  });
}

void DemoDriver::GetConditions(float& takeoff, float& kilovolts, float& beamCurrent,
                               float& beamSize) const {
  const Settings& s = settings();
  takeoff = s.Takeoff;
  if (s.OperatingVoltagePresent) kilovolts = s.KiloVolts;
  if (s.BeamCurrentPresent) beamCurrent = s.BeamCurrent;
  if (s.BeamSizePresent) beamSize = s.BeamSize;
}

DriverResult DemoDriver::SetColumnCondition(const QString& condition) {
  const InstrumentState& state = instrumentState();
  return SetColumnCondition(state.RequestedTakeoff, state.RequestedKiloVolts,
                            state.RequestedBeamCurrent, state.RequestedBeamSize, condition);
}

DriverResult DemoDriver::SetColumnCondition(float takeoff, float kilovolts, float beamCurrent,
                                            float beamSize, const QString& condition) {
  return routine("DemoSetColumnCondition", [&] {
    const Settings& s = settings();
    if (!s.ColumnConditionPresent) return DriverResult::Done;
    // A column that has drifted away from the request no longer holds the
    // loaded condition, so it is loaded again.
    float columnTakeoff = takeoff;
    float columnKilovolts = kilovolts;
    float columnCurrent = beamCurrent;
    float columnSize = beamSize;
    GetConditions(columnTakeoff, columnKilovolts, columnCurrent, columnSize);
    if (!MiscDifferenceIsSmall(columnKilovolts, kilovolts, s.OperatingVoltageTolerance) ||
        !MiscDifferenceIsSmall(columnCurrent, beamCurrent, s.BeamCurrentTolerance))
      m_columnCondition.clear();
    if (condition != m_columnCondition || instrumentState().ConditionMethodChanged) {
      // The simulated column loads a condition in the time a voltage change
      // takes.
      if (!wait(s.KilovoltChangeDelay)) return DriverResult::Failed;
      m_columnCondition = condition;
    }
    return DriverResult::Done;
  });
}

DriverResult DemoDriver::SetDetector(int scaler, const QString& slitSize,
                                     const QString& slitPosition, const QString& detectorMode) {
  (void)scaler;
  (void)slitSize;
  (void)slitPosition;
  (void)detectorMode;
  return routine(
      "DemoSetDetector", [] { return DriverResult::Done; },
      "Demonstration interface is not initialized");
}

std::unique_ptr<InstrumentDriver> makeDemoDriver() {
  auto driver = std::make_unique<DemoDriver>();
  driver->setPositionRead([](int motor) { return RealTimeGetMotorPosition(motor); });
  return driver;
}

}  // namespace zalto
