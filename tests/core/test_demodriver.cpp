#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "base/log.h"
#include "base/random.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "drivers/demo/demodriver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/joystick.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using test::RecordedBox;

// One tunable spectrometer (motor 1) and a four-motor stage: X 2, Y 3, Z 4,
// W 5. Every linear motor spans 0 to 100; W's index positions 1 to 4 sit
// inside 0.5 to 4.5.
constexpr int kSpec = 1;
constexpr int kX = 2;
constexpr int kY = 3;
constexpr int kZ = 4;
constexpr int kW = 5;

class DemoDriverTest : public test::ShellFixture {
 protected:
  // The random source is installed before any test opens the driver, since opening reseeds it and
  // moves draw from it.
  void SetUp() override {
    ShellFixture::SetUp();
    installRandom(&random);
    settings().NumberOfTunableSpecs = 1;
    settings().NumberOfStageMotors = 4;
    settings().RealTimeInterval = 0.2f;
    for (int m = 1; m <= 4; ++m) {
      tables().MotLoLimits[m] = 0.0f;
      tables().MotHiLimits[m] = 100.0f;
    }
    tables().MotLoLimits[kW] = 0.5f;
    tables().MotHiLimits[kW] = 4.5f;
    instrumentState().MotorPosition[kW] = 1.0f;
    // The layer's read, as it treats the simulated instrument: store what
    // the driver answers, after wrapping W by one turn past its limits.
    demo.setPositionRead([this](int motor) { return layerRead(motor); });
  }
  // The random source is uninstalled so that no later test is left with a pointer to this
  // fixture's member.
  void TearDown() override {
    installRandom(nullptr);
    ShellFixture::TearDown();
  }

  // p starts from the stored position so the driver answers in place; on any result but Done,
  // nothing is stored and false is returned. A forward-only reading (type 0) past 4.5 is stored
  // one turn lower, and a reverse-only one (type 1) below 0.5 one turn higher.
  bool layerRead(int motor) {
    float p = instrumentState().MotorPosition[motor];
    if (demo.GetMotorPosition(motor, p) != DriverResult::Done) return false;
    if (motor == kW) {
      const float turn = settings().RotationMotorIndexNumber;
      if (settings().RotationMotorDirectionType == 0 && p > tables().MotHiLimits[kW]) p -= turn;
      if (settings().RotationMotorDirectionType == 1 && p < tables().MotLoLimits[kW]) p += turn;
    }
    instrumentState().MotorPosition[motor] = p;
    return true;
  }
  // Expects the read to succeed and returns the stored, possibly wrapped, position.
  float read(int motor) {
    EXPECT_TRUE(layerRead(motor));
    return instrumentState().MotorPosition[motor];
  }
  // Reads until the motor stands on its target; the number of reads taken.
  int readsToArrive(int motor, int limit = 1000) {
    // Counts the read that lands and compares with exact float equality, since the last step puts
    // the motor on its target; -1 means the limit ran out.
    for (int reads = 1; reads <= limit; ++reads) {
      if (read(motor) == demo.target(motor)) return reads;
    }
    return -1;
  }
  // The spectrometer's stored position becomes its starting target, since opening takes targets
  // from the positions of the moment. A failing ASSERT here leaves only this helper; the calling
  // test carries on.
  void open(float specPosition = 50.0f) {
    instrumentState().MotorPosition[kSpec] = specPosition;
    ASSERT_EQ(demo.InitInterface(), DriverResult::Done);
  }
  bool status(int motor) {
    // stopped starts false, so a failing call reads as moving.
    bool stopped = false;
    EXPECT_EQ(demo.GetMotorStatus(motor, stopped), DriverResult::Done);
    return stopped;
  }
  // Virtual seconds on the pump clock, not real time.
  double secondsSince(TimePoint start) const {
    return std::chrono::duration<double>(pump.now() - start).count();
  }

  // 0.5 is the value that gives a target no error, as the jitter cases show.
  FixedRandom random{0.5};
  DemoDriver demo;
};

TEST_F(DemoDriverTest, OpeningStartsEveryMotorAtRestAtFullSpeed) {
  instrumentState().MotorPosition[kX] = 12.5f;
  open(33.0f);
  // Opening takes each target from the stored position and sets a full-speed travel time of 25 s;
  // lastW is W's starting reading of 1.0.
  EXPECT_TRUE(demo.initialized());
  EXPECT_EQ(demo.target(kSpec), 33.0f);
  EXPECT_EQ(demo.target(kX), 12.5f);
  EXPECT_EQ(demo.travelTime(kSpec), 25.0f);
  EXPECT_EQ(demo.lastW(), 1.0f);
  EXPECT_TRUE(status(kX));
  EXPECT_EQ(instrumentState().MotorPosition[kX], 12.5f);
  EXPECT_TRUE(
      logState().LogPending.contains(QStringLiteral("Initializing Demonstration Interface")));
  EXPECT_TRUE(
      logState().LogPending.contains(QStringLiteral("Demonstration Interface Initialized")));

  // Reopening starts from the positions of the moment, at full speed again.
  ASSERT_EQ(demo.ChangeSpeed(kSpec, 50.0f), DriverResult::Done);
  ASSERT_EQ(demo.CloseInterface(), DriverResult::Done);
  EXPECT_FALSE(demo.initialized());
  EXPECT_TRUE(logState().LogPending.contains(QStringLiteral("Demonstration Interface Closed")));
  instrumentState().MotorPosition[kSpec] = 70.0f;
  ASSERT_EQ(demo.InitInterface(), DriverResult::Done);
  EXPECT_EQ(demo.target(kSpec), 70.0f);
  // The 50 % speed set before closing is forgotten: 25 s again, not 50.
  EXPECT_EQ(demo.travelTime(kSpec), 25.0f);
  EXPECT_TRUE(op.boxes.empty());
}

