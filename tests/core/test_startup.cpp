// The start-up and shutdown sequences: order, failure at each step, the
// reduced state after an image failure, and the timer intervals.

#include <gtest/gtest.h>

#include "app/startup.h"
#include "base/eventpump.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "recordinghooks.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// The call record a completed start-up must leave when an image interface is present: hook steps
// and view calls in one list, so comparing the whole list checks order as well as membership. The
// bracketed numbers are the arguments of each call: 500 and 200 are the timer intervals in
// milliseconds from the fixture's settings. stageMenus(0) is expected with the fixture's stage
// motor count; the next test sets three motors and expects it absent.
const QStringList kAllSteps = {
    "show",
    "InitFiles",
    "InitINI",
    "InitData",
    "RecalbLoadCrystalMotorPositions",
    "RealTimeInitInterface",
    "RealTimeImageInit",
    "RealTimeSetDefaultState",
    "RecalbConfirmCrystalMotorPositions",
    "RecalbSaveCrystalMotorPositions",
    "startTimers(500,200)",
    "positionFont(12)",
    "stageMenus(0)",
};

// Gives each start-up test a fresh RecordingHooks and a RecordingView that records into the same
// call list, so hook steps and view calls interleave in one sequence.
class StartupTest : public ShellFixture {
 protected:
  RecordingHooks hooks;
  // Must stay after hooks: members are constructed in declaration order, so hooks.calls already
  // exists when the view takes it.
  RecordingView view{hooks.calls};
};

// The whole list must match, so a step that is added, dropped or moved fails here. The end state
// must also show the interface enabled, no program end, the busy depth back at zero and no box
// raised.
TEST_F(StartupTest, RunsEveryStepInOrderAndRestoresThePointer) {
  settings().ImageInterfacePresent = true;
  EXPECT_EQ(runStartupSequence(hooks, view), StartupResult::Completed);
  EXPECT_EQ(hooks.calls, kAllSteps);
  EXPECT_TRUE(instrumentState().InterfaceEnabled);
  EXPECT_EQ(programEnd.calls, 0);
  EXPECT_EQ(op.busyDepth, 0);
  EXPECT_TRUE(op.boxes.empty());
}

// ImageInterfacePresent keeps the fixture's value here, and the test needs it off for the image
// step to be absent. The three stage motors only serve the menu check below.
TEST_F(StartupTest, WithoutAnImageInterfaceTheImageStepIsSkipped) {
  settings().NumberOfStageMotors = 3;
  EXPECT_EQ(runStartupSequence(hooks, view), StartupResult::Completed);
  EXPECT_FALSE(hooks.calls.contains("RealTimeImageInit"));
  // With stage motors the two menus stay as they are.
  EXPECT_FALSE(hooks.calls.contains("stageMenus(0)"));
}

// Runs the failure test once per step name; it inherits StartupTest, so each run gets its own
// hooks and view.
class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StartupFailureTest, AFailingStepEndsTheProgramAndRunsNothingAfterIt) {
  settings().ImageInterfacePresent = true;
  hooks.failing = QString::fromLatin1(GetParam());
  EXPECT_EQ(runStartupSequence(hooks, view), StartupResult::Ended);
  // indexOf gives -1 for a name missing from kAllSteps, and 0 only for "show", which is never a
  // parameter, so this assertion stops a mistyped parameter before mid() is used. Example:
  // "InitData" is at 3, so the recorded calls must be the first four entries, the failing step
  // included.
  const qsizetype failedAt = kAllSteps.indexOf(hooks.failing);
  ASSERT_GT(failedAt, 0);
  EXPECT_EQ(hooks.calls, kAllSteps.mid(0, failedAt + 1));
  EXPECT_EQ(programEnd.calls, 1);
  // The sequence adds no message of its own; no shutdown step ran.
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(hooks.calls.contains("RealTimeCloseInterface"));
  // The flag must be set only when the failing step comes after InitData (index 3). A failure in
  // RecalbLoadCrystalMotorPositions (4) leaves it true; a failure in InitData itself leaves it
  // false.
  EXPECT_EQ(instrumentState().InterfaceEnabled, failedAt > kAllSteps.indexOf("InitData"));
}

// RealTimeImageInit is left out because its failure does not end the program (tested below).
// "show" and the view calls after the last Recalb step are not made to fail here.
INSTANTIATE_TEST_SUITE_P(EachStep, StartupFailureTest,
                         ::testing::Values("InitFiles", "InitINI", "InitData",
                                           "RecalbLoadCrystalMotorPositions",
                                           "RealTimeInitInterface", "RealTimeSetDefaultState",
                                           "RecalbConfirmCrystalMotorPositions",
                                           "RecalbSaveCrystalMotorPositions"));

