// Column conditions, PHA settings, detectors, the Rowland circle, the column
// operations and the two card libraries, against a recording driver and the
// simulated card libraries, in virtual time.

#include <gtest/gtest.h>

#include <chrono>

#include "base/log.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "config/datafiles.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/cards.h"
#include "instrument/driver.h"
#include "instrument/initdata.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using test::RecordingDriver;

// Drives the real-time column, PHA, detector, Rowland and card-library routines and checks three
// things for each: what it sent to the recording driver or the simulated libraries, which boxes it
// raised on the operator stub, and what it left in the instrument state. ColumnTest builds one
// instrument and installs the recording driver under the chosen interface type, plus both
// simulated libraries. The derived fixtures add settings or tables in their own SetUp after
// calling the base. Waits are read off the pump's clock, and seconds turns a clock difference into
// a double count of seconds. Callbacks scheduled on that pump stop motors or raise the cancel flag
// part-way through a wait.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// One fixed spectrometer (scaler 1), two tunable ones (scalers 2 and 3,
// motors 1 and 2), stage X, Y, Z (motors 3 to 5).
class ColumnTest : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    test::InstrumentSetup setup;
    setup.Stage = 3;
    setup.SpectrometerLimits = test::MotorLimits{0.0f, 100.0f};
    setup.AxisLimits.fill({0.0f, 100.0f});
    setup.Labels = false;
    const MotorLayout layout = test::setUpInstrument(setup);
    // Motor numbers run from 1 to motorCount inclusive, so the backlash table is filled 1-based
    // for every motor the layout made, spectrometers and stage alike.
    for (int m = 1; m <= layout.motorCount(); ++m) tables().MotBacklashFactors[m] = 0.0f;
    settings().FaradayWaitInTime = 0.0f;
    settings().FaradayWaitOutTime = 0.0f;
    // Type 1 is where every ColumnTest starts. A test that needs another type calls useType again,
    // which installs the same driver object under that type.
    useType(1);
    // Both simulated libraries are fixture members, so routines that reach a card record into
    // counters.calls or pha.calls, and tests can queue their results.
    installCounterTimerLibrary(&counters);
    installPhaLibrary(&pha);
  }
  void TearDown() override {
    // Installing nullptr removes each library before the fixture members they point to are
    // destroyed with the fixture.
    installCounterTimerLibrary(nullptr);
    installPhaLibrary(nullptr);
    ShellFixture::TearDown();
  }

  // The settings value and the installed driver must name the same type, so both are set together.
  // The driver object is shared by every type, so its calls list keeps growing across a change of
  // type unless the test clears it.
  void useType(int type) {
    settings().InterfaceType = static_cast<int16_t>(type);
    installDriver(static_cast<Interface>(type), &driver);
  }

  // The calls of the routines named, in order.
  QStringList callsOf(const QStringList& routines) const {
    QStringList out;
    for (const QString& c : driver.calls) {
      if (routines.contains(c.section(QLatin1Char('('), 0, 0))) out << c;
    }
    return out;
  }

  // Holds every driver call as name(args), along with the knobs the tests set: failing and missing
  // routines, a description, motor positions, stopped flags, a during hook and a magnification.
  RecordingDriver driver;
  SimulatedCounterTimerLibrary counters;
  SimulatedPhaLibrary pha;
};

// ---- column conditions ----

struct ConditionCase {
  // RealTimeSetConditions arguments in call order. Method 0 sends the four values and method 1
  // sends the condition string, as the routing table further down shows.
  float takeoff, kilovolts, current, size;
  int method;
  const char* condition;
  const char* refusal;  // nullptr: accepted
};

class SetConditionsRange : public ColumnTest,
                           public ::testing::WithParamInterface<ConditionCase> {};

// Each outcome is checked from both sides. A refusal must blank the beam with Faraday(1) and send
// nothing else, while an acceptance must send exactly one condition call and never blank.
TEST_P(SetConditionsRange, RefusesWithTheBeamBlankedOrSends) {
  const ConditionCase c = GetParam();
  const bool ok = RealTimeSetConditions(c.takeoff, c.kilovolts, c.current, c.size, c.method,
                                        QString::fromUtf8(c.condition));
  if (c.refusal) {
    EXPECT_FALSE(ok);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "RealTimeSetConditions");
    EXPECT_EQ(op.boxes[0].text, QString::fromUtf8(c.refusal));
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
  } else {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(op.boxes.empty());
    // Both routine names are counted together because which of them carries the conditions depends
    // on the method and on the interface type.
    EXPECT_EQ(callsOf({"SetConditions", "SetColumnCondition"}).size(), 1);
    EXPECT_FALSE(driver.calls.contains("Faraday(1)"));
  }
}

// One text covers every numeric range failure, so a row cannot tell which argument tripped the
// check, only that one did.
constexpr const char* kInvalid = "Takeoff, kilovolts, beam current or beam size is invalid";
constexpr const char* kBlank = "Specified column condition string is blank";

// Each refused numeric row moves one argument just past a bound: current 0.05 below 0.1, takeoff
// 0.9 and 90.5 around 1 to 90, kilovolts 0.5 and 100.5 around 1 to 100, current 1000.5, and size
// -0.1 and 500.5. The two accepted numeric rows sit exactly on the lower and upper bounds. The
// size row uses method 1 with a valid name, which shows the range check runs before the name
// check.
INSTANTIATE_TEST_SUITE_P(
    Table, SetConditionsRange,
    ::testing::Values(
        ConditionCase{40, 15, 0.05f, 2, 0, "", kInvalid},
        ConditionCase{0.9f, 15, 20, 2, 0, "", kInvalid},
        ConditionCase{90.5f, 15, 20, 2, 0, "", kInvalid},
        ConditionCase{40, 0.5f, 20, 2, 0, "", kInvalid},
        ConditionCase{40, 100.5f, 20, 2, 0, "", kInvalid},
        ConditionCase{40, 15, 1000.5f, 2, 0, "", kInvalid},
        ConditionCase{40, 15, 20, -0.1f, 0, "", kInvalid},
        ConditionCase{40, 15, 20, 500.5f, 1, "hv15", kInvalid},
        ConditionCase{1, 1, 0.1f, 0, 0, "", nullptr},
        ConditionCase{90, 100, 1000, 500, 0, "", nullptr},
        ConditionCase{40, 15, 20, 2, 1, "  ", kBlank}, ConditionCase{40, 15, 20, 2, 1, "", kBlank},
        // The string names a condition file: a plain name only.
        ConditionCase{40, 15, 20, 2, 1, "../hv15",
                      "Specified column condition string ../hv15 is not a plain file name (no "
                      "folder, no \"..\")"},
        ConditionCase{40, 15, 20, 2, 1, "/etc/passwd",
                      "Specified column condition string /etc/passwd is not a plain file name "
                      "(no folder, no \"..\")"},
        ConditionCase{40, 15, 20, 2, 1, "C:\\conds\\hv15",
                      "Specified column condition string C:\\conds\\hv15 is not a plain file "
                      "name (no folder, no \"..\")"},
        ConditionCase{40, 15, 20, 2, 1, "..",
                      "Specified column condition string .. is not a plain file name (no "
                      "folder, no \"..\")"},
        ConditionCase{40, 15, 20, 2, 1, "hv15.QCC", nullptr},
        // With values the string is not used, so nothing is asked of it.
        ConditionCase{40, 15, 20, 2, 0, "  ", nullptr},
        ConditionCase{40, 15, 20, 2, 0, "../x", nullptr}));

