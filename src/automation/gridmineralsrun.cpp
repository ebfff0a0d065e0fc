// The grid-minerals run's steps and its stop.

#include "automation/gridmineralsrun.h"

#include "automation/automate.h"
#include "automation/confirmrun.h"
#include "automation/gridminerals.h"
#include "base/eventpump.h"
#include "base/log.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/realtime.h"
#include "motion/moveengine.h"

namespace zalto {

namespace {

GridMineralsRunState& run() { return gridMineralsRunState(); }

void showReady(const QString& text) {
  if (GridMineralsView* v = gridMineralsState().view) v->setReady(text);
}

[[nodiscard]] bool fullSpeed() {
  const MotorLayout layout = MotorLayout::current();
  return RealTimeChangeSpeed(layout.stageMotor(Axis::X), MaxSpeedPercent) &&
         RealTimeChangeSpeed(layout.stageMotor(Axis::Y), MaxSpeedPercent);
}

// A quiet move of the stage to position. The beam stays on for the operator
// unless the run asked for the Faraday cup (Use Beam Blank); the flag is set
// after loading the stage, which clears it.
[[nodiscard]] bool moveStageTo(const std::array<float, 4>& position) {
  if (!MoveLoadCurrent()) return false;
  MoveLoadStage(position);
  runFlags().SkipFaradayOnMove = !gridMineralsState().settings.UseBeamBlank;
  return MoveStartMove(true);
}

// Step 1 of either mode once the next position is known.
[[nodiscard]] bool moveToNext(const std::array<float, 4>& position) {
  if (!GridMineralsPauseMotors(false) || !fullSpeed()) return false;
  if (!moveStageTo(position)) return false;
  run().Target = position;
  run().AutomateStep = 2;
  return true;
}

// Step 2 of either mode.
[[nodiscard]] bool backlashAndFocus() {
  const std::array<float, 4>& t = run().Target;
  if (settings().StageBacklashFlag && !RealTimeBacklashSpecStage(3, t[0], t[1], t[2], t[3]))
    return false;
  if (automateRunChoices().UseAutoFocus && !RealTimeAutoFocus()) return false;
  run().AutomateStep = 3;
  return true;
}

// The start of step 3 of either mode.
[[nodiscard]] bool confirmHere() {
  if (!GridMineralsConfirm()) return false;
  thePump().processEvents();
  if (GridMineralsView* v = gridMineralsState().view) v->focusResults();
  return true;
}

}  // namespace

GridMineralsRunState& gridMineralsRunState() {
  static GridMineralsRunState s;
  return s;
}

void resetGridMineralsRunState() { gridMineralsRunState() = GridMineralsRunState{}; }
const ProcessStateEntry g_processStateEntry{"GridMineralsRunState", &resetGridMineralsRunState};

void StagFormStartGridMinerals() {
  GridMineralsState& g = gridMineralsState();
  run() = GridMineralsRunState{};
  g.LineCounter = 1;
  g.PointCounter = 1;
  g.VisitedLine = 0;
  g.VisitedPoint = 0;
  g.DirectionFlag = false;
  g.KeyHeld = false;
  g.HeldKeyCode = 0;
  g.PhaseIndex = 0;
  g.WaitingForPhaseKey = false;
  if (GridMineralsView* v = g.view) v->setReadyEnabled(true);
  runFlags().CancelFlag = false;
  runFlags().GridMineralsInProgress = true;
  GridMineralsEnable();
}

bool StagFormDoGridMinerals() {
  bool done = false;
  const bool stepped = gridMineralsState().settings.UseScanMatrix
                           ? StagFormDoGridMineralsNext(done)
                           : StagFormDoGridMineralsNext2(done);
  if (!stepped) return false;
  if (!done) return true;
  const QString text = QStringLiteral("Grid Minerals is Completed");
  IOWriteLog(text);
  statusShow(text);
  const bool stopped = StagFormStop(true);
  theOperator().beep();
  return stopped;
}

bool StagFormDoGridMineralsNext2(bool& done) {
  done = false;
  GridMineralsState& g = gridMineralsState();
  switch (run().AutomateStep) {
    case 1: {
      if (g.WaitingForPhaseKey) return true;
      showReady(QStringLiteral("Wait"));
      std::array<float, 4> point{};
      if (!GridMineralsGetNextPosition(GridPositionKind::GridPoint, point, done)) return false;
      if (done) return true;
      return moveToNext(point);
    }
    case 2:
      return backlashAndFocus();
    default: {
      if (!confirmHere()) return false;
      // Waiting for Phase Key: the key's release moves the run on.
      g.WaitingForPhaseKey = true;
      showReady(QStringLiteral("Ready"));
      run().AutomateStep = 1;
      return true;
    }
  }
}

bool StagFormDoGridMineralsNext(bool& done) {
  done = false;
  GridMineralsState& g = gridMineralsState();
  switch (run().AutomateStep) {
    case 1: {
      g.WaitingForPhaseKey = false;
      showReady(QStringLiteral("Wait"));
      std::array<float, 4> start{};
      if (!GridMineralsGetNextPosition(GridPositionKind::LineStart, start, done)) return false;
      if (done) return true;
      return moveToNext(start);
    }
    case 2:
      return backlashAndFocus();
    default: {
      if (!confirmHere()) return false;
      if (!GridMineralsChangeSpeed(SpeedSpin::Set) || !GridMineralsPauseMotors(true)) return false;
      g.WaitingForPhaseKey = true;
      showReady(QStringLiteral("Ready"));
      // Move to Scan Line End, held by the paused motors until a key.
      std::array<float, 4> end{};
      if (!GridMineralsGetNextPosition(GridPositionKind::LineEnd, end, done)) return false;
      if (!moveStageTo(end)) return false;
      run().AutomateStep = 1;
      return true;
    }
  }
}

bool GridMineralsStopping(bool normalEnd) {
  GridMineralsState& g = gridMineralsState();
  if (normalEnd) GridMineralsResults();
  g.KeyHeld = false;
  g.HeldKeyCode = 0;
  g.WaitingForPhaseKey = false;
  // Resumed before the speed is set: a resume may set the speed it is given,
  // and the motors must be left at full speed.
  const bool ok = GridMineralsPauseMotors(false) && fullSpeed();
  if (GridMineralsView* v = g.view) v->setReadyEnabled(false);
  return ok;
}

}  // namespace zalto