// The process-wide generator runs from its fixed start until the simulated
// instrument opens, which reseeds it; the program's own generator repeats
// its sequence from one start to the next.
TEST_F(DemoDriverTest, OpeningReseedsTheProcessWideGenerator) {
  // Counts reseeds while always drawing 0.5, so a single InitInterface can be shown to reseed
  // exactly once.
  struct CountingRandom final : RandomSource {
    double uniform() override { return 0.5; }
    void reseedFromClock() override { ++reseeds; }
    int reseeds = 0;
  } counting;
  installRandom(&counting);
  open(33.0f);
  EXPECT_EQ(counting.reseeds, 1);
  installRandom(&random);

  // Two fresh SystemRandom objects draw the same three values, so their start is fixed; reseeding
  // one from the clock makes the next draws differ.
  SystemRandom first, second;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first.uniform(), second.uniform());
  second.reseedFromClock();
  EXPECT_NE(first.uniform(), second.uniform());
}

TEST_F(DemoDriverTest, FullSpeedMovesPointEightPerReadAndLandsExactlyAfterThirteen) {
  open(50.0f);
  ASSERT_EQ(demo.MoveMotor(kSpec, 60.0f), DriverResult::Done);
  EXPECT_FLOAT_EQ(read(kSpec), 50.8f);
  EXPECT_FLOAT_EQ(read(kSpec), 51.6f);
  // 10 units at 0.8 a read is 12.5 reads, so the 13th read, counting the two above, lands exactly
  // on 60 instead of overshooting.
  EXPECT_EQ(readsToArrive(kSpec) + 2, 13);
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], 60.0f);
  // At rest the reads leave it there.
  EXPECT_EQ(read(kSpec), 60.0f);

  // Downwards the same way.
  ASSERT_EQ(demo.MoveMotor(kSpec, 50.0f), DriverResult::Done);
  EXPECT_EQ(readsToArrive(kSpec), 13);
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], 50.0f);
}

// Travel time is 25 × 100 / percent: 50 % gives 50 s and a step of 0.4, so 25 even steps plus one
// for the short float sum; 200 % gives 12.5 s and a step of 1.6, so 6.25 rounds up to 7 reads.
struct SpeedCase {
  float percent;
  float travelTime;
  // For 10 units with limits 0 to 100 and RealTimeInterval 0.2. Where the
  // steps divide the distance evenly, their float sum falls a hair short and
  // one more read lands the motor.
  int reads;
};

class DemoSpeedTest : public DemoDriverTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(DemoSpeedTest, ChangeSpeedScalesTheTravelTime) {
  const SpeedCase c = GetParam();
  // Opening at 0 makes the move exactly 10 units.
  open(0.0f);
  ASSERT_EQ(demo.ChangeSpeed(kSpec, c.percent), DriverResult::Done);
  EXPECT_FLOAT_EQ(demo.travelTime(kSpec), c.travelTime);
  ASSERT_EQ(demo.MoveMotor(kSpec, 10.0f), DriverResult::Done);
  EXPECT_EQ(readsToArrive(kSpec), c.reads);
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], 10.0f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, DemoSpeedTest,
                         ::testing::Values(SpeedCase{100.0f, 25.0f, 13},
                                           SpeedCase{50.0f, 50.0f, 26},
                                           SpeedCase{200.0f, 12.5f, 7}));

TEST_F(DemoDriverTest, PauseFreezesInPracticeAndResumeRestoresFullSpeed) {
  open(70.0f);
  ASSERT_EQ(demo.MoveMotor(kSpec, 90.0f), DriverResult::Done);
  EXPECT_FLOAT_EQ(read(kSpec), 70.8f);
  // Pausing sets the travel time to 10,000,000 s, so a step is 100 × 0.2 / 10,000,000 = 0.000002.
  ASSERT_EQ(demo.PauseMotor(kSpec, true, 100.0f), DriverResult::Done);
  EXPECT_EQ(demo.travelTime(kSpec), 10000000.0f);
  // The step of 0.000002 is below half the spacing of floats near 70.
  const float held = instrumentState().MotorPosition[kSpec];
  for (int i = 0; i < 500; ++i) EXPECT_EQ(read(kSpec), held);
  // A paused motor still counts as moving.
  EXPECT_FALSE(status(kSpec));

  ASSERT_EQ(demo.PauseMotor(kSpec, false, 100.0f), DriverResult::Done);
  EXPECT_EQ(demo.travelTime(kSpec), 25.0f);
  // Resuming restores 25 s, whatever percent is passed, so the next read moves 0.8 again.
  EXPECT_NEAR(read(kSpec) - held, 0.8f, 1e-4f);
}

TEST_F(DemoDriverTest, PausedMotorCreepsNegligiblyWhereFloatsAreDenser) {
  // Near 10, floats are about 0.00000095 apart, so each 0.000002 step does move the motor; 1000
  // reads add about 0.002, hence the bounds.
  open(10.0f);
  ASSERT_EQ(demo.MoveMotor(kSpec, 20.0f), DriverResult::Done);
  ASSERT_EQ(demo.PauseMotor(kSpec, true, 100.0f), DriverResult::Done);
  for (int i = 0; i < 1000; ++i) (void)read(kSpec);
  EXPECT_GT(instrumentState().MotorPosition[kSpec], 10.0f);
  EXPECT_LT(instrumentState().MotorPosition[kSpec], 10.01f);
}