// On types 2 to 4 method 1 still sends the values, and type 8 sends nothing, so the name is never
// looked at and '../hv15' passes. That gives three SetConditions calls from four types, with the
// list never cleared in between.
TEST_F(ColumnTest, InterfacesSendingOnlyValuesDoNotCheckTheName) {
  for (int type : {2, 3, 4, 8}) {
    useType(type);
    EXPECT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 1, "../hv15")) << type;
  }
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(driver.calls, QStringList(3, "SetConditions(40,15,20,2)"));
}

// Each call compares its method with the one recorded by the previous call. The recorded method
// starts at 0, so a first call with method 0 reports no change, and repeating a method clears the
// flag again.
TEST_F(ColumnTest, ConditionMethodChangedOnlyOnAChangeOfMethod) {
  struct Step {
    int method;
    bool changed;
  };
  const Step steps[] = {{0, false}, {1, true}, {1, false}, {0, true}, {0, false}};
  for (const Step& s : steps) {
    ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, s.method, "hv15"));
    EXPECT_EQ(instrumentState().ConditionMethodChanged, s.changed) << "method " << s.method;
    EXPECT_EQ(instrumentState().LastConditionMethod, s.method);
  }
}

TEST_F(ColumnTest, AFailedDriverCallKeepsTheLastMethod) {
  // A routine named in driver.failing reports failure. LastConditionMethod then stays at 0, which
  // is why the next successful method-1 call still counts as a change.
  driver.failing = {"SetColumnCondition"};
  EXPECT_FALSE(RealTimeSetConditions(40, 15, 20, 2, 1, "hv15"));
  EXPECT_EQ(instrumentState().LastConditionMethod, 0);
  driver.failing.clear();
  ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 1, "hv15"));
  EXPECT_TRUE(instrumentState().ConditionMethodChanged);
}

// Types 0, 1 and 5 to 7 send the string as SetColumnCondition, types 2 to 4 send the values for
// either method, and type 8 sends nothing yet still returns true.
TEST_F(ColumnTest, ConditionsAreRoutedByTypeAndMethod) {
  struct Row {
    int type;
    const char* byValues;
    const char* byString;
  };
  const Row rows[] = {
      {0, "SetConditions(40,15,20,2)", "SetColumnCondition(hv15)"},
      {1, "SetConditions(40,15,20,2)", "SetColumnCondition(hv15)"},
      {2, "SetConditions(40,15,20,2)", "SetConditions(40,15,20,2)"},
      {3, "SetConditions(40,15,20,2)", "SetConditions(40,15,20,2)"},
      {4, "SetConditions(40,15,20,2)", "SetConditions(40,15,20,2)"},
      {5, "SetConditions(40,15,20,2)", "SetColumnCondition(hv15)"},
      {6, "SetConditions(40,15,20,2)", "SetColumnCondition(hv15)"},
      {7, "SetConditions(40,15,20,2)", "SetColumnCondition(hv15)"},
      {8, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    useType(r.type);
    for (int method : {0, 1}) {
      // Clearing before each method makes every expectation see only that one call's traffic.
      driver.calls.clear();
      ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, method, "hv15")) << r.type;
      const char* expected = method == 0 ? r.byValues : r.byString;
      EXPECT_EQ(driver.calls, expected ? QStringList{expected} : QStringList{})
          << "type " << r.type << " method " << method;
    }
  }
  // The column-condition routines read the values of the call from the state.
  EXPECT_EQ(instrumentState().RequestedKiloVolts, 15.0f);
  // Read after the loop, these hold the last call's values, 15 kV and 20, which every call in the
  // loop shared.
  EXPECT_EQ(instrumentState().RequestedBeamCurrent, 20.0f);
}

// With DebugMode on, each call adds a line before and a line after sending to LogPending, each
// ending in CR LF. The values line has two spaces after the colon and prints 40 15 20 2 with no
// decimals.
TEST_F(ColumnTest, ConditionTextsGoToTheLogInDebugMode) {
  settings().DebugMode = true;
  ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 0, ""));
  ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 1, "hv15"));
  const QString log = logState().LogPending;
  EXPECT_TRUE(log.contains("Setting operating conditions (TKCS):  40 15 20 2\r\n"))
      << log.toStdString();
  EXPECT_TRUE(log.contains("Operating conditions set (TKCS)\r\n"));
  EXPECT_TRUE(log.contains("Setting column condition (string): hv15\r\n"));
  EXPECT_TRUE(log.contains("Column conditions set (hv15)\r\n"));
}

// Stands in for the status window. It records each text shown, and its visibility is a plain flag
// the test sets, since showStatus does not change it.
class LabelView final : public StatusView {
 public:
  void showStatus(const QString& text) override { shown << text; }
  void hideStatus() override { visible = false; }
  bool statusVisible() const override { return visible; }
  bool visible = false;
  QStringList shown;
};

// The first call runs while the view is hidden and leaves nothing in shown. The next two match the
// debug texts without CR LF, and 15.5 keeps its one decimal while 40 prints bare.
TEST_F(ColumnTest, TheStatusWindowShowsTheConditionsOnlyWhileVisible) {
  LabelView view;
  instrumentState().statusView = &view;
  ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 0, ""));
  view.visible = true;
  ASSERT_TRUE(RealTimeSetConditions(40, 15, 20, 2, 1, "hv15"));
  ASSERT_TRUE(RealTimeSetConditions(40, 15.5f, 20, 2, 0, ""));
  // The state holds only a pointer to the view, so it is cleared before the local view goes out of
  // scope.
  instrumentState().statusView = nullptr;
  EXPECT_EQ(view.shown, (QStringList{"Setting column condition (string): hv15",
                                     "Setting operating conditions (TKCS):  40 15.5 20 2"}));
}

// ---- PHA parameters ----

class PhaTest : public ColumnTest {
 protected:
  // PHA checks and sends happen only with the hardware flag on, as the no-hardware test shows.
  // BiasChangeDelay of 2 seconds is the wait the bias tests measure.
  void SetUp() override {
    ColumnTest::SetUp();
    settings().PHAHardwarePresent = true;
    settings().BiasChangeDelay = 2.0f;
  }
  // The baseline-plus-window maximum depends on both the interface type and the PHA hardware type.
  // InitInterfaceLimits runs after both are set so that it sees the pair in force.
  void limitsFor(int type, int hardwareType) {
    useType(type);
    settings().PHAHardwareType = static_cast<int16_t>(hardwareType);
    InitInterfaceLimits();
  }
};

