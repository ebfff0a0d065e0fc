/*
 * Checks the motion routines against a recording driver that runs in virtual time: single and
 * combined moves, backlash and its skip flag, status and position reads, wrapping of the W axis,
 * position redefinition and crystal changes. MotionTest sets up a fixed instrument, makes the
 * driver stand on each target it is sent and stamps every call with the pump's clock. Tests then
 * compare the recorded call list and the gaps between calls. A table of EdgeCase rows runs through
 * one parameterised test; each row has its interface type, setup, action, expected success and
 * expected calls. The remaining tests cover waits, group jogs, reads and argument checks one by
 * one.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>
#include <vector>

#include "base/log.h"
#include "base/runflags.h"
#include "capturelog.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// One fixed spectrometer, two tunable ones (motors 1 and 2, scalers 2 and 3)
// and a four-axis stage: X = 3, Y = 4, Z = 5, W = 6.
// Spectrometers and stage 0 to 100 (W 0.5 to 4.5), each motor labelled "M<n>".
InstrumentSetup motionInstrument() {
  InstrumentSetup setup;
  setup.SpectrometerLimits = MotorLimits{0.0f, 100.0f};
  setup.AxisLimits = {{{0.0f, 100.0f}, {0.0f, 100.0f}, {0.0f, 100.0f}, {0.5f, 4.5f}}};
  // Labels format as "M" plus the motor number, which is how limit boxes name a motor, e.g. "motor
  // M1".
  setup.SpecLabel = setup.StageLabel = QStringLiteral("M%1");
  return setup;
}
const InstrumentSetup kInstrument = motionInstrument();
// Motor numbers come from the layout, but the expected calls rely on X to W being 3 to 6, such as
// "MoveMotor(6,2)" for W.
const MotorLayout kLayout{kInstrument.Tunable, kInstrument.Stage};
const int kX = kLayout.stageMotor(Axis::X);
const int kY = kLayout.stageMotor(Axis::Y);
const int kZ = kLayout.stageMotor(Axis::Z);
const int kW = kLayout.stageMotor(Axis::W);

// Gives floating seconds, so call gaps can be compared within the tolerance of expectGaps.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// Joins a list into one string, so a failed comparison prints the whole sequence.
std::string joined(const QStringList& calls) {
  return calls.join(QStringLiteral(" | ")).toStdString();
}

// Shares the instrument, the recording driver and the call stamps among tests. The using
// declarations bring op and pump into this public section, where the table's check functions use
// them through a MotionTest&.
class MotionTest : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    setUpInstrument(kInstrument);
    // Spectrometers flip between LIF and PET at position 50, the flip position the crystal tests
    // measure against.
    giveFlippingCrystals(kInstrument, QStringLiteral("LIF"), QStringLiteral("PET"), 50.0f);
    Settings& s = settings();
    // 0.2 s is the poll interval seen in the gaps below, and the step by which type 7's reread
    // waits grow.
    s.RealTimeInterval = 0.2f;
    // W has four index positions: targets are clamped to 4, and wrapped readings shift by 4.
    s.RotationMotorIndexNumber = 4;
    s.DebugMode = true;
    // Log output goes to captured, which log() joins with the text still pending.
    setLogView(&captured);
    Tables& t = tables();
    for (int m = 1; m <= kLayout.motorCount(); ++m) {
      // With a factor of 20 the expected calls show an overshoot of 5 on the 0 to 100 range, e.g.
      // 50 out to 55. A tolerance of 0.002 lets 45.005 count as a full 5 below 50.
      t.MotBacklashFactors[m] = 20.0f;
      t.MotTolerances[m] = 0.002f;
    }
    // W is never overshot: in the jogs it is either sent its base or left out.
    t.MotBacklashFactors[kW] = 0.0f;
    // Every motor starts idle, and type 0 is the default interface.
    allMotorsDone();
    use(0);
    // Every call is stamped with the virtual time, and the recorded motor
    // goes where it was last sent, so reads after a move see the target.
    driver.during = [this](const QString& routine) {
      // Each stamp pairs the call just recorded with the virtual time at which the driver ran it.
      stamps.push_back({driver.calls.last(), pump.now()});
      const QStringList args = argsOf(driver.calls.last());
      standOnTarget(driver, routine);
      // A combined stage move carries the mode first and then one position per axis. For example,
      // "MoveStageMotors(1,15,25,35,2)" puts X at 15 and W at 2.
      if (routine == QLatin1String("MoveStageMotors")) {
        for (int i = 0; i < MaxStageAxes; ++i)
          driver.positions[kLayout.stageMotorAt(i)] = args[1 + i].toFloat();
      }
      // Runs last, so a test's hook can override what standOnTarget just set.
      if (hook) hook(routine);
    };
  }

  void use(int type) {
    settings().InterfaceType = static_cast<int16_t>(type);
    installDriver(static_cast<Interface>(type), &driver);
  }

  // Takes the text between the first parenthesis and the last character. "MoveMotor(6,2)" gives 6
  // and 2, and a call without arguments gives a single empty string.
  static QStringList argsOf(const QString& call) {
    const qsizetype open = call.indexOf(QLatin1Char('('));
    return call.mid(open + 1, call.size() - open - 2).split(QLatin1Char(','));
  }

  // The calls without the mode and velocity questions every single move asks.
  QStringList motion() const {
    QStringList out;
    for (const QString& c : driver.calls) {
      if (c.startsWith(QLatin1String("GetOperatingMode")) ||
          c.startsWith(QLatin1String("GetVelocity")) ||
          c.startsWith(QLatin1String("SetOperatingMode")))
        continue;
      out << c;
    }
    return out;
  }

  // Seconds between the calls that start with prefix.
  std::vector<double> gaps(const QString& prefix) const {
    // The first matching call only sets the reference, so n matching calls give n - 1 gaps.
    std::vector<double> out;
    bool first = true;
    TimePoint last{};
    for (const auto& [call, at] : stamps) {
      if (!call.startsWith(prefix)) continue;
      if (!first) out.push_back(seconds(at - last));
      first = false;
      last = at;
    }
    return out;
  }

  // Pending text is included, so a message not yet flushed is still found.
  QString log() const { return captured.text + logState().LogPending; }

  CapturedLog captured;
  RecordingDriver driver;
  std::vector<std::pair<QString, TimePoint>> stamps;
  // Called from inside every driver call after the fixture's own work. Tests use it, together with
  // counter, to change what the driver answers partway through a sequence.
  std::function<void(const QString&)> hook;
  int counter = 0;
  using ShellFixture::op;
  using ShellFixture::pump;
};

// Checks the count first, so a missing or extra wait fails before any value is compared; each gap
// must then match to a microsecond.
void expectGaps(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

// ---- the motion rules as one table -------------------------------------

struct EdgeCase {
  const char* name;
  int type;
  // Optional setup run after use(type); null leaves the fixture as SetUp made it.
  std::function<void(MotionTest&)> arrange;
  std::function<bool()> act;
  bool succeeds;
  QStringList calls;  // the driver calls, less the mode and velocity questions
  // Optional further checks, run after the call-list and box checks.
  std::function<void(MotionTest&)> check;
};

// Lets gtest print a failing row by its name.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class MotionEdge : public MotionTest, public ::testing::WithParamInterface<EdgeCase> {};

// Shorthand for the shared instrument state that the rows seed and read.
InstrumentState& st() { return instrumentState(); }

// Written back by the W cases.
float gTarget = 0.0f;

// Row names become the instance names, so each must be unique and usable as an identifier.
const EdgeCase kEdgeCases[] = {
    {"WHalfRoundsToEven",
     0,
     [](MotionTest&) { tables().MotHiLimits[kW] = 10.0f; },
     [] {
       // These three rows raise W's high limit to 10 so the target passes the limit check and
       // reaches the rounding. Here 2.5 becomes 2 and 3.5 becomes 4, halves going to the even
       // index. The move writes the result back through the reference into gTarget.
       gTarget = 2.5f;
       return RealTimeMoveMotor(kW, gTarget);
     },
     true,
     {"MoveMotor(6,2)"},
     [](MotionTest&) { EXPECT_EQ(gTarget, 2.0f); }},
    {"WHalfRoundsUpToEven",
     0,
     [](MotionTest&) { tables().MotHiLimits[kW] = 10.0f; },
     [] {
       gTarget = 3.5f;
       return RealTimeMoveMotor(kW, gTarget);
     },
     true,
     {"MoveMotor(6,4)"},
     [](MotionTest&) { EXPECT_EQ(gTarget, 4.0f); }},
    {"WClampsToIndexCount",
     0,
     [](MotionTest&) { tables().MotHiLimits[kW] = 10.0f; },
     [] {
       // 7 passes the raised limit, so only the clamp to RotationMotorIndexNumber brings it to 4.
       gTarget = 7.0f;
       return RealTimeMoveMotor(kW, gTarget);
     },
     true,
     {"MoveMotor(6,4)"},
     [](MotionTest&) { EXPECT_EQ(gTarget, 4.0f); }},
    {"WReadingAboveHighWrapsForward",
     0,
     [](MotionTest& t) { t.driver.positions[kW] = 5.2f; },
     [] { return RealTimeGetMotorPosition(kW); },
     true,
     {"GetMotorPosition(6)", "shiftOrigin(6,-4)"},
     [](MotionTest&) { EXPECT_FLOAT_EQ(st().MotorPosition[kW], 1.2f); }},
    {"WReadingBelowLowWrapsBackward",
     0,
     [](MotionTest& t) {
       // The row before wraps a reading of 5.2, above W's 4.5, back by four indexes to 1.2. Here,
       // with direction type 1, a reading of 0.25 below 0.5 wraps forward by 4 to 4.25. The next
       // row, on type 7 with the direction type left unset, keeps 0.25 as read.
       settings().RotationMotorDirectionType = 1;
       t.driver.positions[kW] = 0.25f;
     },
     [] { return RealTimeGetMotorPosition(kW); },
     true,
     {"GetMotorPosition(6)", "shiftOrigin(6,4)"},
     [](MotionTest&) { EXPECT_FLOAT_EQ(st().MotorPosition[kW], 4.25f); }},
    {"WForwardOnlyKeepsLowReading",
     7,
     [](MotionTest& t) { t.driver.positions[kW] = 0.25f; },
     [] { return RealTimeGetMotorPosition(kW); },
     true,
     {"GetMotorPosition(6)"},
     [](MotionTest&) { EXPECT_FLOAT_EQ(st().MotorPosition[kW], 0.25f); }},
    {"DownwardPastBacklashSetsSkipAndBacklashDoesNothing",
     0,
     [](MotionTest&) { st().MotorPosition[1] = 50.0f; },
     [] {
       // From 50 down to 40 is further than the overshoot of 5, so the move sets the skip flag and
       // the backlash after it sends nothing.
       float target = 40.0f;
       return RealTimeMoveMotor(1, target) && RealTimeBacklash(1, 40.0f);
     },
     true,
     {"MoveMotor(1,40)"},
     [](MotionTest&) { EXPECT_TRUE(st().BacklashSkip[1]); }},
    {"UpwardClearsSkipAndBacklashOvershootsAndReturns",
     0,
     [](MotionTest&) {
       // Going up from 40 to 50 clears the seeded skip flag. The backlash then overshoots to 55,
       // waits until stopped, reads the position and comes back.
       st().MotorPosition[1] = 40.0f;
       st().BacklashSkip[1] = true;
     },
     [] {
       float target = 50.0f;
       if (!RealTimeMoveMotor(1, target)) return false;
       EXPECT_FALSE(st().BacklashSkip[1]);
       // The bookkeeping is put on the target by hand before the backlash, which starts from it.
       st().MotorPosition[1] = 50.0f;
       return RealTimeBacklash(1, 50.0f);
     },
     true,
     {"MoveMotor(1,50)", "MoveMotor(1,55)", "GetMotorStatus(1)", "GetMotorPosition(1)",
      "MoveMotor(1,50)", "GetMotorStatus(1)", "GetMotorPosition(1)"},
     [](MotionTest&) {
       EXPECT_EQ(st().MotorPosition[1], 50.0f);
       // The return from above approached downwards by the full distance.
       EXPECT_TRUE(st().BacklashSkip[1]);
     }},
    {"OvershootClampedAtHighLimit",
     0,
     [](MotionTest&) { st().MotorPosition[1] = 98.0f; },
     [] { return RealTimeBacklash(1, 98.0f); },
     true,
     {"MoveMotor(1,100)", "GetMotorStatus(1)", "GetMotorPosition(1)", "MoveMotor(1,98)",
      "GetMotorStatus(1)", "GetMotorPosition(1)"},
     nullptr},
    {"NegativeFactorOvershootsBelow",
     0,
     [](MotionTest&) {
       // A negative factor overshoots below, so 50 goes out to 45 first and comes back up. The row
       // before shows the upper side: 98 plus 5 is held at the high limit, 100.
       tables().MotBacklashFactors[1] = -20.0f;
       st().MotorPosition[1] = 50.0f;
     },
     [] { return RealTimeBacklash(1, 50.0f); },
     true,
     {"MoveMotor(1,45)", "GetMotorStatus(1)", "GetMotorPosition(1)", "MoveMotor(1,50)",
      "GetMotorStatus(1)", "GetMotorPosition(1)"},
     nullptr},
    {"NegativeFactorUpwardByTheDistanceSetsSkip",
     0,
     [](MotionTest&) {
       // With a negative factor, the approach that sets the flag is upward. Going from 45 to 50
       // covers the full 5, so the check alone sets the flag and sends nothing.
       tables().MotBacklashFactors[1] = -20.0f;
       st().MotorPosition[1] = 45.0f;
     },
     [] { return RealTimeCheckBacklash(1, 50.0f); },
     true,
     {},
     [](MotionTest&) { EXPECT_TRUE(st().BacklashSkip[1]); }},
    {"NegativeFactorUpwardWithinToleranceOfTheDistanceSetsSkip",
     0,
     [](MotionTest&) {
       // 45.005 is 4.995 short of 50, within tolerance of the full 5, so the flag is still set.
       tables().MotBacklashFactors[1] = -20.0f;
       st().MotorPosition[1] = 45.005f;
     },
     [] { return RealTimeCheckBacklash(1, 50.0f); },
     true,
     {},
     [](MotionTest&) { EXPECT_TRUE(st().BacklashSkip[1]); }},
    {"NegativeFactorUpwardShortOfTheDistanceClearsSkip",
     0,
     [](MotionTest&) {
       // 46 is only 4 below 50, so the seeded flag is cleared.
       tables().MotBacklashFactors[1] = -20.0f;
       st().MotorPosition[1] = 46.0f;
       st().BacklashSkip[1] = true;
     },
     [] { return RealTimeCheckBacklash(1, 50.0f); },
     true,
     {},
     [](MotionTest&) { EXPECT_FALSE(st().BacklashSkip[1]); }},
    {"NearZeroMoveKeepsSkip",
     0,
     [](MotionTest&) {
       // A move of 0.001 is still sent but leaves the skip flag as it was.
       st().MotorPosition[1] = 50.0f;
       st().BacklashSkip[1] = true;
     },
     [] {
       float target = 50.001f;
       return RealTimeMoveMotor(1, target);
     },
     true,
     {"MoveMotor(1,50.001)"},
     [](MotionTest&) { EXPECT_TRUE(st().BacklashSkip[1]); }},
    {"BacklashTypeTwoMakesNoMoves",
     0,
     [](MotionTest&) { settings().SpecBacklashType = 2; },
     [] { return RealTimeBacklash(1, 50.0f); },
     true,
     {},
     nullptr},
    {"BypassAcceptsOutOfLimits",
     0,
     [](MotionTest&) { st().SoftwareLimitBypass[1] = true; },
     [] {
       // With the software bypass, 120 passes the 0 to 100 limit and the motor is marked moving.
       // The row before shows SpecBacklashType 2 leaving the backlash with no moves at all.
       float target = 120.0f;
       return RealTimeMoveMotor(1, target);
     },
     true,
     {"MoveMotor(1,120)"},
     [](MotionTest&) { EXPECT_FALSE(st().MotorDone[1]); }},
    {"OutOfLimitsRefusedBeamBlanked",
     0,
     nullptr,
     [] {
       // Without the bypass the same target is refused. The beam is blanked, the motor stays
       // marked done, and one box names the position, the motor's label and its limits, each
       // number with a leading space.
       float target = 120.0f;
       return RealTimeMoveMotor(1, target);
     },
     false,
     {"Faraday(1)"},
     [](MotionTest& t) {
       auto& boxes = t.op.boxes;
       ASSERT_EQ(boxes.size(), 1u);
       EXPECT_EQ(boxes[0].text, QStringLiteral("Motor position  120 to move to is out of limits "
                                               "for motor M1 (must be between  0 and  100)"));
       EXPECT_EQ(boxes[0].title, QStringLiteral("RealTimeMoveMotor"));
       EXPECT_TRUE(st().MotorDone[1]);
     }},
    {"TypeOneStoresReadingOutOfLimits",
     1,
     [](MotionTest& t) { t.driver.positions[kX] = 120.0f; },
     [] { return RealTimeGetMotorPosition(kX); },
     true,
     {"GetMotorPosition(3)"},
     [](MotionTest&) { EXPECT_EQ(st().MotorPosition[kX], 120.0f); }},
    {"TypeZeroStoresReadingOutOfLimits",
     0,
     [](MotionTest& t) { t.driver.positions[kX] = -3.0f; },
     [] { return RealTimeGetMotorPosition(kX); },
     true,
     {"GetMotorPosition(3)"},
     [](MotionTest&) { EXPECT_EQ(st().MotorPosition[kX], -3.0f); }},
    {"TypeSevenRereadsThreeTimesThenFails",
     7,
     [](MotionTest& t) {
       // Type 7 rereads an out-of-limits value three more times, waiting 0.2, 0.4 and then 0.6 s
       // before each. It then blanks the beam, shows a box and logs the attempt, leaving the
       // stored 10 untouched. The two rows before show types 0 and 1 storing such a reading as it
       // is.
       t.driver.positions[kX] = 120.0f;
       st().MotorPosition[kX] = 10.0f;
     },
     [] { return RealTimeGetMotorPosition(kX); },
     false,
     {"GetMotorPosition(3)", "GetMotorPosition(3)", "GetMotorPosition(3)", "GetMotorPosition(3)",
      "Faraday(1)"},
     [](MotionTest& t) {
       auto& e = t;
       EXPECT_EQ(st().MotorPosition[kX], 10.0f);
       expectGaps(e.gaps(QStringLiteral("GetMotorPosition")), {0.2, 0.4, 0.6});
       ASSERT_EQ(e.op.boxes.size(), 1u);
       EXPECT_EQ(e.op.boxes[0].text,
                 QStringLiteral("Motor position  120 is out of limits for motor M3 (must be "
                                "between  0 and  100)"));
       EXPECT_EQ(e.op.boxes[0].title, QStringLiteral("RealTimeGetMotorPosition"));
       EXPECT_TRUE(e.log().contains(
           QStringLiteral("WARNING in RealTimeGetPosition- position  120, is out of bounds for "
                          "motor  3 in RealTimeGetMotorPosition (attempt  3)")));
     }},
    {"TypeSevenRereadComesBackInBounds",
     7,
     [](MotionTest& t) {
       // The hook counts position reads and changes the answer during the second, so the first
       // reread returns 12, which is stored without a box.
       auto& e = t;
       e.driver.positions[kX] = 120.0f;
       // The second answer is a sane one.
       e.hook = [&e](const QString& r) {
         if (r == QLatin1String("GetMotorPosition") && ++e.counter == 2)
           e.driver.positions[kX] = 12.0f;
       };
     },
     [] { return RealTimeGetMotorPosition(kX); },
     true,
     {"GetMotorPosition(3)", "GetMotorPosition(3)"},
     [](MotionTest&) { EXPECT_EQ(st().MotorPosition[kX], 12.0f); }},
    {"TypeSixRecoversAtAttemptsTwoAndThree",
     6,
     [](MotionTest& t) { t.driver.positions[kX] = 120.0f; },
     [] { return RealTimeGetMotorPosition(kX); },
     false,
     {"GetMotorPosition(3)", "GetMotorPosition(3)", "recoverPositionRead(3,2)",
      "GetMotorPosition(3)", "recoverPositionRead(3,3)", "GetMotorPosition(3)", "Faraday(1)"},
     [](MotionTest& t) {
       // Type 6 calls recoverPositionRead before the second and third rereads. Those gaps are five
       // seconds longer than type 7's 0.4 and 0.6.
       auto& e = t;
       expectGaps(e.gaps(QStringLiteral("GetMotorPosition")), {0.2, 5.4, 5.6});
     }},
};

// Every row goes through the same steps: set the interface type, run the optional setup and the
// action, then check success, the calls without the mode and velocity questions, and that a
// successful row shows no box.
TEST_P(MotionEdge, FollowsTheMotionRules) {
  const EdgeCase& c = GetParam();
  use(c.type);
  if (c.arrange) c.arrange(*this);
  EXPECT_EQ(c.act(), c.succeeds);
  EXPECT_EQ(joined(motion()), joined(c.calls));
  if (c.succeeds) {
    // The message is built only when the expectation fails, so front() is called only when a box
    // exists.
    EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  }
  if (c.check) c.check(*this);
}

// Names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Table, MotionEdge, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- waits ----------------------------------------------------------------

TEST_F(MotionTest, BacklashPollsEveryIntervalUntilStopped) {
  // The bookkeeping is seeded at 50, so the overshoot goes to 55.
  st().MotorPosition[1] = 50.0f;
  // Each leg reports moving twice before it stops.
  hook = [this](const QString& r) {
    // The counter restarts at each leg's move, so the third status query of each leg is the first
    // to report stopped.
    if (r == QLatin1String("MoveMotor")) counter = 0;
    if (r == QLatin1String("GetMotorStatus")) driver.stopped[1] = ++counter > 2;
  };
  ASSERT_TRUE(RealTimeBacklash(1, 50.0f));
  EXPECT_EQ(joined(motion()), joined({"MoveMotor(1,55)", "GetMotorStatus(1)", "GetMotorStatus(1)",
                                      "GetMotorStatus(1)", "GetMotorPosition(1)", "MoveMotor(1,50)",
                                      "GetMotorStatus(1)", "GetMotorStatus(1)", "GetMotorStatus(1)",
                                      "GetMotorPosition(1)"}));
  // Polls are 0.2 s apart within a leg. The 0.0 runs from the last poll of the first leg, through
  // its read and the return move, to the first poll of the second leg. So no wait follows a stop
  // or comes before a leg's first poll.
  expectGaps(gaps(QStringLiteral("GetMotorStatus")), {0.2, 0.2, 0.0, 0.2, 0.2});
  EXPECT_TRUE(st().MotorDone[1]);
  EXPECT_TRUE(log().contains(QStringLiteral("Performing backlash on motor  1 at  50")));
}

TEST_F(MotionTest, CancelDuringBacklashWaitFailsWithoutReturning) {
  // The driver never reports stopped, and the cancel flag goes up at 0.3 s, during the wait after
  // the poll at 0.2. The backlash then fails with no third poll, no return move and no box.
  st().MotorPosition[1] = 50.0f;
  driver.stopped[1] = false;
  pump.scheduleAfter(secondsToDuration(0.3), [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(RealTimeBacklash(1, 50.0f));
  EXPECT_EQ(joined(motion()),
            joined({"MoveMotor(1,55)", "GetMotorStatus(1)", "GetMotorStatus(1)"}));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(MotionTest, BacklashOnAnInterfaceWithoutStatusTakesTheMotorAsStopped) {
  // A missing routine still appears in the call list. Each leg asks once, takes the motor as
  // stopped and reads its position, with no further polls.
  driver.missing << QStringLiteral("GetMotorStatus");
  st().MotorPosition[kX] = 50.0f;
  ASSERT_TRUE(RealTimeBacklash(kX, 50.0f));
  EXPECT_EQ(joined(motion()),
            joined({"MoveMotor(3,55)", "GetMotorStatus(3)", "GetMotorPosition(3)",
                    "MoveMotor(3,50)", "GetMotorStatus(3)", "GetMotorPosition(3)"}));
}

TEST_F(MotionTest, GroupJogMovesTheStageAtOnceAndWaitsForAFullStoppedPass) {
  // With stage hardware present, group 2 reads X, Y and Z and moves all axes in one call to 5
  // above their positions. W is sent at its stored 2 since its factor is 0. All axes then return
  // to their bases.
  settings().MoveAllStageMotorsHardwarePresent = true;
  driver.positions[kX] = 10.0f;
  driver.positions[kY] = 20.0f;
  driver.positions[kZ] = 30.0f;
  st().MotorPosition[kW] = 2.0f;
  // Y is still moving at the first pass after each move.
  hook = [this](const QString& r) {
    if (r == QLatin1String("MoveStageMotors")) counter = 0;
    // The counter counts every status query after a stage move. Only the second query, Y's in the
    // first pass, sees Y moving.
    if (r == QLatin1String("GetMotorStatus")) driver.stopped[kY] = ++counter != 2;
  };
  ASSERT_TRUE(RealTimeBacklashSpecStage(2, 0.0f, 0.0f, 0.0f, 0.0f));
  // A pass polls X, Y and Z and reads only the axes found stopped; W is neither polled nor read.
  // After the pass with Y moving, one wait and a pass with all axes stopped end the leg.
  const QStringList pass = {"GetMotorStatus(3)", "GetMotorPosition(3)", "GetMotorStatus(4)",
                            "GetMotorStatus(5)", "GetMotorPosition(5)"};
  const QStringList fullPass = {"GetMotorStatus(3)", "GetMotorPosition(3)",
                                "GetMotorStatus(4)", "GetMotorPosition(4)",
                                "GetMotorStatus(5)", "GetMotorPosition(5)"};
  QStringList expected = {"GetMotorPosition(3)", "GetMotorPosition(4)", "GetMotorPosition(5)",
                          "MoveStageMotors(1,15,25,35,2)"};
  expected << pass << fullPass << "MoveStageMotors(1,10,20,30,2)" << pass << fullPass;
  EXPECT_EQ(joined(motion()), joined(expected));
  // X is back at its base of 10.
  EXPECT_EQ(st().MotorPosition[kX], 10.0f);
  EXPECT_TRUE(log().contains(QStringLiteral("Performing stage jog...")));
  // The only wait of each move is the one after Y was found moving.
  expectGaps(gaps(QStringLiteral("MoveStageMotors")), {0.2});
}

TEST_F(MotionTest, GroupJogOfSpectrometersMovesEachAndStageJogTakesGivenBases) {
  // Group 1 moves each spectrometer on its own even with stage hardware present, all overshoots
  // first and then all returns.
  settings().MoveAllStageMotorsHardwarePresent = true;
  driver.positions[1] = 40.0f;
  driver.positions[2] = 60.0f;
  ASSERT_TRUE(RealTimeBacklashSpecStage(1, 0.0f, 0.0f, 0.0f, 0.0f));
  QStringList moves = motion().filter(QStringLiteral("Move"));
  EXPECT_EQ(joined(moves),
            joined({"MoveMotor(1,45)", "MoveMotor(2,65)", "MoveMotor(1,40)", "MoveMotor(2,60)"}));

  driver.calls.clear();
  // Without the hardware, group 3 jogs X, Y and Z from the given bases one motor at a time. Y's
  // negative factor takes it to 17, Z's 104 is held at 100, and W is not moved.
  settings().MoveAllStageMotorsHardwarePresent = false;
  tables().MotBacklashFactors[kY] = -20.0f;
  ASSERT_TRUE(RealTimeBacklashSpecStage(3, 11.0f, 22.0f, 99.0f, 3.0f));
  moves = motion().filter(QStringLiteral("Move"));
  EXPECT_EQ(joined(moves), joined({"MoveMotor(3,16)", "MoveMotor(4,17)", "MoveMotor(5,100)",
                                   "MoveMotor(3,11)", "MoveMotor(4,22)", "MoveMotor(5,99)"}));
}

TEST_F(MotionTest, JogOfAGroupWithoutBacklashMovesNothing) {
  // Backlash type 2 on both groups makes jogs 1 and 2 send nothing, not even the initial reads.
  settings().SpecBacklashType = 2;
  settings().StageBacklashType = 2;
  ASSERT_TRUE(RealTimeBacklashSpecStage(1, 0, 0, 0, 0));
  ASSERT_TRUE(RealTimeBacklashSpecStage(2, 0, 0, 0, 0));
  EXPECT_TRUE(driver.calls.isEmpty());
  // The automation's jog to given positions has no such exception.
  ASSERT_TRUE(RealTimeBacklashSpecStage(3, 1, 2, 3, 0));
  EXPECT_FALSE(motion().filter(QStringLiteral("MoveMotor")).isEmpty());
}

// ---- moves -----------------------------------------------------------------

TEST_F(MotionTest, VelocityModeLeavesTheMotorAlone) {
  // In velocity mode at -1500 the move is refused with two beeps and a logged warning. No box is
  // shown, and the motor is left idle.
  driver.operatingMode = OperatingMode::Velocity;
  driver.velocity = -1500.0f;
  float target = 30.0f;
  ASSERT_TRUE(RealTimeMoveMotor(kX, target));
  EXPECT_EQ(joined(driver.calls), joined({"GetOperatingMode(3)", "GetVelocity(3)"}));
  EXPECT_TRUE(st().MotorDone[kX]);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(op.beeps, 2);
  EXPECT_TRUE(log().contains(QStringLiteral(
      "Warning in RealTimeMoveMotor: cannot move motor  3 to a new position because it is still "
      "moving in velocity mode (Velocity=-1500)")));

  driver.calls.clear();
  // At a velocity of 1000 the motor is switched to position mode (0, as the log shows) and the
  // move is sent, marking the motor moving.
  driver.velocity = 1000.0f;
  ASSERT_TRUE(RealTimeMoveMotor(kX, target));
  EXPECT_EQ(joined(driver.calls), joined({"GetOperatingMode(3)", "GetVelocity(3)",
                                          "SetOperatingMode(3,0)", "MoveMotor(3,30)"}));
  EXPECT_FALSE(st().MotorDone[kX]);
  EXPECT_TRUE(log().contains(QStringLiteral("Moving motor  3 from  0 to  30")));
  EXPECT_TRUE(log().contains(
      QStringLiteral("Getting motor  3, operating mode:  1 (position=0, velocity=1)")));
  EXPECT_TRUE(log().contains(QStringLiteral("Getting motor  3, velocity:  1000")));
  EXPECT_TRUE(log().contains(
      QStringLiteral("Setting motor  3, operating mode:  0 (position=0, velocity=1)")));
}

TEST_F(MotionTest, CombinedStageMoveChecksEachAxisAndRoundsW) {
  // Mode AllAxes sends one call with first argument 0, rounds W's 2.5 to 2, and marks all four
  // axes moving.
  st().MotorPosition[kX] = 1.0f;
  st().MotorPosition[kY] = 2.0f;
  st().MotorPosition[kZ] = 3.0f;
  st().MotorPosition[kW] = 1.0f;
  ASSERT_TRUE(RealTimeMoveStageMotors(StageMoveMode::AllAxes, 10.0f, 20.0f, 30.0f, 2.5f));
  EXPECT_EQ(joined(driver.calls), joined({"MoveStageMotors(0,10,20,30,2)"}));
  EXPECT_TRUE(log().contains(
      QStringLiteral("Moving stage motors from  1 to  10,  2 to  20,  3 to  30,  1 to  2")));
  for (int m = kX; m <= kW; ++m) EXPECT_FALSE(st().MotorDone[m]) << m;

  // Mode 1 leaves W out of the checks and the bookkeeping.
  st().MotorDone[kW] = true;
  // WithoutW ignores W's 99, which is outside its limits, and leaves W's done flag alone.
  ASSERT_TRUE(RealTimeMoveStageMotors(StageMoveMode::WithoutW, 10.0f, 20.0f, 30.0f, 99.0f));
  EXPECT_TRUE(st().MotorDone[kW]);

  driver.calls.clear();
  // Z at 130 fails the per-axis check: the beam is blanked, one box names the axis, and nothing is
  // sent.
  EXPECT_FALSE(RealTimeMoveStageMotors(StageMoveMode::AllAxes, 10.0f, 20.0f, 130.0f, 2.0f));
  EXPECT_EQ(joined(driver.calls), joined({"Faraday(1)"}));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Z motor position  130 to move to is out of limits "
                                             "(must be between  0 and  100)"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("RealTimeMoveStageMotors"));
}

// ---- status and reads --------------------------------------------------------

struct StatusCase {
  int type;
  bool stopped;
  bool reads;
};

TEST_F(MotionTest, StatusRefreshesThePositionWhenStoppedOrOnTypesSixAndSeven) {
  // Type 0 reads the position only when the motor has stopped. Type 1 does not read while the
  // motor moves, type 5 reads once it has stopped, and types 6 and 7 read even while it moves. The
  // trace is the type times ten plus the stopped flag.
  const StatusCase cases[] = {{0, true, true},  {0, false, false}, {1, false, false},
                              {6, false, true}, {7, false, true},  {5, true, true}};
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.stopped);
    use(c.type);
    driver.calls.clear();
    driver.stopped[kX] = c.stopped;
    driver.positions[kX] = 42.0f;
    st().MotorPosition[kX] = 0.0f;
    // Preset to the opposite of the answer, so the call must write it.
    bool stopped = !c.stopped;
    ASSERT_TRUE(RealTimeGetMotorStatus(kX, stopped));
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(st().MotorDone[kX], c.stopped);
    EXPECT_EQ(driver.calls.contains(QStringLiteral("GetMotorPosition(3)")), c.reads);
    EXPECT_EQ(st().MotorPosition[kX], c.reads ? 42.0f : 0.0f);
  }
}

TEST_F(MotionTest, RefreshReadsTheStageAtOnceAndTheCrystals) {
  // With stage hardware, the refresh reads both spectrometers one by one, then the stage in one
  // combined call, then each spectrometer's crystal.
  settings().MoveAllStageMotorsHardwarePresent = true;
  driver.positions[1] = 11.0f;
  driver.positions[2] = 12.0f;
  // Negative keys hold the answers of the combined read, -1 for X through -4 for W, as the
  // expected 13 to 15 for X to Z show.
  driver.positions[-1] = 13.0f;
  driver.positions[-2] = 14.0f;
  driver.positions[-3] = 15.0f;
  driver.positions[-4] = 5.5f;  // past the W high limit: one turn back
  driver.crystals[1] = QStringLiteral("PET");
  driver.crystals[2] = QStringLiteral("LIF");
  ASSERT_TRUE(RealTimeGetAllPositions());
  EXPECT_EQ(joined(driver.calls),
            joined({"GetMotorPosition(1)", "GetMotorPosition(2)", "GetStageMotorPositions()",
                    "shiftOrigin(6,-4)", "GetCrystalPosition(1)", "GetCrystalPosition(2)"}));
  // Index 0 is unused because motors count from 1; W's 5.5 is stored as 1.5 after the shift.
  const float expected[] = {0.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 1.5f};
  for (int m = 1; m <= kW; ++m) EXPECT_EQ(st().MotorPosition[m], expected[m]) << m;
  EXPECT_EQ(st().CurrentCrystal[1], QStringLiteral("PET"));
  EXPECT_EQ(st().CurrentCrystal[2], QStringLiteral("LIF"));
  // The combined read also fills RefreshedPosition.
  EXPECT_EQ(st().RefreshedPosition[kY], 14.0f);
}

TEST_F(MotionTest, CombinedReadWithoutARoutineStoresZeros) {
  // Without the combined routine every stage axis is stored as 0, replacing the seeded 7.
  driver.missing << QStringLiteral("GetStageMotorPositions");
  for (int m = kX; m <= kW; ++m) st().MotorPosition[m] = 7.0f;
  ASSERT_TRUE(RealTimeGetStageMotorPositions());
  for (int m = kX; m <= kW; ++m) EXPECT_EQ(st().MotorPosition[m], 0.0f) << m;
}

TEST_F(MotionTest, SingleRefreshReadsEveryMotorWithTheHourglassOnSlowInterfaces) {
  // Type 2 without stage hardware reads all six motors one by one. This happens inside a busy
  // indication exactly one level deep, which is gone afterwards.
  use(2);
  for (int m = 1; m <= kW; ++m) driver.positions[m] = 1.0f;
  int deepest = 0;
  hook = [&](const QString&) { deepest = std::max(deepest, op.busyDepth); };
  ASSERT_TRUE(RealTimeGetAllPositions());
  EXPECT_EQ(driver.calls.filter(QStringLiteral("GetMotorPosition")).size(), 6);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(op.busyDepth, 0);
}

// ---- redefining a position -----------------------------------------------------

struct SetMotorCase {
  int motor;
  bool readOnlySpec;
  bool readOnlyStage;
  bool sends;
};

TEST_F(MotionTest, SetMotorRespectsReadOnlyPositions) {
  // Read-only spectrometer positions stop the send for motor 1, and read-only stage positions stop
  // it for X. With both off, W's position is sent. The bookkeeping takes 3 in every case, and the
  // trace is the motor times 100 plus both flags.
  const SetMotorCase cases[] = {{1, true, false, false},
                                {1, false, true, true},
                                {kX, false, true, false},
                                {kX, true, false, true},
                                {kW, false, false, true}};
  for (const SetMotorCase& c : cases) {
    SCOPED_TRACE(c.motor * 100 + c.readOnlySpec * 10 + c.readOnlyStage);
    settings().ReadOnlySpecPositions = c.readOnlySpec;
    settings().ReadOnlyStagePositions = c.readOnlyStage;
    driver.calls.clear();
    ASSERT_TRUE(RealTimeSetMotor(c.motor, 3.0f));
    EXPECT_EQ(st().MotorPosition[c.motor], 3.0f);
    EXPECT_EQ(joined(driver.calls),
              c.sends ? joined({QStringLiteral("SetMotor(%1,3)").arg(c.motor)}) : std::string());
  }
  EXPECT_TRUE(log().contains(QStringLiteral("Motor  6 position set to  3")));

  driver.calls.clear();
  // -1 is below motor 1's limit: the beam is blanked, a box is shown, and the stored 3 is kept.
  EXPECT_FALSE(RealTimeSetMotor(1, -1.0f));
  EXPECT_EQ(joined(driver.calls), joined({"Faraday(1)"}));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Motor position -1 to set is out of limits for "
                                             "motor M1 (must be between  0 and  100)"));
  EXPECT_EQ(st().MotorPosition[1], 3.0f);
}

// ---- argument checks -------------------------------------------------------------

struct BadNumberCase {
  const char* title;
  const char* text;
  std::function<bool(int)> act;
  int low;   // just below the valid range
  int high;  // just above it
};

TEST_F(MotionTest, BadNumbersBlankTheBeamBeforeTheWarningAndSendNothing) {
  // Each pair lies just outside the accepted range. Motors run 1 to 6, tunable spectrometers 1 to
  // 2 for crystal change and status, and 1 to 3 for crystal position. The texts differ between
  // routines.
  const BadNumberCase cases[] = {
      {"RealTimeMoveMotor", "Bad motor number",
       [](int m) {
         float t = 1;
         return RealTimeMoveMotor(m, t);
       },
       0, 7},
      {"RealTimeGetMotorPosition", "Bad motor number",
       [](int m) { return RealTimeGetMotorPosition(m); }, 0, 7},
      {"RealTimeGetMotorStatus", "Bad motor number",
       [](int m) {
         bool s = false;
         return RealTimeGetMotorStatus(m, s);
       },
       0, 7},
      {"RealTimeSetMotor", "Bad motor number", [](int m) { return RealTimeSetMotor(m, 1); }, 0, 7},
      {"RealTimeChangeSpeed", "Invalid motor number",
       [](int m) { return RealTimeChangeSpeed(m, 50); }, 0, 7},
      {"RealTimeBacklash", "Invalid motor number", [](int m) { return RealTimeBacklash(m, 1); }, 0,
       7},
      {"RealTimeChangeCrystal", "Invalid motor number",
       [](int m) { return RealTimeChangeCrystal(m, QStringLiteral("LIF")); }, 0, 3},
      {"RealTimeGetCrystalStatus", "Invalid motor number",
       [](int m) {
         bool d = false;
         return RealTimeGetCrystalStatus(m, d);
       },
       0, 3},
      {"RealTimeGetCrystalPosition", "Bad motor number",
       [](int m) {
         QString c;
         return RealtimeGetCrystalPosition(m, c);
       },
       0, 4},
  };
  for (const BadNumberCase& c : cases) {
    for (const int number : {c.low, c.high}) {
      SCOPED_TRACE(std::string(c.title) + " " + std::to_string(number));
      driver.calls.clear();
      op.boxes.clear();
      // Set when the Faraday call finds a box already shown; the box must come after the blanking.
      bool boxBeforeFaraday = false;
      hook = [&](const QString& r) {
        if (r == QLatin1String("Faraday")) boxBeforeFaraday = !op.boxes.empty();
      };
      EXPECT_FALSE(c.act(number));
      EXPECT_EQ(joined(driver.calls), joined({"Faraday(1)"}));
      EXPECT_FALSE(boxBeforeFaraday);
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].title, QString::fromLatin1(c.title));
      EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));
      // Every refusal here uses flags 48.
      EXPECT_EQ(op.boxes[0].flags, 48);
    }
  }
}

// ---- operations an interface may lack ----------------------------------------------

TEST_F(MotionTest, OperationsWithoutARoutineChangeNothing) {
  // With these routines missing, every call below succeeds and leaves each motor's done flag,
  // position and skip flag as in the snapshot taken after seeding. The readings come back as 0 and
  // Position.
  driver.missing << QStringLiteral("MoveStageMotors") << QStringLiteral("PauseMotor")
                 << QStringLiteral("ChangeSpeed") << QStringLiteral("FreeAllMotors")
                 << QStringLiteral("UpdateConversion") << QStringLiteral("GetVelocity")
                 << QStringLiteral("GetOperatingMode") << QStringLiteral("SetOperatingMode")
                 << QStringLiteral("GetMotorStatus");
  for (int m = kX; m <= kZ; ++m) st().BacklashSkip[m] = true;
  const InstrumentState before = st();
  ASSERT_TRUE(RealTimeMoveStageMotors(StageMoveMode::WithoutW, 10.0f, 10.0f, 10.0f, 2.0f));
  ASSERT_TRUE(RealTimePauseMotor(1, true, 0.0f));
  ASSERT_TRUE(RealTimeChangeSpeed(1, 50.0f));
  ASSERT_TRUE(RealTimeFreeAllMotors());
  ASSERT_TRUE(RealTimeUpdateConversion(1, QStringLiteral("PET")));
  ASSERT_TRUE(RealTimeSetOperatingMode(1, OperatingMode::Velocity));
  float velocity = 7.0f;
  OperatingMode mode = OperatingMode::Velocity;
  ASSERT_TRUE(RealTimeGetVelocity(1, velocity));
  ASSERT_TRUE(RealTimeGetOperatingMode(1, mode));
  EXPECT_EQ(velocity, 0.0f);
  EXPECT_EQ(mode, OperatingMode::Position);
  for (int m = 1; m <= MaxMotors; ++m) {
    EXPECT_EQ(st().MotorDone[m], before.MotorDone[m]) << m;
    EXPECT_EQ(st().MotorPosition[m], before.MotorPosition[m]) << m;
    EXPECT_EQ(st().BacklashSkip[m], before.BacklashSkip[m]) << m;
  }
  // A status query without a routine answers what it was given, and a motor
  // taken as stopped has its position read.
  bool stopped = false;
  ASSERT_TRUE(RealTimeGetMotorStatus(kX, stopped));
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(st().MotorDone[kX]);
  EXPECT_FALSE(driver.calls.contains(QStringLiteral("GetMotorPosition(3)")));
  stopped = true;
  ASSERT_TRUE(RealTimeGetMotorStatus(kX, stopped));
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(st().MotorDone[kX]);
  EXPECT_TRUE(driver.calls.contains(QStringLiteral("GetMotorPosition(3)")));
  EXPECT_TRUE(op.boxes.empty());
  // The log still reports freeing the motors and the zero velocity.
  EXPECT_TRUE(log().contains(QStringLiteral("All motors free")));
  EXPECT_TRUE(log().contains(QStringLiteral("Getting motor  1, velocity:  0")));
}

TEST_F(MotionTest, SingleMoveWithoutARoutineLeavesTheMotorIdle) {
  // Without MoveMotor the move is still attempted and recorded, but the motor stays idle and keeps
  // its skip flag.
  driver.missing << QStringLiteral("MoveMotor");
  st().MotorPosition[kX] = 50.0f;
  st().BacklashSkip[kX] = true;
  float target = 70.0f;
  ASSERT_TRUE(RealTimeMoveMotor(kX, target));
  EXPECT_TRUE(st().MotorDone[kX]);
  EXPECT_TRUE(st().BacklashSkip[kX]);
  EXPECT_TRUE(driver.calls.contains(QStringLiteral("MoveMotor(3,70)")));
}

TEST_F(MotionTest, StopAllClearsEveryBypassFirst) {
  // The hook checks, from inside the StopAllMotors call, that every software and hardware bypass
  // is already down.
  bool clearedFirst = false;
  for (int m = 1; m <= MaxMotors; ++m) {
    st().SoftwareLimitBypass[m] = true;
    st().HardwareLimitBypass[m] = true;
  }
  hook = [&](const QString& r) {
    if (r != QLatin1String("StopAllMotors")) return;
    clearedFirst = true;
    for (int m = 1; m <= MaxMotors; ++m)
      clearedFirst = clearedFirst && !st().SoftwareLimitBypass[m] && !st().HardwareLimitBypass[m];
  };
  ASSERT_TRUE(RealTimeStopAllMotors());
  EXPECT_TRUE(clearedFirst);
  EXPECT_TRUE(log().contains(QStringLiteral("All motors stopped")));
}

// ---- crystals ----------------------------------------------------------------------

struct FlipCase {
  int flipType;
  float position;  // the flip position is 50, the tolerance 0.002: 0.1 either way
  bool accepted;
};

TEST_F(MotionTest, CrystalChangeChecksTheFlipPositionByType) {
  // Flip types 0 and 1 accept any position, and type 2 needs 50 within 0.1 either way. Type 3
  // accepts from 49.9 up, and type 4 up to 50.1. Type 0 records the request without sending it.
  const FlipCase cases[] = {
      {0, 10.0f, true},   {1, 10.0f, true},   {2, 50.09f, true}, {2, 49.91f, true},
      {2, 50.11f, false}, {2, 49.89f, false}, {3, 49.91f, true}, {3, 80.0f, true},
      {3, 49.89f, false}, {4, 50.09f, true},  {4, 10.0f, true},  {4, 50.11f, false},
  };
  for (const FlipCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.flipType) + " at " + std::to_string(c.position));
    // Spectrometer 1 works through scaler 2, so its flip type is entry 2.
    tables().ScalCrystalFlipFlags[2] = static_cast<int16_t>(c.flipType);
    st().MotorPosition[1] = c.position;
    st().RequestedCrystal[1] = QStringLiteral("LIF");
    driver.calls.clear();
    op.boxes.clear();
    EXPECT_EQ(RealTimeChangeCrystal(1, QStringLiteral("PET")), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(st().RequestedCrystal[1], QStringLiteral("PET"));
      EXPECT_EQ(joined(driver.calls),
                c.flipType == 0 ? std::string() : joined({"ChangeCrystal(1,PET)"}));
      EXPECT_TRUE(op.boxes.empty());
    } else {
      // A refused change keeps the old request, blanks the beam and shows one box.
      EXPECT_EQ(st().RequestedCrystal[1], QStringLiteral("LIF"));
      EXPECT_EQ(joined(driver.calls), joined({"Faraday(1)"}));
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text,
                QStringLiteral("Spectrometer  1 is not in a valid crystal flip position"));
    }
  }
  EXPECT_TRUE(log().contains(QStringLiteral("Changing crystal on spectrometer  1 to PET")));
}

TEST_F(MotionTest, CrystalNamesAreChecked) {
  // A blank name and a name missing from the list are each refused, with the beam blanked and a
  // box shown.
  EXPECT_FALSE(RealTimeChangeCrystal(2, QStringLiteral("  ")));
  EXPECT_FALSE(RealTimeChangeCrystal(2, QStringLiteral("TAP")));
  EXPECT_EQ(joined(driver.calls), joined({"Faraday(1)", "Faraday(1)"}));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Crystal name on spectrometer  2 is blank"));
  EXPECT_EQ(op.boxes[1].text,
            QStringLiteral("Crystal TAP is not a valid crystal for spectrometer  2"));
  EXPECT_EQ(op.boxes[1].title, QStringLiteral("RealTimeChangeCrystal"));
  // Looked up by scaler: the list of spectrometer 2 is scaler 3's.
  tables().ScalCrystalNames[3][1] = QStringLiteral("TAP");
  EXPECT_TRUE(RealTimeChangeCrystal(2, QStringLiteral("TAP")));
}

TEST_F(MotionTest, CrystalStatusTakesTheRequestedCrystalWhenDone) {
  // Flip type 0 records PET as requested without a driver call.
  tables().ScalCrystalFlipFlags[2] = 0;
  ASSERT_TRUE(RealTimeChangeCrystal(1, QStringLiteral("PET")));
  EXPECT_TRUE(driver.calls.isEmpty());
  st().CurrentCrystal[1] = QStringLiteral("LIF");

  driver.crystalDone[1] = false;
  bool done = true;
  // While the change is not done the current crystal stays LIF; once it is done, the requested PET
  // becomes current.
  ASSERT_TRUE(RealTimeGetCrystalStatus(1, done));
  EXPECT_FALSE(done);
  EXPECT_EQ(st().CurrentCrystal[1], QStringLiteral("LIF"));

  driver.crystalDone[1] = true;
  ASSERT_TRUE(RealTimeGetCrystalStatus(1, done));
  EXPECT_TRUE(done);
  EXPECT_EQ(st().CurrentCrystal[1], QStringLiteral("PET"));
  EXPECT_EQ(joined(driver.calls), joined({"GetCrystalStatus(1)", "GetCrystalStatus(1)"}));
}

TEST_F(MotionTest, CrystalPositionOfAFixedSpectrometerNumberIsBlank) {
  // Spectrometer 1 asks the driver.
  driver.crystals[1] = QStringLiteral("PET");
  QString crystal = QStringLiteral("old");
  ASSERT_TRUE(RealtimeGetCrystalPosition(1, crystal));
  EXPECT_EQ(crystal, QStringLiteral("PET"));
  // 3 = F + T: accepted, but there is no tunable table behind it.
  crystal = QStringLiteral("old");
  ASSERT_TRUE(RealtimeGetCrystalPosition(3, crystal));
  // Nothing is sent for number 3, and the old text is cleared.
  EXPECT_TRUE(crystal.isEmpty());
  EXPECT_EQ(joined(driver.calls), joined({"GetCrystalPosition(1)"}));
}

}  // namespace
}  // namespace zalto::test
