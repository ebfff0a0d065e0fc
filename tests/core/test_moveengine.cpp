/*
 * Drives the move engine tick by tick against a recording driver whose positions follow each move,
 * and checks what it calls, shows and leaves in the shared instrument state and run flags. The
 * fixture builds one fixed instrument, points the engine's status and move windows at recorders,
 * and gives helpers that filter driver calls by routine, read process flags and tick until a
 * request ends. A request is loaded with MoveLoadCurrent, edited through moveRequest or
 * MoveLoadStage, started with MoveStartMove and then advanced only by MovePositionTick, whose
 * return value names the branch that ran. Parameterised suites cover crystal flips, stage
 * backlash, mid-move stops and the priority order of a tick.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cmath>

#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "base/appdir.h"
#include "base/runflags.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "positiondb/dbengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

// Two tunable spectrometers after one fixed one (motors 1, 2; scalers 2, 3)
// and a four-axis stage: X 3, Y 4, Z 5, W 6.
const test::InstrumentSetup kInstrument;
// Stage motor numbers come from the layout, so the tests follow it rather than fixed numbers; with
// the setup described above they are 3 to 6.
const MotorLayout kLayout{kInstrument.Tunable, kInstrument.Stage};
// Motor of the first tunable spectrometer, the one whose crystal the flip tests change.
constexpr int kSpec = 1;
const int kX = kLayout.stageMotor(Axis::X);
const int kY = kLayout.stageMotor(Axis::Y);
const int kZ = kLayout.stageMotor(Axis::Z);
const int kW = kLayout.stageMotor(Axis::W);
// Flip position given to the crystals; flip cases that move before flipping send motor 1 here, as
// in MoveMotor(1,50000).
constexpr float kFlipAt = 50000.0f;

// Stands in for the status window: it keeps every shown text in order and counts hides, so tests
// can check both what was shown and that the window ended hidden.
class RecordingStatus final : public StatusView {
 public:
  void showStatus(const QString& text) override {
    visible = true;
    texts << text;
  }
  void hideStatus() override {
    visible = false;
    ++hides;
  }
  bool statusVisible() const override { return visible; }
  bool visible = false;
  QStringList texts;
  int hides = 0;
};

// Records each move-window callback as one event string, with step texts prefixed "step:", so a
// test can compare the whole sequence, such as enables, an empty step and finished at the end of a
// move.
class RecordingMoveView final : public MoveView {
 public:
  void updateFaradayButtons() override { events << "faraday"; }
  void setEnables() override { events << "enables"; }
  void moveFinished() override { events << "finished"; }
  void stepText(const QString& text) override { events << "step:" + text; }
  QStringList events;
};

// Each test gets a fresh engine and instrument; the recording driver and the two window recorders
// are members so tests can inspect and script them.
class MoveEngineTest : public test::ShellFixture {
 protected:
  // Order matters here: the engine is reset and hooks installed before the instrument is built,
  // and positions and crystals are set before the driver is told to follow moves and the
  // instrument is enabled.
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    installSubsystemHooks();
    Settings& s = settings();
    test::useDemoInterface();
    // Polling interval the engine works with; the simulated-stage loop below advances the clock by
    // the same 200 ms per tick.
    s.RealTimeInterval = 0.2f;
    test::setUpInstrument(kInstrument);
    test::giveFlippingCrystals(kInstrument, QStringLiteral("TAP"), QStringLiteral("PET"), kFlipAt);
    Tables& t = tables();
    // Every motor gets the same backlash factor and tolerance, so backlash and arrival checks
    // behave alike on spectrometers and stage.
    for (int m = 1; m <= MaxMotors; ++m) {
      t.MotBacklashFactors[m] = 1000.0f;
      t.MotTolerances[m] = 0.002f;
    }
    InstrumentState& st = instrumentState();
    // Spectrometers start at 40000 and 30000 and W at 1; these are the values the position-file
    // test expects to read back.
    st.MotorPosition[1] = 40000.0f;
    st.MotorPosition[2] = 30000.0f;
    st.MotorPosition[kW] = 1.0f;
    // Both spectrometers start on TAP, so asking for PET on spectrometer 1 is a crystal change.
    st.CurrentCrystal[1] = st.CurrentCrystal[2] = QStringLiteral("TAP");
    test::allMotorsDone();

    // Positions follow the moves: a motor stands on its target at the next read.
    test::followMoves(driver);
    test::enableInstrument(driver);
    setStatusView(&status);
    setMoveView(&view);
  }
  // Undoes SetUp in reverse: the status recorder is detached, then the engine is reset before the
  // shell fixture is torn down.
  void TearDown() override {
    setStatusView(nullptr);
    resetMoveEngine();
    ShellFixture::TearDown();
  }

  // The calls of the listed routines only, in order.
  QStringList callsOf(const QStringList& routines) const {
    // Each recorded call reads like "MoveMotor(1,60000)"; the routine is the text before the first
    // '('. A call with no '(' gives indexOf -1, and QString::left with a negative count returns
    // the whole string, so it is matched by its full text.
    QStringList out;
    for (const QString& c : driver.calls)
      if (routines.contains(c.left(c.indexOf('(')))) out << c;
    return out;
  }
  int processFlag(int index) {
    // Returns -1 when the realtime process flags give no value at that index, so a missing flag
    // never equals the 0 or 1 the tests expect.
    const std::optional<int> v = RealtimeProcessFlagsValue(index);
    return v ? *v : -1;
  }
  // Ticks until the request has ended; the number of ticks taken.
  int runToEnd(int limit = 100) {
    // Each tick must report MoveStep; the count includes the tick that ended the request, and -1
    // means it was still running after limit ticks.
    for (int ticks = 1; ticks <= limit; ++ticks) {
      EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
      if (!runFlags().MoveInProgress) return ticks;
    }
    return -1;
  }
  // Loads the current positions, replaces the X, Y, Z, W targets and starts a move that is not
  // quiet; a failed load or start fails the test here.
  void startStageMove(const std::array<float, 4>& targets) {
    ASSERT_TRUE(MoveLoadCurrent());
    MoveLoadStage(targets);
    ASSERT_TRUE(MoveStartMove(false));
  }

  // Tests use it to read calls as text, mark motors stopped or moving, set read positions, make
  // routines fail and hook into each call.
  test::RecordingDriver driver;
  RecordingStatus status;
  RecordingMoveView view;
};

// Starting raises process flag 2 and shows the status window at once; the first tick marks
// spectrometers finished and stage motors idle without a single driver call, and only the second
// tick ends the request.
TEST_F(MoveEngineTest, GoWithNothingChangedEndsOnTheSecondTickWithoutFaradayAction) {
  ASSERT_TRUE(MoveLoadCurrent());
  ASSERT_TRUE(MoveStartMove(false));
  EXPECT_TRUE(runFlags().MoveInProgress);
  EXPECT_TRUE(status.visible);
  EXPECT_EQ(processFlag(2), 1);
  driver.calls.clear();

  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  const MoveRequest& r = moveRequest();
  EXPECT_EQ(r.MoveState[1], MoveStepFinished);
  EXPECT_EQ(r.MoveState[2], MoveStepFinished);
  for (int m = kX; m <= kW; ++m) EXPECT_EQ(r.MoveState[m], MoveStepStageIdle) << m;
  EXPECT_TRUE(runFlags().MoveInProgress);
  EXPECT_TRUE(driver.calls.isEmpty()) << driver.calls.join(' ').toStdString();
  EXPECT_EQ(op.beeps, 0);

  // The end beeps once, hides the status, lowers flag 2 and stops all motors once, but sends no
  // Faraday since nothing changed.
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_EQ(op.beeps, 1);
  EXPECT_FALSE(status.visible);
  EXPECT_EQ(processFlag(2), 0);
  EXPECT_TRUE(callsOf({"Faraday"}).isEmpty());
  EXPECT_EQ(callsOf({"StopAllMotors"}).size(), 1);
  EXPECT_TRUE(op.boxes.empty());
  // The empty step text shows the view is cleared before it is told the move finished.
  EXPECT_EQ(view.events, QStringList({"enables", "step:", "finished"}));
}

// X is kept moving and Y, Z and W are unflagged, so the text can name only motor 3: its number
// padded with a leading space, its step name and a trailing comma.
TEST_F(MoveEngineTest, TheStatusTextNamesEveryUnfinishedMotorAndItsStep) {
  driver.stopped[kX] = false;
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  moveRequest().MoveFlag[kY] = moveRequest().MoveFlag[kZ] = moveRequest().MoveFlag[kW] = false;
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  // The text built on the first tick reaches the status window and the view by the second.
  EXPECT_EQ(moveEngine().statusText, " 3 Wait Move Motor, ");
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_EQ(status.texts.last(), " 3 Wait Move Motor, ");
  EXPECT_TRUE(view.events.contains("step: 3 Wait Move Motor, "));
}

// Changing the crystal of spectrometer 1 (TAP to PET) to a target of 60000.
struct FlipCase {
  // Value written to the crystal flip flag of scaler 2, which belongs to spectrometer 1.
  int16_t flag;
  // Position of motor 1 before the request.
  float start;
  QStringList expected;  // the moves, flips and crystal polls of motor 1
};

class CrystalFlipTest : public MoveEngineTest, public ::testing::WithParamInterface<FlipCase> {};

// For every flag the first tick enters the wait for the flip move with both limit bypasses on; the
// loop samples the bypasses whenever the step is MoveStepMoveMotor, so the last move to 60000 must
// run with both off.
TEST_P(CrystalFlipTest, FlipsThenMovesToTheTargetWithTheBypassForTheFlipOnly) {
  const FlipCase& c = GetParam();
  tables().ScalCrystalFlipFlags[2] = c.flag;
  // Limits are not checked here, so only the flip sequence decides the moves.
  settings().NoMotorPositionLimitsChecking = true;
  instrumentState().MotorPosition[kSpec] = c.start;
  ASSERT_TRUE(MoveLoadCurrent());
  MoveRequest& r = moveRequest();
  r.MoveFlag[kSpec] = true;
  r.MoveTarget[kSpec] = 60000.0f;
  r.MoveCrystal[kSpec] = QStringLiteral("PET");
  ASSERT_TRUE(MoveStartMove(false));
  driver.calls.clear();

  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_EQ(r.MoveState[kSpec], MoveStepWaitMoveCrystalFlip);
  EXPECT_TRUE(instrumentState().SoftwareLimitBypass[kSpec]);
  EXPECT_TRUE(instrumentState().HardwareLimitBypass[kSpec]);
  bool bypassAtFinalMove = true;
  for (int tick = 0; tick < 20 && runFlags().MoveInProgress; ++tick) {
    if (r.MoveState[kSpec] == MoveStepMoveMotor)
      bypassAtFinalMove = instrumentState().SoftwareLimitBypass[kSpec] ||
                          instrumentState().HardwareLimitBypass[kSpec];
    EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  }
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_FALSE(bypassAtFinalMove);
  EXPECT_EQ(instrumentState().CurrentCrystal[kSpec], "PET");
  // Only moves, flips and crystal polls are compared, so status polls and position reads in
  // between do not matter.
  EXPECT_EQ(callsOf({"MoveMotor", "ChangeCrystal", "GetCrystalStatus"}), c.expected);
  EXPECT_TRUE(op.boxes.empty());
}

// Flag 1 flips where the motor stands; flag 2 goes to 50000 first. With flag 3 a start below 50000
// goes up to it and one at 55000 is moved to its own position; flag 4 does the reverse, down from
// 55000 and staying at 40000. Every case ends with one crystal poll and the move to 60000.
INSTANTIATE_TEST_SUITE_P(EachFlipFlag, CrystalFlipTest,
                         ::testing::Values(FlipCase{1,
                                                    40000.0f,
                                                    {"ChangeCrystal(1,PET)", "GetCrystalStatus(1)",
                                                     "MoveMotor(1,60000)"}},
                                           FlipCase{2,
                                                    40000.0f,
                                                    {"MoveMotor(1,50000)", "ChangeCrystal(1,PET)",
                                                     "GetCrystalStatus(1)", "MoveMotor(1,60000)"}},
                                           FlipCase{3,
                                                    40000.0f,
                                                    {"MoveMotor(1,50000)", "ChangeCrystal(1,PET)",
                                                     "GetCrystalStatus(1)", "MoveMotor(1,60000)"}},
                                           FlipCase{3,
                                                    55000.0f,
                                                    {"MoveMotor(1,55000)", "ChangeCrystal(1,PET)",
                                                     "GetCrystalStatus(1)", "MoveMotor(1,60000)"}},
                                           FlipCase{4,
                                                    55000.0f,
                                                    {"MoveMotor(1,50000)", "ChangeCrystal(1,PET)",
                                                     "GetCrystalStatus(1)", "MoveMotor(1,60000)"}},
                                           FlipCase{
                                               4,
                                               40000.0f,
                                               {"MoveMotor(1,40000)", "ChangeCrystal(1,PET)",
                                                "GetCrystalStatus(1)", "MoveMotor(1,60000)"}}));

// The flip move to 10000 is made although it lies below the low limit, while the final 90000 is
// refused with one message box; only the flip move is sent and the bypass is off afterwards.
TEST_F(MoveEngineTest, AFlipPositionOutsideTheLimitsIsReachedButATargetOutsideThemIsRefused) {
  tables().ScalCrystalFlipFlags[2] = 2;
  tables().ScalCrystalFlipPositions[2] = 10000.0f;  // below the low limit of 15000
  ASSERT_TRUE(MoveLoadCurrent());
  MoveRequest& r = moveRequest();
  r.MoveFlag[kSpec] = true;
  r.MoveTarget[kSpec] = 90000.0f;  // above the high limit of 88000
  r.MoveCrystal[kSpec] = QStringLiteral("PET");
  ASSERT_TRUE(MoveStartMove(false));
  // At most 20 ticks; the tick results are not checked here.
  for (int tick = 0; tick < 20 && runFlags().MoveInProgress; ++tick) (void)MovePositionTick();
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_EQ(callsOf({"MoveMotor"}), QStringList({"MoveMotor(1,10000)"}));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeMoveMotor");
  EXPECT_EQ(op.boxes[0].text,
            "Motor position  90000 to move to is out of limits for motor WDS1 (must be between "
            " 15000 and  88000)");
  EXPECT_FALSE(instrumentState().SoftwareLimitBypass[kSpec]);
}

// With flag 0 the first tick puts up one box and ends the request in that same tick: the stop hook
// runs once, flag 2 drops and all motors are stopped once.
TEST_F(MoveEngineTest, ACrystalChangeWithoutFlippingFailsAndEndsTheRequestInTheSameTick) {
  tables().ScalCrystalFlipFlags[2] = 0;
  int stops = 0;
  // The comma operator counts the call and returns true, reporting a successful stop.
  moveHooks().StagFormStop = [&] { return ++stops, true; };
  ASSERT_TRUE(MoveLoadCurrent());
  moveRequest().MoveCrystal[kSpec] = QStringLiteral("PET");
  moveRequest().MoveFlag[kSpec] = true;
  ASSERT_TRUE(MoveStartMove(false));
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "MoveDoMotorCrystal");
  EXPECT_EQ(op.boxes[0].flags, 48);
  EXPECT_EQ(op.boxes[0].text,
            "Crystal flipping is not available on spectrometer  1. Please flip the crystal "
            "manually, update the current crystal positions and try again.");
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(processFlag(2), 0);
  EXPECT_EQ(callsOf({"StopAllMotors"}).size(), 1);
}

// With the all-axes hardware present, flagging X and Y sends one MoveStageMotors carrying every
// stage target, current values for the rest: X 0, Y 250, Z 0 and W 1.
TEST_F(MoveEngineTest, AllStageMotorsMoveInOneCommandWhenTheHardwareCan) {
  settings().MoveAllStageMotorsHardwarePresent = true;
  ASSERT_TRUE(MoveLoadCurrent());
  MoveRequest& r = moveRequest();
  // Only Y changed; the window flags X as well.
  r.MoveFlag[kX] = r.MoveFlag[kY] = true;
  r.MoveTarget[kY] = 250.0f;
  ASSERT_TRUE(MoveStartMove(false));
  driver.calls.clear();
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_EQ(callsOf({"MoveMotor", "MoveStageMotors"}),
            QStringList({"MoveStageMotors(0,0,250,0,1)"}));
  // Y waits for its move while Z, not flagged, stays idle.
  EXPECT_EQ(r.MoveState[kY], MoveStepWaitMoveMotor);
  EXPECT_EQ(r.MoveState[kZ], MoveStepStageIdle);
  EXPECT_GT(runToEnd(), 0);
  // Still one command after the request ends: no per-motor moves follow.
  EXPECT_EQ(callsOf({"MoveMotor", "MoveStageMotors"}).size(), 1);
}

struct BacklashCase {
  // Whether an automation is running while the move is made.
  bool automate;
  int xMoves;  // the target alone, or with the overshoot and the return
};

class StageBacklashTest : public MoveEngineTest,
                          public ::testing::WithParamInterface<BacklashCase> {};

// With stage backlash on, a manual move sends X three moves ending on 100, an automation move
// sends one, and W is moved once in both.
TEST_P(StageBacklashTest, NeverForWNorDuringAutomation) {
  settings().StageBacklashFlag = true;
  runFlags().AutomateInProgress = GetParam().automate;
  startStageMove({100.0f, 200.0f, 300.0f, 3.0f});
  EXPECT_GT(runToEnd(), 0);
  // Counts MoveMotor calls whose first argument is the given motor; the trailing comma keeps motor
  // 3 from matching, say, 30.
  auto movesOf = [&](int motor) {
    return callsOf({"MoveMotor"}).filter(QStringLiteral("MoveMotor(%1,").arg(motor)).size();
  };
  EXPECT_EQ(movesOf(kX), GetParam().xMoves);
  EXPECT_EQ(movesOf(kW), 1);
  EXPECT_EQ(callsOf({"MoveMotor"}).filter("MoveMotor(3,").last(), "MoveMotor(3,100)");
  // The automation owns flag 2 while it runs.
  EXPECT_EQ(processFlag(2), GetParam().automate ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ManualAndAutomation, StageBacklashTest,
                         ::testing::Values(BacklashCase{false, 3}, BacklashCase{true, 1}));

// Without default blanking, a manual stage move asks once before unblanking and sends Faraday(1)
// then Faraday(2), leaving the beam on; during automation the same two calls go out without a box.
TEST_F(MoveEngineTest, AManualStageMoveAsksBeforeUnblankingAndAnAutomationMoveDoesNot) {
  settings().DefaultBlankBeamFlag = false;
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "RealTimeFaradayDefault");
  EXPECT_EQ(op.boxes[0].text, "Click OK or hit <enter> when ready to unblank beam");
  EXPECT_EQ(op.boxes[0].flags, 64);
  EXPECT_EQ(callsOf({"Faraday"}), QStringList({"Faraday(1)", "Faraday(2)"}));
  EXPECT_TRUE(runFlags().BeamOn);

  // Clears the records so the second move is judged alone.
  op.boxes.clear();
  driver.calls.clear();
  runFlags().AutomateInProgress = true;
  startStageMove({200.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(callsOf({"Faraday"}), QStringList({"Faraday(1)", "Faraday(2)"}));
}

// With default blanking both calls are Faraday(1), no box appears and BeamOn stays false.
TEST_F(MoveEngineTest, WithDefaultBlankBeamTheBeamStaysBlankedWithoutAQuestion) {
  settings().DefaultBlankBeamFlag = true;
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(callsOf({"Faraday"}), QStringList({"Faraday(1)", "Faraday(1)"}));
  EXPECT_FALSE(runFlags().BeamOn);
}

// Mid-move, X still on its way: a cancel, or a failing status poll.
struct StopCase {
  // Suffix of the generated test name.
  const char* name;
  // True sets CancelFlag; false makes GetMotorStatus fail instead.
  bool cancel;
  bool automate;
};

class MidMoveStopTest : public MoveEngineTest, public ::testing::WithParamInterface<StopCase> {};

// The hooks record their order: the stop hook first, then two COR2 position writes and one ELM
// update. Either kind of stop must clear the run flags and busy flag, stop all motors once, skip
// Faraday and the unblank box, drop flag 2 and hide the status.
TEST_P(MidMoveStopTest, StopsTheRunThenTheRequestAndLeavesTheBeamBlanked) {
  const StopCase& c = GetParam();
  settings().DefaultBlankBeamFlag = false;  // a normal end would ask to unblank
  QStringList order;
  moveHooks().StagFormStop = [&] {
    order << "StagFormStop";
    runFlags().AutomateInProgress = false;  // as the automation's stop does
    return true;
  };
  moveHooks().RecalbGetSetCrystalMotorPositions = [&](int mode) {
    order << QStringLiteral("COR%1").arg(mode);
    return true;
  };
  moveHooks().RecalbUpdateCrystalPositionsOnly = [&] { return order << "ELM", true; };
  runFlags().AutomateInProgress = c.automate;
  // X stays moving so the second tick finds it mid-move.
  driver.stopped[kX] = false;
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_EQ(moveRequest().MoveState[kX], MoveStepWaitMoveMotor);
  EXPECT_FALSE(runFlags().BeamOn);

  if (c.cancel)
    runFlags().CancelFlag = true;
  else
    driver.failing << "GetMotorStatus";
  driver.calls.clear();
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);

  EXPECT_EQ(order, QStringList({"StagFormStop", "COR2", "COR2", "ELM"}));
  const RunFlags& f = runFlags();
  EXPECT_FALSE(f.MoveInProgress);
  EXPECT_FALSE(f.CancelFlag);
  EXPECT_FALSE(f.PauseFlag);
  EXPECT_FALSE(f.QuietMove);
  EXPECT_FALSE(instrumentState().InterfaceBusy);
  EXPECT_EQ(callsOf({"StopAllMotors"}).size(), 1);
  EXPECT_TRUE(callsOf({"Faraday"}).isEmpty());
  EXPECT_FALSE(f.BeamOn);
  EXPECT_EQ(processFlag(2), 0);
  EXPECT_EQ(processFlag(1), 1);
  for (const auto& box : op.boxes) EXPECT_NE(box.title, "RealTimeFaradayDefault");
  EXPECT_FALSE(status.visible);
}

INSTANTIATE_TEST_SUITE_P(CancelAndFailure, MidMoveStopTest,
                         ::testing::Values(StopCase{"cancel", true, false},
                                           StopCase{"failure", false, false},
                                           StopCase{"automationCancel", true, true},
                                           StopCase{"automationFailure", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a normal end the motor position file holds, one per CRLF-separated entry, the spectrometer
// positions then X, Y, Z, W; non-negative numbers carry a leading space where a minus sign would
// go, as " 100" beside "-250". The two entries from index 12 hold the quoted crystals.
TEST_F(MoveEngineTest, TheStopWritesTheMotorAndElementPositionFiles) {
  startStageMove({100.0f, -250.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  const QStringList cor = readFile(fileNames().MotorPositionFile).split("\r\n");
  ASSERT_GE(cor.size(), 14);
  // Spectrometers, then X, Y, Z, W; the raw positions; the crystals.
  EXPECT_EQ(cor.mid(0, 6), QStringList({" 40000", " 30000", " 100", "-250", " 0", " 1"}));
  EXPECT_EQ(cor.mid(12, 2), QStringList({"\"TAP\"", "\"TAP\""}));
  const QString elm = readFile(fileNames().ElementPositionFile);
  EXPECT_EQ(elm.count("\"TAP\""), 2) << elm.toStdString();
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
}

// The position-write hook fails: the stop hook still runs once and the write is tried once, the
// request ends with one StopAllMotors, and the next tick refreshes instead of taking another move
// step.
TEST_F(MoveEngineTest, AStopWhoseFileWriteFailsStillEndsTheRequestOnce) {
  int stops = 0;
  int writes = 0;
  moveHooks().StagFormStop = [&] { return ++stops, true; };
  moveHooks().RecalbGetSetCrystalMotorPositions = [&](int) { return ++writes, false; };
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  // The failed write ends the automation, if any; the request is not ended twice.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(callsOf({"StopAllMotors"}).size(), 1);
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_FALSE(runFlags().QuietMove);
  EXPECT_EQ(processFlag(2), 0);
  EXPECT_EQ(MovePositionTick(), PositionTickAction::Refresh);
}

// A quiet start whose Faraday call fails returns false and leaves no request running, QuietMove
// clear and flag 2 down.
TEST_F(MoveEngineTest, AStartWhoseFaradayFailsStartsNothing) {
  driver.failing << "Faraday";
  ASSERT_TRUE(MoveLoadCurrent());
  MoveLoadStage({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_FALSE(MoveStartMove(true));
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_FALSE(runFlags().QuietMove);
  EXPECT_EQ(processFlag(2), 0);
}

// A W target of 2.6 is sent as 3 and written back into the request, so MoveTarget holds what was
// actually sent.
TEST_F(MoveEngineTest, TheWTargetComesBackRoundedToItsIndex) {
  startStageMove({0.0f, 0.0f, 0.0f, 2.6f});
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);
  EXPECT_EQ(callsOf({"MoveMotor"}).filter("MoveMotor(6,"), QStringList({"MoveMotor(6,3)"}));
  EXPECT_EQ(moveRequest().MoveTarget[kW], 3.0f);
}

// MoveStop on the cancel path ends the request but must leave InterfaceBusy as it found it.
TEST_F(MoveEngineTest, TheStopNeverClearsTheBusyFlag) {
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  // A stop reached from inside a driver exchange's wait (the status window's
  // Cancel): the exchange still holds the interface.
  instrumentState().InterfaceBusy = true;
  (void)MoveStop(MoveStopPath::CancelOrFailure);
  EXPECT_TRUE(instrumentState().InterfaceBusy);
  EXPECT_FALSE(runFlags().MoveInProgress);
}

// Spectrometer backlash is on and the target lies upwards: the second tick sees the motor arrive,
// then sends the overshoot and the return. While the overshoot wait runs, a callback on the pump
// calls MovePositionTick again; that nested tick must return Skipped without any driver call, then
// marks the motor stopped so the wait can end.
TEST_F(MoveEngineTest, ATickFromInsideABacklashWaitDoesNothing) {
  settings().SpecBacklashFlag = true;
  ASSERT_TRUE(MoveLoadCurrent());
  moveRequest().MoveFlag[kSpec] = true;
  moveRequest().MoveTarget[kSpec] = 60000.0f;  // upwards: backlash needed
  ASSERT_TRUE(MoveStartMove(false));
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);  // the move

  std::optional<PositionTickAction> nested;
  qsizetype callsBefore = 0;
  qsizetype callsAfter = 0;
  // Keeps the fixture's own during-hook so positions still follow moves, and adds the overshoot
  // check on top.
  const auto plainDuring = driver.during;
  driver.during = [&](const QString& routine) {
    plainDuring(routine);
    // The overshoot is still on its way at the first poll: the wait follows.
    if (routine == QLatin1String("MoveMotor") && driver.calls.last() == "MoveMotor(1,60073)")
      driver.stopped[kSpec] = false;
  };
  tables().MotBacklashFactors[kSpec] = 1000.0f;
  pump.scheduleAfter(100ms, [&] {
    callsBefore = driver.calls.size();
    nested = MovePositionTick();
    callsAfter = driver.calls.size();
    driver.stopped[kSpec] = true;
  });
  EXPECT_EQ(MovePositionTick(), PositionTickAction::MoveStep);  // arrival, then backlash
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(*nested, PositionTickAction::Skipped);
  EXPECT_EQ(callsAfter, callsBefore);
  EXPECT_EQ(moveRequest().MoveState[kSpec], MoveStepFinished);
  // mid(1) drops the move sent on the first tick, leaving the overshoot to 60073 and the return to
  // 60000.
  EXPECT_EQ(callsOf({"MoveMotor"}).mid(1),
            QStringList({"MoveMotor(1,60073)", "MoveMotor(1,60000)"}));
}

// An increment of 100 from 19990 sends X to 20090 with the software limit bypass on during the
// move and off after. With wait, the status is polled until the third poll reports stopped, the
// pump clock moves 400 ms, and no Faraday call is made.
TEST_F(MoveEngineTest, AnIncrementMovePassesTheLimitsAndClearsTheBypassAfter) {
  instrumentState().MotorPosition[kX] = 19990.0f;
  bool bypassDuringMove = false;
  int polls = 0;
  driver.stopped[kX] = false;
  driver.during = [&](const QString& routine) {
    if (routine == QLatin1String("MoveMotor"))
      bypassDuringMove = instrumentState().SoftwareLimitBypass[kX];
    if (routine == QLatin1String("GetMotorStatus") && ++polls == 3) driver.stopped[kX] = true;
  };
  const TimePoint start = pump.now();
  ASSERT_TRUE(MoveMotorIncrement(true, kX, 100.0f));
  EXPECT_TRUE(bypassDuringMove);
  EXPECT_FALSE(instrumentState().SoftwareLimitBypass[kX]);
  EXPECT_EQ(callsOf({"MoveMotor"}), QStringList({"MoveMotor(3,20090)"}));
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(pump.now() - start), 400ms);
  EXPECT_TRUE(callsOf({"Faraday"}).isEmpty());

  // A failed move clears the bypass too; without wait nothing is polled.
  driver.failing << "MoveMotor";
  polls = 0;
  // A failing MoveMotor makes the increment return false.
  EXPECT_FALSE(MoveMotorIncrement(false, kX, -100.0f));
  EXPECT_FALSE(instrumentState().SoftwareLimitBypass[kX]);
  EXPECT_EQ(polls, 0);
}

struct DispatchCase {
  const char* name;
  // Instrument enabled, interface busy, paused, a started move, automation, grid, cancel, and
  // whether the automation or grid step reports failure.
  bool enabled, busy, paused, move, automate, grid, cancel, stepFails;
  PositionTickAction action;
  QStringList hooks;
};

class TickDispatchTest : public MoveEngineTest,
                         public ::testing::WithParamInterface<DispatchCase> {};

// All flags are set after the move has started; one tick must take the expected branch and run the
// expected hooks. Positions are read on a refresh and on a cancelled move step, and an uncancelled
// move step sends each of the four stage motors its move.
TEST_P(TickDispatchTest, RunsExactlyOneOfMoveAutomationGridMineralsOrRefresh) {
  const DispatchCase& c = GetParam();
  QStringList hooks;
  moveHooks().StagFormDoAutomate = [&] { return hooks << "automate", !c.stepFails; };
  moveHooks().StagFormDoGridMinerals = [&] { return hooks << "grid", !c.stepFails; };
  moveHooks().StagFormStop = [&] { return hooks << "stop", true; };
  if (c.move) startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  driver.calls.clear();
  RunFlags& f = runFlags();
  instrumentState().InterfaceEnabled = c.enabled;
  instrumentState().InterfaceBusy = c.busy;
  f.PauseFlag = c.paused;
  f.AutomateInProgress = c.automate;
  f.GridMineralsInProgress = c.grid;
  f.CancelFlag = c.cancel;
  EXPECT_EQ(MovePositionTick(), c.action);
  EXPECT_EQ(hooks, c.hooks);
  const bool refreshed = !callsOf({"GetMotorPosition"}).isEmpty();
  EXPECT_EQ(refreshed, c.action == PositionTickAction::Refresh ||
                           (c.action == PositionTickAction::MoveStep && c.cancel));
  if (c.action == PositionTickAction::MoveStep && !c.cancel) {
    EXPECT_EQ(callsOf({"MoveMotor"}).size(), 4);  // every stage motor took its step
  }
}

// Expected priority: a disabled, busy or paused instrument skips the tick; a running move comes
// before automation, which comes before grid minerals; refresh runs when nothing else does. A
// cancel or a failing step is followed by the stop hook.
INSTANTIATE_TEST_SUITE_P(Order, TickDispatchTest,
                         ::testing::Values(DispatchCase{"disabled",
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        PositionTickAction::Skipped,
                                                        {}},
                                           DispatchCase{"busy",
                                                        true,
                                                        true,
                                                        false,
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        PositionTickAction::Skipped,
                                                        {}},
                                           DispatchCase{"paused",
                                                        true,
                                                        false,
                                                        true,
                                                        true,
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        PositionTickAction::Skipped,
                                                        {}},
                                           DispatchCase{"moveBeforeAutomation",
                                                        true,
                                                        false,
                                                        false,
                                                        true,
                                                        true,
                                                        true,
                                                        false,
                                                        false,
                                                        PositionTickAction::MoveStep,
                                                        {}},
                                           DispatchCase{"moveCancelled",
                                                        true,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        PositionTickAction::MoveStep,
                                                        {"stop"}},
                                           DispatchCase{"automationBeforeGrid",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        true,
                                                        false,
                                                        false,
                                                        PositionTickAction::Automation,
                                                        {"automate"}},
                                           DispatchCase{"automationFails",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        false,
                                                        true,
                                                        PositionTickAction::Automation,
                                                        {"automate", "stop"}},
                                           DispatchCase{"automationCancelled",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        true,
                                                        false,
                                                        PositionTickAction::Automation,
                                                        {"automate", "stop"}},
                                           DispatchCase{"grid",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        false,
                                                        PositionTickAction::GridMinerals,
                                                        {"grid"}},
                                           DispatchCase{"gridFails",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        true,
                                                        false,
                                                        true,
                                                        PositionTickAction::GridMinerals,
                                                        {"grid", "stop"}},
                                           DispatchCase{"refresh",
                                                        true,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        false,
                                                        PositionTickAction::Refresh,
                                                        {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancel long after the move is taken up by a refresh tick: the flag clears, all motors are
// stopped once, and neither a box nor a Faraday call follows.
TEST_F(MoveEngineTest, ACancelWithNothingRunningEndsWithoutAQuestion) {
  settings().DefaultBlankBeamFlag = false;
  startStageMove({100.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_GT(runToEnd(), 0);
  op.boxes.clear();
  driver.calls.clear();
  runFlags().CancelFlag = true;  // Escape long after the move
  EXPECT_EQ(MovePositionTick(), PositionTickAction::Refresh);
  EXPECT_FALSE(runFlags().CancelFlag);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(callsOf({"Faraday"}).isEmpty());
  EXPECT_EQ(callsOf({"StopAllMotors"}).size(), 1);
}

// The first move is ended through MoveStop's default path so the quiet move starts with nothing
// running; a quiet spectrometer move must send no view events or status texts, and QuietMove is
// clear when it ends.
TEST_F(MoveEngineTest, AQuietMoveLeavesTheWindowsAlone) {
  startStageMove({0.0f, 0.0f, 0.0f, 1.0f});
  (void)MoveStop();
  view.events.clear();
  status.texts.clear();
  ASSERT_TRUE(MoveLoadCurrent());
  moveRequest().MoveFlag[kSpec] = true;
  moveRequest().MoveTarget[kSpec] = 41000.0f;
  ASSERT_TRUE(MoveStartMove(true));
  EXPECT_GT(runToEnd(), 0);
  EXPECT_TRUE(view.events.isEmpty()) << view.events.join(',').toStdString();
  EXPECT_TRUE(status.texts.isEmpty());
  EXPECT_FALSE(runFlags().QuietMove);
}

// The process file's values decide BeamOn and ProcessMotionFlag; here the tick turns the beam flag
// off, sets motion and tells the view to update the Faraday buttons and enables. A busy interface
// makes the tick return false.
TEST_F(MoveEngineTest, TheProcessTickMirrorsTheBeamAndMotionFlags) {
  writeFile(fileNames().ProcessFile,
            "1\r\n3\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  runFlags().BeamOn = true;
  EXPECT_TRUE(MoveProcessTick());
  EXPECT_FALSE(runFlags().BeamOn);
  EXPECT_TRUE(runFlags().ProcessMotionFlag);
  EXPECT_EQ(view.events, QStringList({"faraday", "enables"}));
  instrumentState().InterfaceBusy = true;
  EXPECT_FALSE(MoveProcessTick());
}

// The stage array is filled from driver reads, X and Y as set here with Z 0 and W 1; loading it as
// a request clears SkipFaradayOnMove and counts as stage motion.
TEST_F(MoveEngineTest, LoadStageArrayReadsTheStagePositions) {
  driver.positions[kX] = 12.5f;
  driver.positions[kY] = -7.0f;
  std::array<float, 4> stage{};
  ASSERT_TRUE(MoveLoadStageArray(stage));
  EXPECT_EQ(stage, (std::array<float, 4>{12.5f, -7.0f, 0.0f, 1.0f}));
  runFlags().SkipFaradayOnMove = true;
  MoveLoadStage(stage);
  EXPECT_FALSE(runFlags().SkipFaradayOnMove);
  EXPECT_TRUE(MoveIsStageMotion());
}

// Step numbers 1 to 6 give the step names used in the status text; 7 gives an empty name.
TEST(MoveStepNames, AreTheStatusTexts) {
  EXPECT_EQ(moveStepName(1), "Move Crystal Flip");
  EXPECT_EQ(moveStepName(2), "Wait Move Crystal Flip");
  EXPECT_EQ(moveStepName(3), "Flip Crystal");
  EXPECT_EQ(moveStepName(4), "Wait Flip Crystal");
  EXPECT_EQ(moveStepName(5), "Move Motor");
  EXPECT_EQ(moveStepName(6), "Wait Move Motor");
  EXPECT_EQ(moveStepName(7), "");
}

// The simulated instrument on the fixture directory: a stage move driven tick
// by tick arrives, with the process flag up during the move and down after.
TEST_F(MoveEngineTest, TheSimulatedStageArrivesTickByTick) {
  // Uses the installed default drivers and no move view, loads the kit instrument with five
  // motors, then puts tunable motors at 40000 and the rest at 0 before the interface is
  // initialised. Each loop turn checks flag 2 is up, ticks and advances the clock 200 ms; the
  // stage must arrive after more than three turns and within 1000, with one beep and no boxes.
  installDefaultDrivers();
  setMoveView(nullptr);
  ASSERT_TRUE(test::loadKitInstrument(dir->path()));
  instrumentState().InterfaceEnabled = true;
  const MotorLayout kit = MotorLayout::current();
  ASSERT_EQ(kit.motorCount(), 5);
  for (int m = 1; m <= kit.motorCount(); ++m)
    instrumentState().MotorPosition[m] = kit.isTunableMotor(m) ? 40000.0f : 0.0f;
  instrumentState().CurrentCrystal[1] = QStringLiteral("TAP");
  instrumentState().CurrentCrystal[2] = QStringLiteral("LIF");
  ASSERT_TRUE(RealTimeInitInterface());
  // Clears any boxes left from loading, so only those of the move are checked.
  op.boxes.clear();

  startStageMove({1500.0f, -2500.0f, 100.0f, 0.0f});
  int ticks = 0;
  while (runFlags().MoveInProgress && ticks < 1000) {
    ++ticks;
    EXPECT_EQ(processFlag(2), 1);
    EXPECT_NE(MovePositionTick(), PositionTickAction::Skipped);
    pump.advance(200ms);
  }
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_GT(ticks, 3);
  EXPECT_LT(ticks, 1000);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[kit.stageMotor(Axis::X)], 1500.0f);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[kit.stageMotor(Axis::Y)], -2500.0f);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[kit.stageMotor(Axis::Z)], 100.0f);
  EXPECT_EQ(processFlag(2), 0);
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  EXPECT_EQ(op.beeps, 1);
}

// While an operation holds a database file, the position timer leaves
// everything (the automation step reads the same file) to its next tick.
TEST_F(MoveEngineTest, ATickWhileADatabaseIsHeldWaitsForTheNext) {
  // While a connection to HELD.MDB exists a tick with automation running is Skipped and the step
  // does not run; once the connection leaves its scope the next tick runs the automation step.
  instrumentState().InterfaceEnabled = true;
  runFlags().AutomateInProgress = true;
  int steps = 0;
  // The step counts its calls and reports success each time.
  moveHooks().StagFormDoAutomate = [&] { return ++steps > 0; };
  const QString path = appPath(QStringLiteral("HELD.MDB"));
  QString error;
  {
    auto held = db::Connection::create(path, error);
    ASSERT_TRUE(held) << error.toStdString();
    EXPECT_EQ(MovePositionTick(), PositionTickAction::Skipped);
    EXPECT_EQ(steps, 0);
  }
  EXPECT_EQ(MovePositionTick(), PositionTickAction::Automation);
  EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace zalto