// Each row breaks one rule: scaler 0 or 4 where 1 to 3 exist, baseline below 0, window 15.5, gain
// 1000.5, bias 2000.5, mode 1 or -2, and deadtime 0.0001. Scaler errors get their own text and
// every other error shares one. Every refusal blanks the beam first and sends nothing more.
TEST_F(PhaTest, RangeChecksBlankTheBeamFirst) {
  struct Row {
    int scaler;
    float baseline, window, gain, bias;
    int mode;
    float deadtime;
    const char* text;
  };
  const char* kRange = "PHA parameter out of range";
  const Row rows[] = {
      {0, 1, 1, 10, 1700, 0, 0, "Scaler number out of range"},
      {4, 1, 1, 10, 1700, 0, 0, "Scaler number out of range"},
      {2, -0.1f, 1, 10, 1700, 0, 0, kRange},
      {2, 1, 15.5f, 10, 1700, 0, 0, kRange},
      {2, 1, 1, 1000.5f, 1700, 0, 0, kRange},
      {2, 1, 1, 10, 2000.5f, 0, 0, kRange},
      {2, 1, 1, 10, 1700, 1, 0, kRange},
      {2, 1, 1, 10, 1700, -2, 0, kRange},
      {2, 1, 1, 10, 1700, 0, 0.0001f, kRange},
  };
  for (const Row& r : rows) {
    driver.calls.clear();
    op.boxes.clear();
    EXPECT_FALSE(RealTimeSetPHAParameters(r.scaler, r.baseline, r.window, r.gain, r.bias, r.mode,
                                          r.deadtime));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, r.text);
    EXPECT_EQ(op.boxes[0].title, "RealTimeSetPHAParameters");
    EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
  }
  // The extremes themselves are accepted.
  driver.calls.clear();
  // The accepted call uses scaler 3, baseline and window 0, gain 1000, bias 2000, mode -1 and
  // deadtime 0.000099. The deadtime reaches the driver text as 9.9e-05.
  EXPECT_TRUE(RealTimeSetPHAParameters(3, 0, 0, 1000, 2000, -1, 0.000099f));
  EXPECT_EQ(driver.calls, QStringList{"SetPHAParameters(3,0,0,1000,2000,-1,9.9e-05)"});
}

// With the hardware flag off even scaler 99 returns true. No box appears and no call is made, not
// even the Faraday blank.
TEST_F(PhaTest, WithoutPhaHardwareNothingIsCheckedOrSent) {
  settings().PHAHardwarePresent = false;
  EXPECT_TRUE(RealTimeSetPHAParameters(99, 40, 40, 1, 1700, 0, 0));
  EXPECT_TRUE(driver.calls.isEmpty());
  EXPECT_TRUE(op.boxes.empty());
}

struct LimitCase {
  int type;
  int hardwareType;
  float baseline, window;
  const char* question;  // nullptr: nothing asked
};

class PhaLimit : public PhaTest, public ::testing::WithParamInterface<LimitCase> {};

// When a question is expected, one Yes is queued for it, and answering Yes sets IgnorePHALimit.
// Either way the parameters are sent exactly once. The question box is titled
// RealtimeSetPHAParameters with a lower-case t, unlike the range refusals.
TEST_P(PhaLimit, AsksOnlyAboveTheMaximum) {
  const LimitCase c = GetParam();
  limitsFor(c.type, c.hardwareType);
  if (c.question) op.answers.push_back(Answer::Yes);
  ASSERT_TRUE(RealTimeSetPHAParameters(2, c.baseline, c.window, 10, 1700, 0, 0));
  if (c.question) {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "RealtimeSetPHAParameters");
    EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Question);
    EXPECT_EQ(op.boxes[0].text,
              QString::fromUtf8(c.question) +
                  "Do you want to ignore this invalid PHA condition for this run?");
    EXPECT_TRUE(instrumentState().IgnorePHALimit);
  } else {
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_FALSE(instrumentState().IgnorePHALimit);
  }
  EXPECT_EQ(callsOf({"SetPHAParameters"}).size(), 1);
}

// Hardware type 0 compares baseline plus window with the interface maximum. So 6 + 5 = 11 > 10
// asks and 4 + 5 = 9 does not. On types 5 and 6 the maximum is 5: 3 + 2.5 = 5.5 asks, and 2 + 3 =
// 5 shows that equality passes. Hardware type 1 doubles the maximum and checks each value alone:
// on types 5 and 6 that gives 10, so 12 or 10.5 asks while 10 and 10 pass, and on type 1 it gives
// 20, so 15 and 15 pass.
INSTANTIATE_TEST_SUITE_P(
    Table, PhaLimit,
    ::testing::Values(
        // Sum against 10.
        LimitCase{1, 0, 6, 5, "Warning- PHA baseline of  6 + window of  5 is greater than  10. "},
        LimitCase{1, 0, 4, 5, nullptr},
        // Types 5 and 6 have 5 V cards.
        LimitCase{5, 0, 3, 2.5f,
                  "Warning- PHA baseline of  3 + window of  2.5 is greater than  5. "},
        LimitCase{6, 0, 2, 3, nullptr},
        // The second hardware type doubles the maximum and checks each value.
        LimitCase{5, 1, 12, 1,
                  "Warning- PHA baseline of  12 or window of  1 is greater than  10. "},
        LimitCase{6, 1, 1, 10.5f,
                  "Warning- PHA baseline of  1 or window of  10.5 is greater than  10. "},
        LimitCase{5, 1, 10, 10, nullptr}, LimitCase{1, 1, 15, 15, nullptr}));

// The Yes answer stays in the instrument state for the run. The second out-of-limit call, 9 + 9 =
// 18, asks nothing, so one queued answer and one box are enough for two sends.
TEST_F(PhaTest, YesIgnoresTheLimitForTheRestOfTheRun) {
  limitsFor(1, 0);
  op.answers.push_back(Answer::Yes);
  ASSERT_TRUE(RealTimeSetPHAParameters(2, 8, 8, 10, 1700, 0, 0));
  ASSERT_TRUE(RealTimeSetPHAParameters(3, 9, 9, 10, 1700, 0, 0));
  EXPECT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(callsOf({"SetPHAParameters"}).size(), 2);
}

// No refuses like a range error: the beam is blanked, nothing is sent, IgnorePHALimit stays false
// and LastBias is left at its starting 0. The identical call therefore asks again.
TEST_F(PhaTest, NoFailsWithTheBeamBlankedAndSendsNothing) {
  limitsFor(1, 0);
  op.answers.push_back(Answer::No);
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 8, 8, 10, 1700, 0, 0));
  EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
  EXPECT_FALSE(instrumentState().IgnorePHALimit);
  EXPECT_EQ(instrumentState().LastBias[2], 0.0f);
  // Asked again next time.
  op.answers.push_back(Answer::No);
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 8, 8, 10, 1700, 0, 0));
  EXPECT_EQ(op.boxes.size(), 2u);
}

