// The move engine: the request table, its start, its per-tick steps (crystal
// flip, move, wait, backlash), its end, and the dispatch of the main window's
// two timers.

#include "motion/moveengine.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/failure.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/tickguard.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/motorelementfiles.h"

namespace zalto {

namespace {

MotorLayout layout() { return MotorLayout::current(); }

float targetOf(int motor) {
  return motor >= 1 && motor <= MaxMotors ? moveRequest().MoveTarget[motor] : 0.0f;
}

bool sameCrystal(const QString& a, const QString& b) {
  return a.trimmed().toLower() == b.trimmed().toLower();
}

void setBypasses(int motor, bool on) {
  InstrumentState& s = instrumentState();
  s.SoftwareLimitBypass[motor] = on;
  s.HardwareLimitBypass[motor] = on && settings().NoMotorPositionLimitsChecking;
}

void clearBypasses(int motor) {
  InstrumentState& s = instrumentState();
  s.SoftwareLimitBypass[motor] = false;
  s.HardwareLimitBypass[motor] = false;
}

MoveView* view() { return moveEngine().view; }

bool writeMotorPositions() {
  const auto& hook = moveHooks().RecalbGetSetCrystalMotorPositions;
  return !hook || hook(2);
}

bool updateElementFile() {
  const auto& hook = moveHooks().RecalbUpdateCrystalPositionsOnly;
  return !hook || hook();
}

// The runs of the automation and grid minerals hook themselves in when they
// exist; the motor-position files are always there.
MoveHooks defaultHooks() {
  MoveHooks hooks;
  hooks.RecalbGetSetCrystalMotorPositions = [](int mode) {
    return RecalbGetSetCrystalMotorPositions(mode);
  };
  hooks.RecalbUpdateCrystalPositionsOnly = [] { return RecalbUpdateCrystalPositionsOnly(); };
  return hooks;
}

// One visit of motor m: at most one numbered step, except that the
// pre-check's jump from 1 to 5 runs step 5 in the same visit.
[[nodiscard]] bool stepMotor(int m) {
  MoveRequest& r = moveRequest();
  InstrumentState& s = instrumentState();
  int16_t& state = r.MoveState[m];
  const int t = layout().Tunable;

  int flip = 0;
  float flipAt = 0.0f;
  if (m <= t) {
    const int scaler = settings().NumberOfFixedSpecs + m;
    if (scaler <= MaxScalers) {
      flip = tables().ScalCrystalFlipFlags[scaler];
      flipAt = tables().ScalCrystalFlipPositions[scaler];
    }
    if (sameCrystal(r.MoveCrystal[m], s.CurrentCrystal[m])) {
      if (state == MoveStepMoveCrystalFlip) state = MoveStepMoveMotor;
      if (!r.MoveFlag[m]) {
        state = MoveStepFinished;
        return true;
      }
    } else if (flip == 0) {
      return failWarning(QStringLiteral("Crystal flipping is not available on spectrometer ") +
                             signBlank(m) +
                             QStringLiteral(". Please flip the crystal manually, update the "
                                            "current crystal positions and try again."),
                         QStringLiteral("MoveDoMotorCrystal"));
    }
  } else {
    if (state == MoveStepMoveCrystalFlip) state = MoveStepMoveMotor;
    if (!r.MoveFlag[m]) {
      state = MoveStepStageIdle;
      return true;
    }
  }

  switch (state) {
    case MoveStepMoveCrystalFlip: {
      float preFlip = s.MotorPosition[m];
      if (flip == 2) preFlip = flipAt;
      if (flip == 3 && preFlip < flipAt) preFlip = flipAt;
      if (flip == 4 && preFlip > flipAt) preFlip = flipAt;
      // The flip position may lie outside the limits of a spectrometer.
      setBypasses(m, true);
      if (flip > 1 && !RealTimeMoveMotor(m, preFlip)) return false;
      state = MoveStepWaitMoveCrystalFlip;
      return true;
    }
    case MoveStepWaitMoveCrystalFlip:
      if (flip > 1) {
        // An interface without a status routine leaves the answer as passed:
        // start from "stopped" so such a motor cannot hold the request.
        bool stopped = true;
        if (!RealTimeGetMotorStatus(m, stopped)) return false;
        if (!stopped) return true;
      }
      state = MoveStepFlipCrystal;
      return true;
    case MoveStepFlipCrystal:
      if (!RealTimeChangeCrystal(m, r.MoveCrystal[m])) return false;
      state = MoveStepWaitFlipCrystal;
      return true;
    case MoveStepWaitFlipCrystal: {
      bool done = true;
      if (!RealTimeGetCrystalStatus(m, done)) return false;
      if (!done) return true;
      // The bypass was for the flip moves only: the move to the typed target
      // that follows is checked against the motor's limits like any other.
      clearBypasses(m);
      state = MoveStepMoveMotor;
      return true;
    }
    case MoveStepMoveMotor: {
      const bool together = settings().MoveAllStageMotorsHardwarePresent;
      if (m == layout().stageMotor(Axis::X) && together) {
        const int x = layout().stageMotor(Axis::X);
        if (!RealTimeMoveStageMotors(StageMoveMode::AllAxes, targetOf(x), targetOf(x + 1),
                                     targetOf(x + 2), targetOf(x + 3)))
          return false;
      } else if (!together || m <= t) {
        // A W target comes back rounded to its index position.
        if (!RealTimeMoveMotor(m, r.MoveTarget[m])) return false;
      }
      state = MoveStepWaitMoveMotor;
      return true;
    }
    case MoveStepWaitMoveMotor: {
      bool stopped = true;
      if (!RealTimeGetMotorStatus(m, stopped)) return false;
      if (!stopped) return true;
      clearBypasses(m);
      if (m <= t) {
        if (settings().SpecBacklashFlag && !RealTimeBacklash(m, r.MoveTarget[m])) return false;
      } else if (settings().StageBacklashFlag) {
        // The automation takes the backlash itself, and W has none.
        const bool noBacklash = runFlags().AutomateInProgress || layout().isRotationMotor(m);
        if (!noBacklash && !RealTimeBacklash(m, r.MoveTarget[m])) return false;
      }
      state = MoveStepFinished;
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

QString moveStepName(int step) {
  switch (step) {
    case 1:
      return QStringLiteral("Move Crystal Flip");
    case 2:
      return QStringLiteral("Wait Move Crystal Flip");
    case 3:
      return QStringLiteral("Flip Crystal");
    case 4:
      return QStringLiteral("Wait Flip Crystal");
    case 5:
      return QStringLiteral("Move Motor");
    case 6:
      return QStringLiteral("Wait Move Motor");
    default:
      return {};
  }
}

MoveEngineState& moveEngine() {
  static MoveEngineState state{MoveRequest{}, QString(), nullptr, defaultHooks(), false};
  return state;
}

MoveRequest& moveRequest() { return moveEngine().request; }
MoveHooks& moveHooks() { return moveEngine().hooks; }

void resetMoveEngine() {
  moveEngine() = MoveEngineState{MoveRequest{}, QString(), nullptr, defaultHooks(), false};
}
const ProcessStateEntry g_processStateEntry{"MoveEngineState", &resetMoveEngine};

void setMoveView(MoveView* view) { moveEngine().view = view; }

// ---- filling and starting ----

bool MoveLoadCurrent() {
  const int last = layout().motorCount();
  for (int m = 1; m <= last; ++m) {
    if (!RealTimeGetMotorPosition(m)) return false;
  }
  MoveRequest& r = moveRequest();
  const InstrumentState& s = instrumentState();
  for (int m = 1; m <= MaxMotors; ++m) {
    r.MoveFlag[m] = false;
    r.MoveTarget[m] = s.MotorPosition[m];
  }
  for (int m = 1; layout().isTunableMotor(m) && m <= MaxMotors; ++m)
    r.MoveCrystal[m] = s.CurrentCrystal[m];
  return true;
}

bool MoveCheckStoredStage(const std::array<float, 4>& stage, const QString& title) {
  static const char* const axes[] = {"X", "Y", "Z", "W"};
  for (int i = 0; i < layout().Stage; ++i) {
    const float v = stage[static_cast<size_t>(i)];
    if (roundedInteger(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
      continue;
    return failWarning(
        QStringLiteral("The stored ") + QLatin1String(axes[i]) + QStringLiteral(" position ") +
            storedValueText(v) +
            QStringLiteral(" is not a position the stage can move to (it is not a finite "
                           "number within the integer range). The stage was not moved."),
        title);
  }
  return true;
}

void MoveLoadStage(const std::array<float, 4>& stage) {
  runFlags().SkipFaradayOnMove = false;
  MoveRequest& r = moveRequest();
  for (int i = 0; i < layout().Stage; ++i) {
    const int m = layout().stageMotorAt(i);
    if (m > MaxMotors) break;
    r.MoveFlag[m] = true;
    r.MoveTarget[m] = stage[i];
  }
}

bool MoveLoadStageArray(std::array<float, 4>& stage) {
  for (int i = 0; i < layout().Stage; ++i) {
    const int m = layout().stageMotorAt(i);
    if (m > MaxMotors) break;
    if (!RealTimeGetMotorPosition(m)) return false;
    stage[i] = instrumentState().MotorPosition[m];
  }
  return true;
}

bool MoveIsStageMotion() {
  const MoveRequest& r = moveRequest();
  for (int m = layout().stageMotor(Axis::X); m <= layout().motorCount(); ++m)
    if (r.MoveFlag[m]) return true;
  return false;
}

bool MoveStartMove(bool quiet) {
  RunFlags& f = runFlags();
  f.QuietMove = quiet;
  moveRequest().MoveState.fill(MoveStepMoveCrystalFlip);

  if (MoveIsStageMotion() && !f.SkipFaradayOnMove) {
    if (!RealTimeFaraday(FaradayMode::Insert)) {
      // Nothing started: a quiet flag left behind would keep the windows
      // from showing the next manual move.
      f.QuietMove = false;
      return false;
    }
    if (MoveView* v = view()) v->updateFaradayButtons();
  }
  if (!f.QuietMove && !f.AutomateInProgress) {
    moveEngine().statusText.clear();
    statusShow(QString());
  }
  f.MoveInProgress = true;
  if (!f.QuietMove)
    if (MoveView* v = view()) v->setEnables();
  return RealtimeProcessFlagsSet(2, 1);
}

// ---- driving and ending ----

bool MoveDoMove() {
  MoveEngineState& e = moveEngine();
  QString text;
  bool unfinished = false;
  const int last = layout().motorCount();
  for (int m = 1; m <= last; ++m) {
    if (e.request.MoveState[m] > MoveStepWaitMoveMotor) continue;
    unfinished = true;
    if (!stepMotor(m)) return false;
    const int state = e.request.MoveState[m];
    if (state <= MoveStepWaitMoveMotor)
      text += signBlank(m) + QLatin1Char(' ') + moveStepName(state) + QStringLiteral(", ");
  }
  e.statusText = text;
  // The request ends one tick after its last motor finished.
  if (!unfinished) {
    const bool stopped = MoveStop();
    theOperator().beep();
    return stopped;
  }
  if (!runFlags().QuietMove) {
    statusShow(text);
    if (MoveView* v = view()) v->stepText(text);
    thePump().processEvents();
  }
  return true;
}

bool MoveStop(MoveStopPath path) {
  RunFlags& f = runFlags();
  f.CancelFlag = false;
  bool ok = writeMotorPositions();
  if (!f.AutomateInProgress && !f.QuietMove) statusHide();
  // InterfaceBusy is not touched: the layer's guard holds it around each
  // driver exchange and is the only one to clear it, so a stop reached from
  // inside an exchange's wait cannot open the driver to a second caller.
  f.MoveInProgress = false;
  f.PauseFlag = false;

  // The motors are stopped whatever failed before; the steps after it stop
  // at the first failure, each after its own message.
  ok = RealTimeStopAllMotors() && ok;
  ok = ok && RealTimeGetAllPositions();
  ok = ok && writeMotorPositions();
  // On the cancel or failure path the beam stays blanked: the failure may
  // have blanked it for safety, and an automation being stopped restores
  // the beam itself without asking.
  if (ok && path == MoveStopPath::Normal && MoveIsStageMotion() && !f.SkipFaradayOnMove)
    ok = MoveSetFaradayDefault(FaradayDefaultMode::AfterStageMove);
  f.SkipFaradayOnMove = false;
  ok = ok && updateElementFile();

  if (!f.QuietMove)
    if (MoveView* v = view()) v->moveFinished();
  // The request is over whatever failed: the suite's other programs must
  // not see a move under way for ever.
  if (!f.AutomateInProgress) {
    f.ProcessMotionFlag = false;
    ok = RealtimeProcessFlagsSet(2, 0) && ok;
  }
  f.QuietMove = false;
  return ok;
}

bool MoveSetFaradayDefault(FaradayDefaultMode mode) {
  bool ok = true;
  if (settings().DefaultBlankBeamFlag) {
    ok = RealTimeFaraday(FaradayMode::Insert);
  } else {
    if (mode == FaradayDefaultMode::AfterStageMove && !runFlags().AutomateInProgress)
      theOperator().msgBox(QStringLiteral("Click OK or hit <enter> when ready to unblank beam"),
                           Mb::OkOnly | Mb::Information, QStringLiteral("RealTimeFaradayDefault"));
    ok = RealTimeFaraday(FaradayMode::Retract);
  }
  if (MoveView* v = view()) v->updateFaradayButtons();
  return ok;
}

bool MoveMotorIncrement(bool wait, int motor, float increment) {
  if (!RealTimeGetMotorPosition(motor)) return false;
  float target = instrumentState().MotorPosition[motor] + increment;
  InstrumentState& s = instrumentState();
  s.SoftwareLimitBypass[motor] = true;
  const bool moved = RealTimeMoveMotor(motor, target);
  // Cleared on a failed move too: a bypass left on would let the next move
  // of this motor past its limits unchecked.
  s.SoftwareLimitBypass[motor] = false;
  if (!moved) return false;
  if (!wait) return true;
  for (;;) {
    bool stopped = true;
    if (!RealTimeGetMotorStatus(motor, stopped)) return false;
    if (stopped) return true;
    if (!MiscDelay(settings().RealTimeInterval, thePump().now())) return false;
  }
}

// ---- the timers ----

PositionTickAction MovePositionTick() {
  const InstrumentState& s = instrumentState();
  RunFlags& f = runFlags();
  if (!s.InterfaceEnabled || s.InterfaceBusy || f.PauseFlag) return PositionTickAction::Skipped;
  // A tick reached while an operation holds a database file (a box it shows
  // runs the event loop) would find the file locked: it waits for the next.
  if (moveHooks().DatabaseBusy && moveHooks().DatabaseBusy()) return PositionTickAction::Skipped;
  const TickGuard guard(moveEngine().inPositionTick);
  if (!guard) return PositionTickAction::Skipped;

  const MoveHooks& hooks = moveHooks();
  const auto stopRun = [&] {
    if (hooks.StagFormStop) (void)hooks.StagFormStop();
  };

  if (f.MoveInProgress) {
    const bool stepped = MoveDoMove();
    if (!stepped || f.CancelFlag) {
      stopRun();
      // A request that already ended (its own stop failed) is not ended twice.
      if (f.MoveInProgress) (void)MoveStop(MoveStopPath::CancelOrFailure);
    }
    return PositionTickAction::MoveStep;
  }
  if (f.AutomateInProgress) {
    const bool stepped = !hooks.StagFormDoAutomate || hooks.StagFormDoAutomate();
    if (!stepped || f.CancelFlag) stopRun();
    return PositionTickAction::Automation;
  }
  if (f.GridMineralsInProgress) {
    const bool stepped = !hooks.StagFormDoGridMinerals || hooks.StagFormDoGridMinerals();
    if (!stepped || f.CancelFlag) stopRun();
    return PositionTickAction::GridMinerals;
  }
  // A cancel with nothing running (Escape, Free/Clear) is no move ending: no
  // question to unblank the beam for a request that finished long ago.
  if (f.CancelFlag) (void)MoveStop(MoveStopPath::CancelOrFailure);
  if (currentDescription().refreshesOnPositionTick) (void)RealTimeGetAllPositions();
  return PositionTickAction::Refresh;
}

void MoveFaradayButton() {
  if (runFlags().BeamOn) {
    (void)RealTimeFaraday(FaradayMode::Insert);
  } else if (RealTimeConfirmFaraday()) {
    (void)RealTimeFaraday(FaradayMode::Retract);
  }
  if (MoveView* v = view()) v->updateFaradayButtons();
}

bool MoveProcessTick() {
  const InstrumentState& s = instrumentState();
  if (!s.InterfaceEnabled || s.InterfaceBusy) return false;
  RunFlags& f = runFlags();
  // The beam and motion state as the suite's programs last left them; a
  // file that cannot be read leaves both as they were.
  if (const std::optional<int> beam = RealtimeProcessFlagsValue(1)) f.BeamOn = *beam != 1;
  if (MoveView* v = view()) v->updateFaradayButtons();
  if (const std::optional<int> motion = RealtimeProcessFlagsValue(2))
    f.ProcessMotionFlag = *motion != 0;
  if (MoveView* v = view()) v->setEnables();
  return true;
}

}  // namespace zalto