// An image failure returns ReducedState instead of ending the program. The call record stops at
// the image step, so timers, font and menus are never set up, and the busy depth stays at one
// instead of returning to zero.
TEST_F(StartupTest, AnImageFailureLeavesTheProgramOpenWithTimersOffAndTheBusyPointer) {
  settings().ImageInterfacePresent = true;
  hooks.failing = "RealTimeImageInit";
  EXPECT_EQ(runStartupSequence(hooks, view), StartupResult::ReducedState);
  EXPECT_EQ(hooks.calls.last(), "RealTimeImageInit");
  EXPECT_EQ(programEnd.calls, 0);
  EXPECT_EQ(op.busyDepth, 1);
}

// Pairs a seconds setting with the whole milliseconds it must turn into.
struct IntervalCase {
  float seconds;
  int milliseconds;
};

class TimerIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(TimerIntervalTest, WholeMillisecondsOfTheSecondsSetting) {
  EXPECT_EQ(secondsToWholeMilliseconds(GetParam().seconds), GetParam().milliseconds);
}

// 0.7f is stored just below 0.7, yet 700 is expected, so float error must not cost a millisecond.
// 1.0005f is stored just below 1.0005 and must give 1000, not 1001.
INSTANTIATE_TEST_SUITE_P(Settings, TimerIntervalTest,
                         ::testing::Values(IntervalCase{0.5f, 500}, IntervalCase{0.2f, 200},
                                           IntervalCase{0.1f, 100}, IntervalCase{10.0f, 10000},
                                           IntervalCase{0.7f, 700}, IntervalCase{0.3f, 300},
                                           IntervalCase{1.0005f, 1000}));

// Moves the two intervals and the font size away from the fixture values. The first timer argument
// follows LogWindowInterval (0.7 s gives 700) and the second follows RealTimeInterval (0.1 s gives
// 100).
TEST_F(StartupTest, TimerIntervalsComeFromTheSettings) {
  settings().LogWindowInterval = 0.7f;
  settings().RealTimeInterval = 0.1f;
  settings().AcquirePositionFontSize = 9;
  ASSERT_EQ(runStartupSequence(hooks, view), StartupResult::Completed);
  EXPECT_TRUE(hooks.calls.contains("startTimers(700,100)"));
  EXPECT_TRUE(hooks.calls.contains("positionFont(9)"));
}

// One shutdown case: the two settings, the hook made to fail (empty for none) and the full call
// list expected.
struct ShutdownCase {
  bool blankBeam;
  bool imagePresent;
  QString failing;
  QStringList expected;
};

// Takes only ShellFixture and builds its hooks and view inside each case, after the parameter's
// settings are applied.
class ShutdownTest : public ShellFixture, public ::testing::WithParamInterface<ShutdownCase> {};

TEST_P(ShutdownTest, StopsTheTimersFirstThenFollowsTheOrder) {
  const ShutdownCase& c = GetParam();
  settings().DefaultBlankBeamFlag = c.blankBeam;
  settings().ImageInterfacePresent = c.imagePresent;
  RecordingHooks hooks;
  hooks.failing = c.failing;
  RecordingView view(hooks.calls);
  runShutdownSequence(hooks, view);
  // Equality with the whole list checks the order and that no extra step ran.
  EXPECT_EQ(hooks.calls, c.expected);
  EXPECT_TRUE(op.boxes.empty());  // nothing is asked
}

// The blank-beam setting picks the argument of RealTimeFaraday: 1 when set, 2 when not. The image
// setting adds RealTimeImageClose after RealTimeCloseInterface. A failing image close leaves out
// stopLogTimer, while a failing interface close does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShutdownTest,
    ::testing::Values(ShutdownCase{true,
                                   false,
                                   {},
                                   {"stopTimers", "TransactionUnload(FormMAIN.Form_QueryUnload)",
                                    "RecalbSaveCrystalMotorPositionsAtExit", "RealTimeFaraday(1)",
                                    "RealTimeCloseInterface", "stopLogTimer"}},
                      ShutdownCase{
                          false,
                          true,
                          {},
                          {"stopTimers", "TransactionUnload(FormMAIN.Form_QueryUnload)",
                           "RecalbSaveCrystalMotorPositionsAtExit", "RealTimeFaraday(2)",
                           "RealTimeCloseInterface", "RealTimeImageClose", "stopLogTimer"}},
                      // A failed image close skips the last step.
                      ShutdownCase{true,
                                   true,
                                   "RealTimeImageClose",
                                   {"stopTimers", "TransactionUnload(FormMAIN.Form_QueryUnload)",
                                    "RecalbSaveCrystalMotorPositionsAtExit", "RealTimeFaraday(1)",
                                    "RealTimeCloseInterface", "RealTimeImageClose"}},
                      // The window closes whatever an earlier step reports.
                      ShutdownCase{true,
                                   false,
                                   "RealTimeCloseInterface",
                                   {"stopTimers", "TransactionUnload(FormMAIN.Form_QueryUnload)",
                                    "RecalbSaveCrystalMotorPositionsAtExit", "RealTimeFaraday(1)",
                                    "RealTimeCloseInterface", "stopLogTimer"}}));

}  // namespace
}  // namespace zalto::test