// LastBias starts at 0 for each scaler, and a first bias waits nothing. After that, scaler 2 going
// 1700 to 1650 waits the 2-second BiasChangeDelay and repeating 1650 waits 0. Scaler 3's first
// 1650 waits 0 even though it equals scaler 2's value, and scaler 2 returning to 1700 waits 2
// again.
TEST_F(PhaTest, TheBiasSettlesOnlyAfterAChange) {
  struct Step {
    int scaler;
    float bias;
    double waited;
  };
  // The first bias of each scaler has nothing to settle from.
  const Step steps[] = {
      {2, 1700, 0.0}, {2, 1650, 2.0}, {2, 1650, 0.0}, {3, 1650, 0.0}, {2, 1700, 2.0}};
  for (const Step& s : steps) {
    const TimePoint before = pump.now();
    ASSERT_TRUE(RealTimeSetPHAParameters(s.scaler, 1, 1, 10, s.bias, 0, 0));
    // The elapsed time is read from the pump's clock, so each wait must equal the delay exactly,
    // not merely approximately.
    EXPECT_DOUBLE_EQ(seconds(pump.now() - before), s.waited) << s.scaler << " " << s.bias;
    EXPECT_EQ(instrumentState().LastBias[s.scaler], s.bias);
  }
  // The driver heard each call before the wait.
  EXPECT_EQ(callsOf({"SetPHAParameters"}).size(), 5);
}