TEST_F(DemoDriverTest, StatusDecidesBeforeItsOwnReadAdvancesTheMotor) {
  open(50.0f);
  // 50.8 is one full-speed step from 50.
  ASSERT_EQ(demo.MoveMotor(kSpec, 50.8f), DriverResult::Done);
  // Moving as last seen, though this very read brings it to the target.
  EXPECT_FALSE(status(kSpec));
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], demo.target(kSpec));
  EXPECT_TRUE(status(kSpec));
}

TEST_F(DemoDriverTest, StopAllMotorsMidMoveLeavesEveryMotorWhereLastRead) {
  open(50.0f);
  ASSERT_EQ(demo.MoveMotor(kSpec, 60.0f), DriverResult::Done);
  ASSERT_EQ(demo.MoveMotor(kX, 40.0f), DriverResult::Done);
  for (int i = 0; i < 3; ++i) {
    (void)read(kSpec);
    (void)read(kX);
  }
  EXPECT_FALSE(status(kSpec));
  const float spectrometerPosition = instrumentState().MotorPosition[kSpec];
  const float x = instrumentState().MotorPosition[kX];
  // StopAllMotors makes each motor's target its last read position, so both statuses report
  // stopped and the positions stay put.
  ASSERT_EQ(demo.StopAllMotors(), DriverResult::Done);
  EXPECT_TRUE(status(kSpec));
  EXPECT_TRUE(status(kX));
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], spectrometerPosition);
  EXPECT_EQ(instrumentState().MotorPosition[kX], x);
  // X started at 0 and took three steps of 0.8.
  EXPECT_FLOAT_EQ(x, 2.4f);
}

struct WTurnCase {
  // Direction 0 is forward-only and 1 reverse-only, as layerRead applies the wrap.
  int direction;
  float from;
  float to;
  float pastLimit;  // the reading that wraps lies beyond this limit
};

class DemoWTurnTest : public DemoDriverTest, public ::testing::WithParamInterface<WTurnCase> {};