// The cancel flag is raised 0.5 s into the 2-second wait. That ends the call with false and no
// box. LastBias keeps 1700 because the new bias is recorded only once it has settled, so a retry
// waits in full.
TEST_F(PhaTest, CancelDuringTheBiasWaitFails) {
  ASSERT_TRUE(RealTimeSetPHAParameters(2, 1, 1, 10, 1700, 0, 0));
  pump.scheduleAfter(std::chrono::milliseconds(500), [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(RealTimeSetPHAParameters(2, 1, 1, 10, 1650, 0, 0));
  EXPECT_TRUE(op.boxes.empty());
  // Not settled: the next call waits again.
  EXPECT_EQ(instrumentState().LastBias[2], 1700.0f);
}

// Positive values print with a leading blank and mode -1 with its sign, so two spaces stand before
// the scaler number. Only the start of the text is checked, which leaves the deadtime's form open.
TEST_F(PhaTest, DebugTextInSignBlankForm) {
  settings().DebugMode = true;
  ASSERT_TRUE(RealTimeSetPHAParameters(2, 1.5f, 4, 32, 1700, -1, 0.000002f));
  EXPECT_TRUE(logState().LogPending.startsWith("Setting scaler  2 PHA (BWGBMD):  1.5 4 32 1700 -1"))
      << logState().LogPending.toStdString();
}

// ---- detectors ----

class DetectorTest : public ColumnTest {
 protected:
  // Type 0 is one of the two types that have the detector routine. Each scaler gets two names of
  // each kind, so found indices are 1 or 2 and 0 means nothing set. Scaler 2 gets a default
  // Rowland position of 140, used while no position has been read.
  void SetUp() override {
    ColumnTest::SetUp();
    useType(0);
    Tables& t = tables();
    for (int sc = 1; sc <= 3; ++sc) {
      t.ScalNumberOfSlitSizes[sc] = 2;
      t.ScalSlitSizeNames[sc] = {"Narrow", "Wide"};
      t.ScalNumberOfSlitPositions[sc] = 2;
      t.ScalSlitPositionNames[sc] = {"In", "Out"};
      t.ScalNumberOfDetectorModes[sc] = 2;
      t.ScalDetectorModeNames[sc] = {"Integral", "Differential"};
    }
    t.ScalDefaultRowlandPositions[2] = 140.0f;
  }
};

// With no Present flag, no kind is looked up, so even unknown names are neither refused nor sent.
// With only the mode present, only the mode travels, with empty size and position fields. The
// lookup ignores case: 'differential' finds Differential at index 2.
TEST_F(DetectorTest, AbsentSettingsIgnoreEvenInvalidNames) {
  EXPECT_TRUE(RealTimeSetDetector(2, "NoSuchSlit", "Nowhere", "NoMode"));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(driver.calls.isEmpty());

  settings().DetectorModePresent = true;
  EXPECT_TRUE(RealTimeSetDetector(2, "NoSuchSlit", "Nowhere", "differential"));
  EXPECT_EQ(driver.calls, QStringList{"SetDetector(2,,,differential)"});
  EXPECT_EQ(instrumentState().DetectorModeIndex[2], 2);
  EXPECT_EQ(instrumentState().SlitSizeIndex[2], 0);
}

// Kinds are sent as one call each, in size, position, mode order. A name missing from its list
// refuses with the beam blanked, and the scaler number is printed after a blank. After the loop
// the indices are the accepted row's: Wide 2, Out 2, Integral 1.
TEST_F(DetectorTest, PresentSettingsAreLookedUpAndSentKindByKind) {
  Settings& s = settings();
  s.DetectorSlitSizePresent = s.DetectorSlitPositionPresent = s.DetectorModePresent = true;
  struct Row {
    const char* size;
    const char* position;
    const char* mode;
    const char* refusal;
  };
  const Row rows[] = {
      {"Wide", "Out", "Integral", nullptr},
      {"Medium", "Out", "Integral", "Bad slit size on scaler  3, Medium"},
      {"Wide", "Up", "Integral", "Bad slit position on scaler  3, Up"},
      {"Wide", "Out", "Both", "Bad detector mode on scaler  3, Both"},
  };
  for (const Row& r : rows) {
    driver.calls.clear();
    op.boxes.clear();
    const bool ok = RealTimeSetDetector(3, r.size, r.position, r.mode);
    if (r.refusal) {
      EXPECT_FALSE(ok);
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text, r.refusal);
      EXPECT_EQ(op.boxes[0].title, "RealTimeSetDetector");
      EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(driver.calls, (QStringList{"SetDetector(3,Wide,,)", "SetDetector(3,,Out,)",
                                           "SetDetector(3,,,Integral)"}));
    }
  }
  EXPECT_EQ(instrumentState().SlitSizeIndex[3], 2);
  EXPECT_EQ(instrumentState().SlitPositionIndex[3], 2);
  EXPECT_EQ(instrumentState().DetectorModeIndex[3], 1);

  driver.calls.clear();
  op.boxes.clear();
  // Only scalers 1 to 3 exist, so scaler 4 is refused before any lookup, with its own text.
  EXPECT_FALSE(RealTimeSetDetector(4, "Wide", "Out", "Integral"));
  EXPECT_EQ(op.boxes[0].text, "Bad scaler number");
}

// Every type returns true, but only types 0 and 8 reach SetDetector. The other types skip the
// setting without complaint.
TEST_F(DetectorTest, OnlyTypesZeroAndEightHaveTheRoutine) {
  settings().DetectorSlitSizePresent = true;
  for (int type = 0; type <= 8; ++type) {
    useType(type);
    driver.calls.clear();
    ASSERT_TRUE(RealTimeSetDetector(1, "Narrow", "", ""));
    EXPECT_EQ(driver.calls.size(), type == 0 || type == 8 ? 1 : 0) << type;
  }
}

// Flag 2 on scaler 2 asks for an exchange. Motor 1, the spectrometer of scaler 2, moves to 30, the
// size is sent, and the motor returns to the 50 it read beforehand. On type 1 nothing moves the
// circle, and the state ends at the saved default 140, marked done.
TEST_F(DetectorTest, AnExchangeMovesOutSetsAndMovesBack) {
  Settings& s = settings();
  s.DetectorSlitSizePresent = true;
  Tables& t = tables();
  t.ScalSlitSizeExchangeFlags[2] = 2;  // scaler 2 is spectrometer 1
  t.ScalSlitSizeExchangePositions[2] = 30.0f;
  t.ScalSlitSizeExchangeRowlands[2] = 150.0f;
  driver.positions[1] = 50.0f;

  ASSERT_TRUE(RealTimeSetDetector(2, "Wide", "", ""));
  EXPECT_EQ(callsOf({"MoveMotor", "SetDetector"}),
            (QStringList{"MoveMotor(1,30)", "SetDetector(2,Wide,,)", "MoveMotor(1,50)"}));
  EXPECT_TRUE(op.boxes.empty());
  // Back at the saved Rowland position: the default, as none had been read.
  EXPECT_EQ(instrumentState().RowlandPosition[1], 140.0f);
  EXPECT_TRUE(instrumentState().RowlandDone[1]);

  // A fixed spectrometer has nothing to move.
  t.ScalSlitSizeExchangeFlags[1] = 2;
  driver.calls.clear();
  ASSERT_TRUE(RealTimeSetDetector(1, "Wide", "", ""));
  EXPECT_EQ(driver.calls, QStringList{"SetDetector(1,Wide,,)"});
}

// The size has no exchange flag, so it is set in place. The mode has one, so the motor moves to 30
// before the mode call, and that call fails. The routine returns false without moving back, so
// RowlandTarget stays at the exchange value 150. SlitSizeIndex stays 0 even though the size call
// itself succeeded.
TEST_F(DetectorTest, AnExchangeFailingHalfWayStaysAtTheExchangePosition) {
  settings().DetectorSlitSizePresent = true;
  settings().DetectorModePresent = true;
  Tables& t = tables();
  t.ScalDetectorModeExchangeFlags[2] = 2;
  t.ScalDetectorModeExchangePositions[2] = 30.0f;
  t.ScalDetectorModeExchangeRowlands[2] = 150.0f;
  driver.positions[1] = 50.0f;
  // The hook sees each call after it has been recorded. It switches SetDetector to failing only
  // when the mode call arrives, so the earlier size call still succeeds.
  driver.during = [this](const QString& routine) {
    // The slit is set in place; the mode change at the exchange position fails.
    if (routine == "SetDetector" && driver.calls.last().endsWith(",Integral)")) {
      driver.failing = {"SetDetector"};
    }
  };

  EXPECT_FALSE(RealTimeSetDetector(2, "Wide", "", "Integral"));
  EXPECT_EQ(callsOf({"MoveMotor", "SetDetector"}),
            (QStringList{"SetDetector(2,Wide,,)", "MoveMotor(1,30)", "SetDetector(2,,,Integral)"}));
  EXPECT_EQ(instrumentState().RowlandTarget[1], 150.0f);
  // Nothing is recorded as set.
  EXPECT_EQ(instrumentState().SlitSizeIndex[2], 0);
}

// No exchange Rowland is set here, so the circle goes to 0 during the exchange and returns to the
// default 140. The motor reports moving until the callback at 0.7 s, and polls spaced 0.2 s apart
// make the call last at least that long.
TEST_F(DetectorTest, TheExchangePollsUntilStoppedAndCancelFails) {
  settings().DetectorSlitSizePresent = true;
  useType(8);  // its Rowland circle moves, and its polls wait RealTimeInterval
  settings().RealTimeInterval = 0.2f;
  Tables& t = tables();
  t.ScalSlitSizeExchangeFlags[2] = 2;
  t.ScalSlitSizeExchangePositions[2] = 30.0f;
  driver.positions[1] = 50.0f;
  driver.stopped[1] = false;
  pump.scheduleAfter(std::chrono::milliseconds(700), [this] { driver.stopped[1] = true; });
  const TimePoint start = pump.now();
  ASSERT_TRUE(RealTimeSetDetector(2, "Narrow", "", ""));
  EXPECT_GE(seconds(pump.now() - start), 0.7);
  EXPECT_EQ(callsOf({"MoveMotor", "MoveRowland", "SetDetector"}),
            (QStringList{"MoveMotor(1,30)", "MoveRowland(1,0)", "SetDetector(2,Narrow,,)",
                         "MoveMotor(1,50)", "MoveRowland(1,140)"}));

  driver.calls.clear();
  // The motor is left moving and cancel comes at 0.5 s, so the exchange never reaches SetDetector
  // and the call fails.
  driver.stopped[1] = false;
  pump.scheduleAfter(std::chrono::milliseconds(500), [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(RealTimeSetDetector(2, "Narrow", "", ""));
  EXPECT_TRUE(callsOf({"SetDetector"}).isEmpty());
}

// ---- Rowland circle ----

TEST_F(ColumnTest, RowlandMovesAreDoneAtOnce) {
  // On type 1 a move is only recorded: RowlandDone goes false and nothing is sent. A status query
  // on any type then reports done and takes the target 160 as the position.
  ASSERT_TRUE(RealTimeMoveRowland(2, 160.0f));
  EXPECT_FALSE(instrumentState().RowlandDone[2]);
  EXPECT_TRUE(driver.calls.isEmpty());  // only type 8 moves the circle
  for (int type = 0; type <= 8; ++type) {
    useType(type);
    bool done = false;
    ASSERT_TRUE(RealTimeGetRowlandStatus(2, done));
    EXPECT_TRUE(done) << type;
  }
  EXPECT_EQ(instrumentState().RowlandPosition[2], 160.0f);

  useType(8);
  driver.calls.clear();
  // Motor 5 is accepted and sent as given. Motors 6 and 0 are refused, and the position query also
  // refuses motor 3, a stage motor. Each refusal raises one box with the same text.
  ASSERT_TRUE(RealTimeMoveRowland(5, 1.0f));
  EXPECT_EQ(driver.calls, QStringList{"MoveRowland(5,1)"});

  bool done = false;
  EXPECT_FALSE(RealTimeMoveRowland(6, 1.0f));
  EXPECT_FALSE(RealTimeGetRowlandStatus(0, done));
  EXPECT_FALSE(RealTimeGetRowlandPosition(3));
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{"Bad motor number", "Bad motor number", "Bad motor number"}));
  EXPECT_EQ(op.boxes[2].title, "RealTimeGetRowlandPosition");
}

// With no position held, the query takes the default of the scaler on that motor. Motor 2 is
// spectrometer 2, scaler 3, so the position becomes 145.5. A position already held, such as 120,
// is kept as it is.
TEST_F(ColumnTest, RowlandPositionStartsAtTheDefault) {
  tables().ScalDefaultRowlandPositions[3] = 145.5f;  // spectrometer 2 is scaler 3
  ASSERT_TRUE(RealTimeGetRowlandPosition(2));
  EXPECT_EQ(instrumentState().RowlandPosition[2], 145.5f);
  instrumentState().RowlandPosition[2] = 120.0f;
  ASSERT_TRUE(RealTimeGetRowlandPosition(2));
  EXPECT_EQ(instrumentState().RowlandPosition[2], 120.0f);
}

// ---- column operations by type ----

TEST_F(ColumnTest, OperationsCallTheirRoutinesOnlyOnTheirTypes) {
  struct Row {
    const char* routine;
    unsigned types;  // bit t: type t has the routine
    std::function<bool()> run;
  };
  float magnification = 0.0f;
  settings().MagnificationPresent = true;
  const Row rows[] = {
      {"StopAllCounters", 0b111111111u, [] { return RealTimeStopAllCounters(); }},
      {"FilamentStandby", 0b111111110u, [] { return RealTimeFilamentStandby(2); }},
      {"AutoFocus", 0b011111100u, [] { return RealTimeAutoFocus(); }},
      {"GetMagnification", 0b011000010u, [&] { return RealTimeGetMagnification(magnification); }},
      {"SetMagnification", 0b011000010u, [] { return RealTimeSetMagnification(800.0f); }},
      {"StringClear", 0b011011000u, [] { return RealTimeStringClear(); }},
  };
  for (const Row& r : rows) {
    for (int type = 0; type <= 8; ++type) {
      useType(type);
      driver.calls.clear();
      ASSERT_TRUE(r.run()) << r.routine << " " << type;
      // Shifting right by the type and masking bit 0 reads that type's bit. For example,
      // 0b011111100 gives 0 for type 1 and 1 for type 2.
      const bool expected = (r.types >> type) & 1u;
      EXPECT_EQ(callsOf({r.routine}).size(), expected ? 1 : 0) << r.routine << " type " << type;
    }
  }
  EXPECT_TRUE(op.boxes.empty());
}

// What the driver says it has decides, whatever its type: an auto focus the
// simulated instrument, the DCX boards or the Elionix driver implement is
// called like any other.
TEST_F(ColumnTest, OperationsFollowTheDriversDescriptionOnEveryType) {
  struct Row {
    Routine routine;
    const char* name;
    std::function<bool()> run;
  };
  float magnification = 0.0f;
  settings().MagnificationPresent = true;
  const Row rows[] = {
      {Routine::AutoFocus, "AutoFocus", [] { return RealTimeAutoFocus(); }},
      {Routine::StopAllCounters, "StopAllCounters", [] { return RealTimeStopAllCounters(); }},
      {Routine::FilamentStandby, "FilamentStandby", [] { return RealTimeFilamentStandby(2); }},
      {Routine::GetMagnification, "GetMagnification",
       [&] { return RealTimeGetMagnification(magnification); }},
      {Routine::SetMagnification, "SetMagnification",
       [] { return RealTimeSetMagnification(800.0f); }},
      {Routine::StringClear, "StringClear", [] { return RealTimeStringClear(); }},
      {Routine::MoveRowland, "MoveRowland", [] { return RealTimeMoveRowland(1, 140.0f); }},
  };
  for (const Row& r : rows) {
    for (int type = 0; type <= 8; ++type) {
      for (const bool has : {true, false}) {
        SCOPED_TRACE(std::string(r.name) + " type " + std::to_string(type) +
                     (has ? " with" : " without"));
        useType(type);
        InterfaceDescription d = test::typicalDescription(static_cast<Interface>(type));
        if (has) {
          d.with({r.routine});
        } else {
          d.without({r.routine});
        }
        driver.described = d;
        driver.calls.clear();
        ASSERT_TRUE(r.run());
        EXPECT_EQ(callsOf({r.name}).size(), has ? 1 : 0);
      }
    }
  }
  EXPECT_TRUE(op.boxes.empty());
}

// CounterTimerType 1 sends nothing to the driver for a stop, while type 0 sends a single
// StopAllCounters.
TEST_F(ColumnTest, TheMotionControllerStopsCountersOnlyOnItsOwnCard) {
  settings().CounterTimerType = 1;
  ASSERT_TRUE(RealTimeStopAllCounters());
  EXPECT_TRUE(driver.calls.isEmpty());
  settings().CounterTimerType = 0;
  ASSERT_TRUE(RealTimeStopAllCounters());
  EXPECT_EQ(driver.calls, QStringList{"StopAllCounters()"});
}

// Without MagnificationPresent a set sends nothing, but a get still asks the driver and returns
// its 1200. When the driver leaves the routine missing, the configured Magnification of 400 is
// returned instead.
TEST_F(ColumnTest, SetMagnificationNeedsThePresentFlagWhileGetStillAsks) {
  settings().Magnification = 400.0f;
  driver.magnification = 1200.0f;
  ASSERT_TRUE(RealTimeSetMagnification(800.0f));
  EXPECT_TRUE(driver.calls.isEmpty());
  float m = 0.0f;
  ASSERT_TRUE(RealTimeGetMagnification(m));
  EXPECT_EQ(driver.calls, QStringList{"GetMagnification()"});
  EXPECT_EQ(m, 1200.0f);
  // Without an answer the setting stands.
  driver.missing = {"GetMagnification"};
  ASSERT_TRUE(RealTimeGetMagnification(m));
  EXPECT_EQ(m, 400.0f);
}

// Mode 3 is neither 1 nor 2, so the call refuses with the beam blanked, like the other range
// checks.
TEST_F(ColumnTest, FilamentStandbyModeIsChecked) {
  EXPECT_FALSE(RealTimeFilamentStandby(3));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, "Bad mode parameter, must be 1 for on or 2 for off");
  EXPECT_EQ(op.boxes[0].title, "RealTimeFilamentStandby");
  EXPECT_EQ(driver.calls, QStringList{"Faraday(1)"});
}

// Type 6 has every column routine in the bitmask table, so each call writes its texts in call
// order. Auto focus and set magnification write a before and an after line, while the others write
// one. Moving Rowland prints from 0, the unread position, to 120.
TEST_F(ColumnTest, DebugTextsOfTheColumnOperations) {
  settings().DebugMode = true;
  settings().MagnificationPresent = true;
  useType(6);
  driver.magnification = 250.0f;
  float m = 0.0f;
  ASSERT_TRUE(RealTimeAutoFocus());
  ASSERT_TRUE(RealTimeStringClear());
  ASSERT_TRUE(RealTimeStopAllCounters());
  ASSERT_TRUE(RealTimeGetMagnification(m));
  ASSERT_TRUE(RealTimeSetMagnification(300.0f));
  ASSERT_TRUE(RealTimeMoveRowland(1, 120.0f));
  EXPECT_EQ(logState().LogPending,
            "Performing auto focus...\r\nAuto focus completed\r\nSerial buffers clear\r\n"
            "All counters stopped\r\nGetting magnification:  250\r\n"
            "Setting magnification:  300\r\nMagnification set\r\n"
            "Moving Rowland  1 from  0 to  120\r\n");
}

// Only the text written before the call is logged. The failing routine returns before its
// completion line, so LogPending holds just that first line.
TEST_F(ColumnTest, AFailingRoutineStopsBeforeTheDebugText) {
  settings().DebugMode = true;
  useType(3);
  driver.failing = {"AutoFocus"};
  EXPECT_FALSE(RealTimeAutoFocus());
  EXPECT_EQ(logState().LogPending, "Performing auto focus...\r\n");
}