// A one-way W axis reaches an index on the far side by going round: it
// passes its limit, the layer wraps it by one turn, and it lands on the
// target without jumping.
TEST_P(DemoWTurnTest, GoesRoundAndLandsWithoutJumping) {
  const WTurnCase c = GetParam();
  settings().RotationMotorDirectionType = static_cast<int16_t>(c.direction);
  instrumentState().MotorPosition[kW] = c.from;
  open();
  // 0.99 would put an error on any jittered target, so an exact target of c.to shows that W takes
  // none.
  random.value = 0.99;  // W targets get no random error
  ASSERT_EQ(demo.MoveMotor(kW, c.to), DriverResult::Done);
  EXPECT_EQ(demo.target(kW), c.to);

  // W spans 4 units, 0.5 to 4.5, so a full-speed W step is 4 × 0.2 / 25 = 0.032.
  const float step = 4.0f * 0.2f / 25.0f;
  const float sign = c.direction == 0 ? 1.0f : -1.0f;
  float previous = c.from;
  // farthest follows lastW, the driver's unwrapped reading, so it can show the motor passed the
  // limit, which the stored positions never do.
  float farthest = c.from;  // the driver's own reading, before any wrap
  bool wrapped = false;
  int reads = 0;
  // The cap of 500 reads stops a motor that never arrives from looping forever.
  while (instrumentState().MotorPosition[kW] != c.to && reads < 500) {
    const float p = read(kW);
    ++reads;
    farthest =
        c.direction == 0 ? std::max(farthest, demo.lastW()) : std::min(farthest, demo.lastW());
    // The advance is measured in the move's direction; a fall of more than 2 can only come from
    // the layer's wrap, so a turn of 4 is added back.
    float advance = sign * (p - previous);
    if (advance < -2.0f) {  // one whole turn taken off by the layer
      wrapped = true;
      advance += 4.0f;
    }
    EXPECT_GT(advance, 0.0f) << "read " << reads;
    EXPECT_LE(advance, step * 1.001f) << "read " << reads;
    previous = p;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_GT(sign * (farthest - c.pastLimit), 0.0f);
  EXPECT_EQ(instrumentState().MotorPosition[kW], c.to);
  // Two index positions the long way round: 2 / 0.032 reads.
  EXPECT_NEAR(reads, 63, 1);
  EXPECT_TRUE(status(kW));
  EXPECT_EQ(instrumentState().MotorPosition[kW], c.to);
}

INSTANTIATE_TEST_SUITE_P(Directions, DemoWTurnTest,
                         ::testing::Values(WTurnCase{0, 3.0f, 1.0f, 4.5f},
                                           WTurnCase{1, 1.0f, 3.0f, 0.5f}));

TEST_F(DemoDriverTest, ForwardWMoveToAHigherIndexStopsOnIt) {
  instrumentState().MotorPosition[kW] = 1.0f;
  open();
  ASSERT_EQ(demo.MoveMotor(kW, 2.0f), DriverResult::Done);
  // From 1 to 2 forward needs no wrap: 1 unit at 0.032 a read.
  const int reads = readsToArrive(kW);
  EXPECT_EQ(reads, 32);  // 1 / 0.032 = 31.25
  EXPECT_EQ(instrumentState().MotorPosition[kW], 2.0f);
}

TEST_F(DemoDriverTest, OnlyTheFirstWRedefinitionSticks) {
  open();
  // The first SetMotor on W fixes its target; later ones are ignored for the life of the driver,
  // even across reopening.
  ASSERT_EQ(demo.SetMotor(kW, 2.0f), DriverResult::Done);
  EXPECT_EQ(demo.target(kW), 2.0f);
  ASSERT_EQ(demo.SetMotor(kW, 3.0f), DriverResult::Done);
  EXPECT_EQ(demo.target(kW), 2.0f);
  // Closing and reopening does not make it take another.
  ASSERT_EQ(demo.CloseInterface(), DriverResult::Done);
  ASSERT_EQ(demo.InitInterface(), DriverResult::Done);
  // Changed only after reopening, so W's target still comes from the 1.0 in place when it opened.
  instrumentState().MotorPosition[kW] = 4.0f;
  ASSERT_EQ(demo.SetMotor(kW, 4.0f), DriverResult::Done);
  EXPECT_EQ(demo.target(kW), 1.0f);  // from the reopening, not the call
  // Other motors take every redefinition.
  ASSERT_EQ(demo.SetMotor(kX, 5.0f), DriverResult::Done);
  ASSERT_EQ(demo.SetMotor(kX, 6.0f), DriverResult::Done);
  EXPECT_EQ(demo.target(kX), 6.0f);
}

TEST_F(DemoDriverTest, StoppedWStatusRoundsItsTargetHalfToEven) {
  instrumentState().MotorPosition[kW] = 2.5f;
  open();
  ASSERT_EQ(demo.SetMotor(kW, 2.5f), DriverResult::Done);
  EXPECT_TRUE(status(kW));
  // A stopped W's status rounds 2.5 half to even, giving 2, not 3.
  EXPECT_EQ(demo.target(kW), 2.0f);
}

// low and high bound the target after a move when the random source returns r.
struct JitterCase {
  double r;
  float target;
  float low;
  float high;
};

class DemoJitterTest : public DemoDriverTest, public ::testing::WithParamInterface<JitterCase> {};

// At most 0.005 % of the target, on the side the random number says.
TEST_P(DemoJitterTest, TargetErrorScalesWithTheTarget) {
  // The cases fit an error of target × 0.00005 × (2r − 1): r 0.5 gives none, r 0 gives 50 − 0.0025
  // = 49.9975, r 0.99 gives about 50.00245, 20000 at r 0 gives 19999, and a zero target stays
  // zero.
  const JitterCase c = GetParam();
  open();
  random.value = c.r;
  ASSERT_EQ(demo.MoveMotor(kSpec, c.target), DriverResult::Done);
  EXPECT_GE(demo.target(kSpec), c.low);
  EXPECT_LE(demo.target(kSpec), c.high);
}

INSTANTIATE_TEST_SUITE_P(Bounds, DemoJitterTest,
                         ::testing::Values(JitterCase{0.5, 50.0f, 50.0f, 50.0f},
                                           JitterCase{0.0, 50.0f, 49.9975f, 49.9975f},
                                           JitterCase{0.99, 50.0f, 50.002f, 50.0025f},
                                           JitterCase{0.0, 0.0f, 0.0f, 0.0f},
                                           JitterCase{0.99, 20000.0f, 20000.9f, 20001.0f},
                                           JitterCase{0.0, 20000.0f, 19999.0f, 19999.0f}));

TEST_F(DemoDriverTest, CombinedStageMoveJittersXYZButNeverW) {
  open();
  random.value = 0.0;
  ASSERT_EQ(demo.MoveStageMotors(StageMoveMode::AllAxes, 10.0f, 20.0f, 30.0f, 3.0f),
            DriverResult::Done);
  // With r at 0, each axis falls short by 0.00005 of its target: 10 − 0.0005, 20 − 0.001, 30 −
  // 0.0015.
  EXPECT_FLOAT_EQ(demo.target(kX), 10.0f - 0.0005f);
  EXPECT_FLOAT_EQ(demo.target(kY), 20.0f - 0.001f);
  EXPECT_FLOAT_EQ(demo.target(kZ), 30.0f - 0.0015f);
  EXPECT_EQ(demo.target(kW), 3.0f);
  // Mode 1 leaves W's target alone.
  ASSERT_EQ(demo.MoveStageMotors(StageMoveMode::WithoutW, 10.0f, 20.0f, 30.0f, 4.0f),
            DriverResult::Done);
  EXPECT_EQ(demo.target(kW), 3.0f);
}

TEST_F(DemoDriverTest, StagePositionsReadEachAxisOnce) {
  open();
  ASSERT_EQ(demo.MoveStageMotors(StageMoveMode::AllAxes, 10.0f, 20.0f, 30.0f, 1.0f),
            DriverResult::Done);
  float x = -1, y = -1, z = -1, w = -1;
  ASSERT_EQ(demo.GetStageMotorPositions(x, y, z, w), DriverResult::Done);
  // Each axis is read once and moves 0.8 from 0; W already stands on its target of 1.0 and stays
  // there.
  EXPECT_FLOAT_EQ(x, 0.8f);
  EXPECT_FLOAT_EQ(y, 0.8f);
  EXPECT_FLOAT_EQ(z, 0.8f);
  EXPECT_EQ(w, 1.0f);
  // A three-motor stage leaves W's argument as it was.
  settings().NumberOfStageMotors = 3;
  w = -1;
  ASSERT_EQ(demo.GetStageMotorPositions(x, y, z, w), DriverResult::Done);
  EXPECT_EQ(w, -1.0f);
}

TEST_F(DemoDriverTest, CrystalStatusTakesOneTimerInterval) {
  open();
  // Changed after opening, so the wait uses the value of the moment, 0.3, not the 0.2 in force at
  // opening.
  settings().RealTimeInterval = 0.3f;
  ASSERT_EQ(demo.ChangeCrystal(1, QStringLiteral("PET")), DriverResult::Done);
  const TimePoint start = pump.now();
  bool done = false;
  ASSERT_EQ(demo.GetCrystalStatus(1, done), DriverResult::Done);
  EXPECT_TRUE(done);
  EXPECT_NEAR(secondsSince(start), 0.3, 1e-3);

  // A cancel during the wait fails it, silently, and the change is not done.
  pump.scheduleAfter(std::chrono::milliseconds(100), [] { runFlags().CancelFlag = true; });
  done = true;
  EXPECT_EQ(demo.GetCrystalStatus(1, done), DriverResult::Failed);
  EXPECT_FALSE(done);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoDriverTest, CrystalPositionIsTheCrystalInPlace) {
  open();
  instrumentState().CurrentCrystal[1] = QStringLiteral("LIF");
  QString crystal;
  // The answer is whatever instrumentState holds as that spectrometer's current crystal.
  ASSERT_EQ(demo.GetCrystalPosition(1, crystal), DriverResult::Done);
  EXPECT_EQ(crystal, QStringLiteral("LIF"));
}

// ---- column conditions ----

class DemoConditionsTest : public DemoDriverTest {
 protected:
  // All three hardware flags are on and the driver is open; the delays keep their defaults, whose
  // sum the next test shows to be 15 s.
  void SetUp() override {
    DemoDriverTest::SetUp();
    settings().OperatingVoltagePresent = true;
    settings().BeamCurrentPresent = true;
    settings().BeamSizePresent = true;
    open();
  }
  // The virtual seconds a SetConditions call waited.
  double waited(float kv, float current, float size, bool methodChanged = false) {
    // The method flag goes through instrumentState before the call, and the takeoff is always 40.
    instrumentState().ConditionMethodChanged = methodChanged;
    const TimePoint start = pump.now();
    EXPECT_EQ(demo.SetConditions(40.0f, kv, current, size), DriverResult::Done);
    return secondsSince(start);
  }
};

TEST_F(DemoConditionsTest, AVoltageChangeCostsAllThreeDelays) {
  // A first call changes all three values from their starting ones, so it waits the voltage,
  // current and size delays: 5 + 5 + 5.
  EXPECT_DOUBLE_EQ(waited(15.0f, 30.0f, 2.0f), 15.0);
  EXPECT_EQ(demo.kilovolts(), 15.0f);
  EXPECT_EQ(demo.beamCurrent(), 30.0f);
  EXPECT_EQ(demo.beamSize(), 2.0f);
}

struct ConditionStep {
  float kv, current, size;
  bool methodChanged;
  double seconds;  // with delays kV 5, current 3, size 1
};

TEST_F(DemoConditionsTest, EachChangeWaitsForWhatMustFollowIt) {
  // The step waits follow from these delays: a new voltage costs 5 + 3 + 1 = 9, a new current 3 +
  // 1 = 4, a new size 1, and nothing new costs 0.
  settings().BeamCurrentChangeDelay = 3.0f;
  settings().BeamSizeChangeDelay = 1.0f;
  const ConditionStep steps[] = {
      {15.0f, 30.0f, 2.0f, false, 9.0},  // everything new
      {15.0f, 30.0f, 2.0f, false, 0.0},  // the same kilovolts twice: no wait
      {15.0f, 20.0f, 2.0f, false, 4.0},  // a new current needs the size again
      {15.0f, 20.0f, 1.0f, false, 1.0},  // the size alone
      {20.0f, 20.0f, 1.0f, false, 9.0},  // a new voltage needs current and size
      {20.0f, 20.0f, 1.0f, true, 9.0},   // the method changed: all again
      {20.0f, 20.0f, 1.0f, false, 0.0},
  };
  int i = 0;
  for (const ConditionStep& s : steps) {
    EXPECT_DOUBLE_EQ(waited(s.kv, s.current, s.size, s.methodChanged), s.seconds) << "step " << i;
    ++i;
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoConditionsTest, QuantitiesWithoutHardwareAreNeverSet) {
  settings().OperatingVoltagePresent = false;
  settings().BeamSizePresent = false;
  // With voltage and size hardware absent, only the current is set, for one 5 s delay; the others
  // keep their starting 0 and -1.
  EXPECT_DOUBLE_EQ(waited(15.0f, 30.0f, 2.0f), 5.0);
  EXPECT_EQ(demo.kilovolts(), 0.0f);
  EXPECT_EQ(demo.beamSize(), -1.0f);
}

TEST_F(DemoConditionsTest, ACancelledWaitKeepsTheValueRecorded) {
  // The cancel at 1 s falls inside the 5 s voltage wait.
  pump.scheduleAfter(std::chrono::seconds(1), [] { runFlags().CancelFlag = true; });
  EXPECT_EQ(demo.SetConditions(40.0f, 15.0f, 30.0f, 2.0f), DriverResult::Failed);
  EXPECT_TRUE(op.boxes.empty());
  // The voltage is recorded before its wait, so it stays at 15 after the cancel, while the
  // current, reached only after that wait, keeps -1.
  EXPECT_EQ(demo.kilovolts(), 15.0f);
  EXPECT_EQ(demo.beamCurrent(), -1.0f);
  runFlags().CancelFlag = false;
  // The voltage counts as set; the current and size still wait.
  EXPECT_DOUBLE_EQ(waited(15.0f, 30.0f, 2.0f), 10.0);
}

TEST_F(DemoConditionsTest, DebugTextsNameEachValueSet) {
  settings().DebugMode = true;
  (void)waited(15.0f, 30.0f, 2.5f);
  const QString& log = logState().LogPending;
  // Matched as exact text, including the two spaces after the equals sign.
  EXPECT_TRUE(log.contains(QStringLiteral("Set kilovolts =  15")));
  EXPECT_TRUE(log.contains(QStringLiteral("Set beam current =  30")));
  EXPECT_TRUE(log.contains(QStringLiteral("Set beam size =  2.5")));
}

class DemoColumnConditionTest : public DemoDriverTest {
 protected:
  void SetUp() override {
    DemoDriverTest::SetUp();
    // KiloVolts 15 and BeamCurrent 30 match the values waited() requests by default, and
    // KilovoltChangeDelay 5 is what each load of a condition costs here.
    settings().ColumnConditionPresent = true;
    settings().OperatingVoltagePresent = true;
    settings().BeamCurrentPresent = true;
    settings().KiloVolts = 15.0f;
    settings().BeamCurrent = 30.0f;
    settings().KilovoltChangeDelay = 5.0f;
    open();
  }
  // The virtual seconds one column-condition request waited, its values
  // passed as the layer passes them.
  double waited(const QString& condition, float kv = 15.0f, float current = 30.0f,
                bool methodChanged = false) {
    // The requested values go through instrumentState, since the one-argument SetColumnCondition
    // reached through InstrumentDriver takes only the condition's name.
    InstrumentState& state = instrumentState();
    state.ConditionMethodChanged = methodChanged;
    state.RequestedTakeoff = 40.0f;
    state.RequestedKiloVolts = kv;
    state.RequestedBeamCurrent = current;
    state.RequestedBeamSize = 2.0f;
    const TimePoint start = pump.now();
    InstrumentDriver& driver = demo;
    EXPECT_EQ(driver.SetColumnCondition(condition), DriverResult::Done);
    return secondsSince(start);
  }
};

TEST_F(DemoColumnConditionTest, LoadsAConditionOnceWhileTheColumnHoldsIt) {
  // The same name with the same values is held with no wait; a method change or a new name loads
  // again at 5 s.
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15")), 5.0);
  EXPECT_EQ(demo.columnCondition(), QStringLiteral("hv15"));
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15")), 0.0);
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15"), 15.0f, 30.0f, true), 5.0);
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv20")), 5.0);
  EXPECT_EQ(demo.columnCondition(), QStringLiteral("hv20"));
}

TEST_F(DemoColumnConditionTest, AColumnOutsideTheTolerancesLoadsItAgain) {
  ASSERT_DOUBLE_EQ(waited(QStringLiteral("hv15")), 5.0);
  // Within the relative tolerances (0.002 and 0.02): still held.
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15"), 15.02f, 30.5f), 0.0);
  // 15.1 is about 0.0067 off 15 and 31 about 0.033 off 30, each past its tolerance, so both load
  // again; 15.02 and 30.5 above stay within, at about 0.0013 and 0.017.
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15"), 15.1f, 30.0f), 5.0);
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15"), 15.0f, 31.0f), 5.0);
}

TEST_F(DemoColumnConditionTest, NothingWithoutColumnConditionHardware) {
  settings().ColumnConditionPresent = false;
  // Without the hardware there is no wait and no condition is recorded.
  EXPECT_DOUBLE_EQ(waited(QStringLiteral("hv15")), 0.0);
  EXPECT_TRUE(demo.columnCondition().isEmpty());
}

TEST_F(DemoDriverTest, GetConditionsAnswersFromTheSettings) {
  settings().Takeoff = 52.5f;
  settings().KiloVolts = 20.0f;
  settings().BeamCurrent = 10.0f;
  settings().BeamSize = 1.0f;
  settings().OperatingVoltagePresent = true;
  float takeoff = 0, kv = 0, current = -7, size = -7;
  demo.GetConditions(takeoff, kv, current, size);
  EXPECT_EQ(takeoff, 52.5f);
  EXPECT_EQ(kv, 20.0f);
  // The current and size are left as passed, since only the voltage's hardware flag is set here.
  EXPECT_EQ(current, -7.0f);
  EXPECT_EQ(size, -7.0f);
}

// ---- before opening ----

struct ClosedCase {
  // The routine name, expected as the box title.
  const char* title;
  const char* text;  // nullptr: the routine needs no open interface
  std::function<DriverResult(DemoDriver&)> call;
};

TEST_F(DemoDriverTest, RoutinesBeforeOpeningWarnAndChangeNothing) {
  float f = 0;
  OperatingMode i = OperatingMode::Position;
  bool b = false;
  QString s;
  // Every routine but SetDetector warns with this text; SetDetector's reads "is not".
  const char* closed = "Demonstration interface not initialized";
  const std::vector<ClosedCase> cases = {
      {"DemoMoveMotor", closed, [](DemoDriver& d) { return d.MoveMotor(1, 5.0f); }},
      {"DemoMoveStageMotors", closed,
       [](DemoDriver& d) { return d.MoveStageMotors(StageMoveMode::AllAxes, 1, 2, 3, 4); }},
      {"DemoGetMotorPosition", closed, [&](DemoDriver& d) { return d.GetMotorPosition(1, f); }},
      {"DemoGetStageMotorPositions", closed,
       [&](DemoDriver& d) { return d.GetStageMotorPositions(f, f, f, f); }},
      {"DemoGetMotorStatus", closed, [&](DemoDriver& d) { return d.GetMotorStatus(1, b); }},
      {"DemoSetMotor", closed, [](DemoDriver& d) { return d.SetMotor(1, 5.0f); }},
      {"DemoStopAllMotors", closed, [](DemoDriver& d) { return d.StopAllMotors(); }},
      {"DemoPauseMotor", closed, [](DemoDriver& d) { return d.PauseMotor(1, true, 100); }},
      {"DemoChangeSpeed", closed, [](DemoDriver& d) { return d.ChangeSpeed(1, 50); }},
      {"DemoGetOperatingMode", closed, [&](DemoDriver& d) { return d.GetOperatingMode(1, i); }},
      {"DemoSetOperatingMode", closed,
       [](DemoDriver& d) { return d.SetOperatingMode(1, OperatingMode::Position); }},
      {"DemoChangeCrystal", closed, [](DemoDriver& d) { return d.ChangeCrystal(1, "LIF"); }},
      {"DemoGetCrystalStatus", closed, [&](DemoDriver& d) { return d.GetCrystalStatus(1, b); }},
      {"DemoGetCrystalPosition", closed, [&](DemoDriver& d) { return d.GetCrystalPosition(1, s); }},
      {"DemoFaraday", closed, [](DemoDriver& d) { return d.Faraday(FaradayMode::Insert); }},
      {"DemoSetDetector", "Demonstration interface is not initialized",
       [](DemoDriver& d) { return d.SetDetector(1, "a", "b", "c"); }},
      {"DemoSetConditions", closed, [](DemoDriver& d) { return d.SetConditions(40, 15, 30, 2); }},
      {"DemoSetColumnCondition", closed,
       [](DemoDriver& d) { return d.SetColumnCondition(40, 15, 30, 2, "hv15"); }},
      {"DemoGetVelocity", nullptr, [&](DemoDriver& d) { return d.GetVelocity(1, f); }},
      {"DemoUpdateConversion", nullptr, [](DemoDriver& d) { return d.UpdateConversion(1, "LIF"); }},
      {"DemoStopAllCounters", nullptr, [](DemoDriver& d) { return d.StopAllCounters(); }},
      {"DemoCloseInterface", nullptr, [](DemoDriver& d) { return d.CloseInterface(); }},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.title);
    // The boxes are cleared for each case so that each warning is counted on its own.
    op.boxes.clear();
    const DriverResult result = c.call(demo);
    if (!c.text) {
      EXPECT_EQ(result, DriverResult::Done);
      EXPECT_TRUE(op.boxes.empty());
      continue;
    }
    EXPECT_EQ(result, DriverResult::Failed);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QString::fromLatin1(c.title));
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));
    // Every closed-interface warning carries flags 48; the out-of-range motor error below carries
    // 16 instead.
    EXPECT_EQ(op.boxes[0].flags, 48);
  }
  // None of the calls set a target: motor 1's is still 0.
  EXPECT_EQ(demo.target(1), 0.0f);
}