// ---- counter-timer card ----

TEST(CounterTimerAddress, OneDeviceCountsStraightThroughSeveralBoardsFiveApiece) {
  struct Row {
    int channel, devices, board, counter;
  };
  const Row rows[] = {{1, 1, 1, 0}, {5, 1, 1, 4}, {7, 1, 1, 6}, {1, 2, 1, 0},
                      {5, 2, 1, 4}, {6, 2, 2, 0}, {7, 2, 2, 1}, {11, 3, 3, 0}};
  for (const Row& r : rows) {
    const CounterAddress at = counterTimerAddress(r.channel, r.devices);
    EXPECT_EQ(at.board, r.board) << r.channel << "/" << r.devices;
    EXPECT_EQ(at.counter, r.counter) << r.channel << "/" << r.devices;
  }
  // The board number the open call receives.
  EXPECT_EQ(counterTimerOpenBoard(5, 1), 1);
  EXPECT_EQ(counterTimerOpenBoard(6, 1), 2);
  EXPECT_EQ(counterTimerOpenBoard(7, 1), 2);
  EXPECT_EQ(counterTimerOpenBoard(11, 1), 3);
  EXPECT_EQ(counterTimerOpenBoard(7, 2), 1);
}

// One device opens two boards for seven channels under handle 1. TCStopAll stops counters 0 to 6
// on that handle, and closing zeroes the stored handle.
TEST_F(ColumnTest, CounterTimerOpensResetsStopsAndCloses) {
  // One device spanning two boards for seven channels.
  ASSERT_TRUE(TCOpenTimerCounter({"IOMapper0"}, 7));
  TCStopAll(7);
  ASSERT_TRUE(TCCloseTimerCounter());
  EXPECT_EQ(counters.calls,
            (QStringList{"Open(IOMapper0,2)", "MasterReset(1)", "StopCounter(1,0)",
                         "StopCounter(1,1)", "StopCounter(1,2)", "StopCounter(1,3)",
                         "StopCounter(1,4)", "StopCounter(1,5)", "StopCounter(1,6)", "Close(1)"}));
  EXPECT_EQ(instrumentState().CounterTimerHandles[1], 0);

  // Two devices: one board each, five counters to a board.
  counters.calls.clear();
  // The simulated library hands out handles in sequence, so the second opening gets 2 and 3.
  // TCStopTimerCounter(7) stops only channel 7, counter 1 on the second board.
  ASSERT_TRUE(TCOpenTimerCounter({"IOMapper0", "IOMapper5", "", "", ""}, 7));
  TCStopTimerCounter(7);
  ASSERT_TRUE(TCCloseTimerCounter());
  EXPECT_EQ(counters.calls,
            (QStringList{"Open(IOMapper0,1)", "MasterReset(2)", "Open(IOMapper5,1)",
                         "MasterReset(3)", "StopCounter(3,1)", "Close(2)", "Close(3)"}));
  EXPECT_TRUE(op.boxes.empty());
}

// A blank name among the boards in use refuses before any open and names its 1-based board. Open
// results 0, -1 and other negatives each have their own text. A good handle 4 followed by a
// MasterReset result of 3 also refuses, after its one open.
TEST_F(ColumnTest, CounterTimerOpenFailures) {
  struct Row {
    QStringList names;
    int32_t openResult;
    int resetResult;
    const char* text;
    int opens;
  };
  const Row rows[] = {
      {{"IOMapper0", "", "IOMapper2"},
       1,
       0,
       "No device name was specified for device board number 2",
       0},
      {{"", "", ""}, 1, 0, "No device name was specified for device board number 1", 0},
      {{"IOMapper0"}, 0, 0, "Zero handle returned from DCC20AX_Open", 1},
      {{"IOMapper0"}, -1, 0, "Invalid handle returned from DCC20AX_Open", 1},
      {{"IOMapper0"}, -7, 0, "Error returned from DCC20AX_Open, (error number -7).", 1},
      {{"IOMapper0"},
       4,
       3,
       "Error returned from DCC20AX_MasterReset (error code =  3). Counter-timer hardware may "
       "be missing or not properly installed.",
       1},
  };
  for (const Row& r : rows) {
    counters.calls.clear();
    // Queued results answer the next library calls in turn, so each row sets the outcome of its
    // own open and reset.
    counters.openResults = {r.openResult};
    counters.masterResetResults = {r.resetResult};
    op.boxes.clear();
    EXPECT_FALSE(TCOpenTimerCounter(r.names, 3));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, r.text);
    EXPECT_EQ(op.boxes[0].title, "TCOpenTimerCounter");
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    EXPECT_EQ(counters.calls.filter("Open(").size(), r.opens);
  }
}

// A close result of 0 counts as refused. Closing stops there, so handle 1 is cleared anyway while
// handle 2 keeps its value and no Close(2) is made.
TEST_F(ColumnTest, CounterTimerCloseStopsAtTheFirstRefusal) {
  ASSERT_TRUE(TCOpenTimerCounter({"A", "B"}, 10));
  counters.closeResults = {0};
  counters.calls.clear();
  EXPECT_FALSE(TCCloseTimerCounter());
  EXPECT_EQ(counters.calls, QStringList{"Close(1)"});
  EXPECT_EQ(op.texts(), std::vector<QString>{"Error returned from DCC20AX_Close"});
  EXPECT_EQ(op.boxes[0].title, "TCCloseTimerCounter");
  EXPECT_EQ(instrumentState().CounterTimerHandles[1], 0);
  EXPECT_EQ(instrumentState().CounterTimerHandles[2], 2);
}