TEST_F(DemoDriverTest, AMotorNumberOutsideTheTableIsAnUnexpectedError) {
  open();
  // MaxMotors + 1 lies past the motor table, although the driver is open.
  EXPECT_EQ(demo.MoveMotor(MaxMotors + 1, 5.0f), DriverResult::Failed);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DemoMoveMotor"));
  EXPECT_EQ(op.boxes[0].flags, 16);
}

// ---- through the layer's operations ----

// The simulated instrument as the program installs it, driven by the layer:
// its status reads go through RealTimeGetMotorPosition, which wraps W.
class DemoThroughLayerTest : public DemoDriverTest {
 protected:
  void SetUp() override {
    DemoDriverTest::SetUp();
    // InterfaceType 0 selects the simulated instrument; the joystick test below shows that 1
    // blocks it.
    settings().InterfaceType = 0;
    for (int m = 1; m <= kW; ++m) {
      tables().MotBacklashFactors[m] = 20.0f;
      tables().MotTolerances[m] = 0.001f;
    }
    instrumentState().MotorPosition[kSpec] = 40.0f;
    // The driver installed for Interface::Demo must be a DemoDriver; its pointer is kept so tests
    // can reopen it and read its column condition.
    installed = dynamic_cast<DemoDriver*>(&driverFor(Interface::Demo));
    ASSERT_NE(installed, nullptr);
    ASSERT_EQ(installed->InitInterface(), DriverResult::Done);
  }
  // Polls as the move engine does; the number of polls until stopped.
  int pollsUntilStopped(int motor, int limit = 1000) {
    // The limit ends the loop for a motor that never reports stopped, returning -1.
    for (int polls = 1; polls <= limit; ++polls) {
      bool stopped = false;
      EXPECT_TRUE(RealTimeGetMotorStatus(motor, stopped));
      if (stopped) return polls;
    }
    return -1;
  }

  DemoDriver* installed = nullptr;
};

// ---- the joystick stand-in ----

TEST_F(DemoThroughLayerTest, AJoystickPushMovesTheStageByTheStepWithinItsLimits) {
  instrumentState().InterfaceEnabled = true;
  instrumentState().MotorPosition[kX] = 50.0f;
  instrumentState().MotorPosition[kY] = 50.0f;
  joystickStep() = 2.5f;
  struct Case {
    int dx, dy;
    bool xPolarity;
    float x, y;
  };
  const Case cases[] = {
      {1, 0, false, 52.5f, 50.0f},
      {0, 1, false, 52.5f, 52.5f},
      {-1, -1, false, 50.0f, 50.0f},
      {1, 0, true, 47.5f, 50.0f},  // the X polarity setting turns the push round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    settings().JoyStickXPolarity = c.xPolarity;
    ASSERT_TRUE(JoystickPush(c.dx, c.dy));
    EXPECT_EQ(instrumentState().MotorPosition[kX], c.x);
    EXPECT_EQ(instrumentState().MotorPosition[kY], c.y);
    // The motor stays where it was pushed: the next read finds it there.
    ASSERT_TRUE(RealTimeGetMotorPosition(kX));
    EXPECT_EQ(instrumentState().MotorPosition[kX], c.x);
  }
  settings().JoyStickXPolarity = false;
  joystickStep() = 80.0f;
  ASSERT_TRUE(JoystickPush(1, 0));
  // From 47.5, an 80 step would reach 127.5; the push stops X at its high limit of 100.
  EXPECT_EQ(instrumentState().MotorPosition[kX], 100.0f);  // the high limit
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoThroughLayerTest, TheJoystickStandInWorksOnlyOnAnOpenIdleSimulatedInstrument) {
  joystickStep() = 1.0f;
  instrumentState().MotorPosition[kX] = 50.0f;
  const std::function<void()> blockers[] = {
      [] { instrumentState().InterfaceEnabled = false; },
      [] { settings().InterfaceType = 1; },
      [] { runFlags().MoveInProgress = true; },
      [] { instrumentState().InterfaceBusy = true; },
  };
  for (const auto& block : blockers) {
    instrumentState().InterfaceEnabled = true;
    settings().InterfaceType = 0;
    runFlags().MoveInProgress = false;
    instrumentState().InterfaceBusy = false;
    ASSERT_TRUE(joystickAvailable());
    block();
    EXPECT_FALSE(joystickAvailable());
    EXPECT_FALSE(JoystickPush(1, 0));
    EXPECT_EQ(instrumentState().MotorPosition[kX], 50.0f);
  }
  // The move and busy flags are cleared so they do not outlast the test.
  runFlags().MoveInProgress = false;
  instrumentState().InterfaceBusy = false;
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoThroughLayerTest, AMoveEndsOnItsTargetWhenTheStatusSaysStopped) {
  float target = 50.0f;
  // From 40 to 50 at 0.8 a read is 12.5 reads; status is judged before the poll's own read, so the
  // 13th read lands and the 14th poll reports stopped.
  ASSERT_TRUE(RealTimeMoveMotor(kSpec, target));
  EXPECT_FALSE(instrumentState().MotorDone[kSpec]);
  // Each poll reads once; the poll that finds the motor arrived reads again.
  EXPECT_EQ(pollsUntilStopped(kSpec), 14);
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], 50.0f);
  EXPECT_TRUE(instrumentState().MotorDone[kSpec]);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoThroughLayerTest, BacklashOvershootsAndReturnsExactly) {
  float target = 50.0f;
  ASSERT_TRUE(RealTimeMoveMotor(kSpec, target));
  ASSERT_GT(pollsUntilStopped(kSpec), 0);
  EXPECT_FALSE(instrumentState().BacklashSkip[kSpec]);
  const TimePoint start = pump.now();
  // Backlash is taken at the position already reached.
  ASSERT_TRUE(RealTimeBacklash(kSpec, 50.0f));
  EXPECT_EQ(instrumentState().MotorPosition[kSpec], 50.0f);
  // Out to 55 and back: 7 reads each way at 0.8 a read, an interval after
  // each poll that found the motor moving.
  EXPECT_NEAR(secondsSince(start), 2.8, 1e-6);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoThroughLayerTest, ForwardOnlyWGoesRoundThroughTheLayersWrap) {
  settings().RotationMotorDirectionType = 0;
  instrumentState().MotorPosition[kW] = 3.0f;
  // Reopened so that W's target starts from 3.0 rather than the 1.0 set in SetUp.
  ASSERT_EQ(installed->InitInterface(), DriverResult::Done);
  float target = 1.0f;
  ASSERT_TRUE(RealTimeMoveMotor(kW, target));
  float highest = 0.0f;
  bool stopped = false;
  int polls = 0;
  while (!stopped && polls < 500) {
    ASSERT_TRUE(RealTimeGetMotorStatus(kW, stopped));
    ++polls;
    const float p = instrumentState().MotorPosition[kW];
    // Stored positions never pass the limit, since the layer wraps the reading.
    EXPECT_LE(p, 4.5f);
    highest = std::max(highest, p);
    // Never straight onto the target from where it started.
    if (polls < 40) {
      EXPECT_NE(p, 1.0f) << "poll " << polls;
    }
  }
  EXPECT_TRUE(stopped);
  // Above 4.4 shows the motor came up to its limit before wrapping.
  EXPECT_GT(highest, 4.4f);
  EXPECT_EQ(instrumentState().MotorPosition[kW], 1.0f);
}