// ---- PHA cards ----

TEST(PhaCardValue, MillivoltsAndThousandths) {
  struct Row {
    float value;
    int32_t sent;
  };
  const Row rows[] = {{0.0f, 0},          {0.0004f, 0},       {0.0005f, 1},      {2.35f, 2350},
                      {4.5f, 4500},       {15.0f, 15000},     {32.0f, 32000},    {850.0f, 850000},
                      {1650.0f, 1650000}, {1700.0f, 1700000}, {2000.0f, 2000000}};
  for (const Row& r : rows) EXPECT_EQ(phaCardValue(r.value), r.sent) << r.value;
}

class PhaCardTest : public ColumnTest {
 protected:
  // All four card kinds are marked present, with the hardware and gain/bias cards each sized at 3
  // boards of 6 channels.
  void SetUp() override {
    ColumnTest::SetUp();
    Settings& s = settings();
    s.PHAHardwarePresent = s.PHAGainBiasPresent = s.PHAInteDiffPresent = s.PHADeadtimePresent =
        true;
    s.PHAHardwareNumberofBoards = 3;
    s.PHAHardwareNumberofChannels = 6;
    s.PHAGainBiasNumberofBoards = 3;
    s.PHAGainBiasNumberofChannels = 6;
  }
};

// Only the hardware and gain/bias cards reach the library: the integral/differential and deadtime
// init and close calls make no library calls. Scaler 3 goes out on handle 1 with baseline 4.5 as
// 4500 and window 2.0 as 2000, then on handle 2 with gain 850 as 850000 and bias 1700 as 1700000.
TEST_F(PhaCardTest, OpensSendsInOrderAndCloses) {
  ASSERT_TRUE(PHAInitHardware("IOMapper1"));
  ASSERT_TRUE(PHAInitGainBias("IOMapper2"));
  ASSERT_TRUE(PHAInitInteDiff("IOMapper3"));
  ASSERT_TRUE(PHAInitDeadtime("IOMapper4"));
  ASSERT_TRUE(KorvexSetPHAParameters(3, 4.5f, 2.0f, 850.0f, 1700.0f, 0, 0.000002f));
  ASSERT_TRUE(PHACloseHardware());
  ASSERT_TRUE(PHACloseGainBias());
  ASSERT_TRUE(PHACloseInteDiff());
  ASSERT_TRUE(PHACloseDeadtime());
  EXPECT_EQ(pha.calls,
            (QStringList{"Open(IOMapper1,3,6)", "Open(IOMapper2,3,6)", "Output(1,3,0,4500,1,2000)",
                         "Output(2,3,0,850000,1,1700000)", "Close(1)", "Close(2)"}));
  EXPECT_EQ(instrumentState().PHAHardwareHandle, 0);
  EXPECT_EQ(instrumentState().PHAGainBiasHandle, 0);
  // Closed cards are not closed again.
  ASSERT_TRUE(PHACloseHardware());
  EXPECT_EQ(pha.calls.size(), 6);
  EXPECT_TRUE(op.boxes.empty());
}

// An output result of 5 fails the hardware card, so the gain/bias card is never written, and the
// box carries the hardware setter's title. Once the hardware card is marked absent, only the
// gain/bias output is made: gain 10 as 10000 and bias 1700 as 1700000.
TEST_F(PhaCardTest, KorvexStopsAtTheFirstFailure) {
  ASSERT_TRUE(PHAInitHardware("IOMapper1"));
  ASSERT_TRUE(PHAInitGainBias("IOMapper2"));
  pha.calls.clear();
  pha.outputResults = {5};
  EXPECT_FALSE(KorvexSetPHAParameters(2, 1, 1, 10, 1700, 0, 0));
  EXPECT_EQ(pha.calls, QStringList{"Output(1,2,0,1000,1,1000)"});
  EXPECT_EQ(op.texts(), std::vector<QString>{"Error  5 returned from PHA device driver"});
  EXPECT_EQ(op.boxes[0].title, "PHASetPHAHardware");

  // Only the cards present take part.
  settings().PHAHardwarePresent = false;
  pha.calls.clear();
  ASSERT_TRUE(KorvexSetPHAParameters(2, 1, 1, 10, 1700, 0, 0));
  EXPECT_EQ(pha.calls, QStringList{"Output(2,2,0,10000,1,1700000)"});
}

// Each row sets up one failure and expects its box. Because rows run in order against shared
// state, the handles set by later rows stay set. The gain/bias setter refuses scalers 0 and 10
// before it checks its handle, while scaler 9 with handle 7 reaches the library and fails with -2.
TEST_F(PhaCardTest, CardMessages) {
  struct Row {
    std::function<bool()> run;
    const char* title;
    const char* text;
  };
  const Row rows[] = {
      {[this] {
         pha.openResults = {-1};
         return PHAInitHardware("IOMapper1");
       },
       "PHAInitHardware", "Invalid handle returned from PHA device driver"},
      {[this] {
         pha.openResults = {-4};
         return PHAInitGainBias("IOMapper2");
       },
       "PHAInitGainBias", "Error returned from PHA device driver, (error number -4)."},
      {[] { return PHASetPHAHardware(1, 1, 1); }, "PHASetPHAHardware",
       "PHA handle is not initialized"},
      {[] { return PHASetPHAGainBias(10, 1, 1); }, "PHASetPHAGainBias",
       "Scaler number is out of range"},
      {[] { return PHASetPHAGainBias(0, 1, 1); }, "PHASetPHAGainBias",
       "Scaler number is out of range"},
      {[this] {
         instrumentState().PHAGainBiasHandle = 7;
         pha.outputResults = {-2};
         return PHASetPHAGainBias(9, 1, 1);
       },
       "PHASetPHAGainBias", "Error -2 returned from PHA device driver"},
      {[this] {
         instrumentState().PHAHardwareHandle = 3;
         pha.closeResults = {0};
         return PHACloseHardware();
       },
       "PHACloseHardware", "Error  0 trying to close PHA device driver"},
  };
  for (const Row& r : rows) {
    op.boxes.clear();
    EXPECT_FALSE(r.run()) << r.text;
    ASSERT_EQ(op.boxes.size(), 1u) << r.text;
    EXPECT_EQ(op.boxes[0].title, r.title);
    EXPECT_EQ(op.boxes[0].text, r.text);
  }
  // A failed close still forgets the handle.
  EXPECT_EQ(instrumentState().PHAHardwareHandle, 0);
  // The scaler and handle checks come before any call.
  EXPECT_EQ(pha.calls.filter("Output(").size(), 1);
}

}  // namespace
}  // namespace zalto