TEST_F(DemoThroughLayerTest, SetConditionsWaitsInPumpTime) {
  settings().OperatingVoltagePresent = true;
  settings().BeamCurrentPresent = true;
  settings().BeamSizePresent = true;
  settings().ColumnConditionPresent = true;
  settings().KiloVolts = 15.0f;
  settings().BeamCurrent = 30.0f;
  struct Step {
    int method;
    const char* condition;
    double seconds;
  };
  const Step steps[] = {
      {0, "", 15.0},     // voltage, current and size, 5 s each
      {0, "", 0.0},      // the same kilovolts twice
      {1, "hv15", 5.0},  // the method changed: the condition is loaded
      {1, "hv15", 0.0},  // and held
      {0, "", 15.0},     // back to values: the method changed, all again
  };
  int i = 0;
  for (const Step& s : steps) {
    const TimePoint start = pump.now();
    // Method 0 sends the values and method 1 the condition name; switching between them counts as
    // a method change.
    ASSERT_TRUE(RealTimeSetConditions(40.0f, 15.0f, 30.0f, 2.0f, s.method,
                                      QString::fromLatin1(s.condition)))
        << "step " << i;
    EXPECT_DOUBLE_EQ(secondsSince(start), s.seconds) << "step " << i;
    ++i;
  }
  EXPECT_EQ(installed->columnCondition(), QStringLiteral("hv15"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DemoThroughLayerTest, CrystalStatusAfterOneInterval) {
  // The requested crystal goes through instrumentState; once the status reports done, it is stored
  // as the current crystal.
  instrumentState().RequestedCrystal[1] = QStringLiteral("PET");
  const TimePoint start = pump.now();
  bool done = false;
  ASSERT_TRUE(RealTimeGetCrystalStatus(1, done));
  EXPECT_TRUE(done);
  EXPECT_NEAR(secondsSince(start), 0.2, 1e-3);
  EXPECT_EQ(instrumentState().CurrentCrystal[1], QStringLiteral("PET"));
}

}  // namespace
}  // namespace zalto
