// The DCX driver against the simulated boards: what it sends (the journal),
// what it reports (the boxes) and in which order.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "appdir/appdirkit.h"
#include "base/log.h"
#include "capturelog.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "drivers/dcx/korvexdriver.h"
#include "drivers/dcx/simulatedcontroller.h"
#include "instrument/cards.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "shellfixture.h"

namespace zalto::dcx {
namespace {

using namespace std::chrono_literals;

// Tests the DCX motion-controller driver against simulated boards, checking the library calls it
// sends, the message boxes it shows, the log it writes and the state it leaves on each simulated
// axis. The fixture fills settings and motor tables for T tunable spectrometers followed by four
// stage motors, sizes the simulated boards to exactly those axes and installs the driver, which
// keeps a pointer to the simulated library. Each test then calls driver methods, or the RealTime
// layer that reaches the same driver, and compares the library's journal, op.boxes, the captured
// log and the axis records. describe must run before open, and open clears the journal so that
// later expectations see only the calls of the step under test. Simulated time moves only through
// pump.advance, so moves, flips and stalls progress only when a test advances it.
constexpr float kStepsPerUnit = 1000.0f;
// AFollowingErrorWithinHalfTheLimitIsNone injects -500, exactly half of 1000, and expects no box,
// while the fault cases use ±600 and expect a following error.
constexpr double kFollowingLimit = 1000.0;  // V4: half of it is allowed
constexpr double kVelocity = 20000.0;       // V6, steps per second
// Motion values V1 to V7 in order, so index 3 is V4 and index 5 is V6; the opening test checks the
// byte offset in the records where each one lands.
const std::array<double, DcxMotionValueCount> kValues = {1.5, 2.5,       3.5, kFollowingLimit,
                                                         5.5, kVelocity, 7.5};

// Builds the journal line for switching a digital output. The handle defaults to 1, the first
// board, so enable(3, true) is the PC-100 cup insert that failing steps are expected to send last.
QString enable(int channel, bool on, int handle = 1) {
  return QStringLiteral("MCEnableDigitalIO(%1,%2,%3)")
      .arg(handle)
      .arg(channel)
      .arg(on ? QStringLiteral("on") : QStringLiteral("off"));
}

// T tunable spectrometers (motors 1 to T) and X, Y, Z, W after them, on
// simulated boards with exactly the axes needed.
class DcxDriverTest : public test::ShellFixture {
 protected:
  // The base SetUp comes first because it resets the shell and unregisters log views, and only
  // then is the log captured. The cup is present with zero in and out wait times, and the settings
  // end with two tunable spectrometers, giving six motors on one board.
  void SetUp() override {
    ShellFixture::SetUp();
    log = std::make_unique<test::CapturedLog>();
    installDefaultCardLibraries();
    Settings& s = settings();
    s.InterfaceType = 1;
    s.NumberOfFixedSpecs = 0;
    s.FaradayCupPresent = true;
    s.FaradayWaitInTime = 0.0f;
    s.FaradayWaitOutTime = 0.0f;
    s.RotationMotorIndexNumber = 4;
    instrumentState().InterfaceEnabled = true;
    // Registers this driver instance for the Korvex interface, so RealTime* calls in the tests
    // reach the same driver and simulated library.
    installDriver(Interface::Korvex, &driver);
    describe(2);
  }

  // The instrument: tunable spectrometers, then a four-axis stage.
  void describe(int tunable, BoardModel model = BoardModel::PC100) {
    // Every motor from 1 to tunable+4 gets 1000 steps per unit, a minimum step count of 1, limits
    // of ±1000, the shared motion values and V8 = 11, so journal step counts are units times 1000.
    settings().NumberOfTunableSpecs = int16_t(tunable);
    settings().NumberOfStageMotors = 4;
    const int motors = tunable + 4;
    for (int m = 1; m <= motors; ++m) {
      tables().MotStepsPerUnit[m] = kStepsPerUnit;
      tables().MotMinimumSteps[m] = 1;
      tables().MotLoLimits[m] = -1000.0f;
      tables().MotHiLimits[m] = 1000.0f;
      tables().MotDcxMotionValues[m] = kValues;
      tables().MotDcxMotionV8[m] = 11;
    }
    // Only the last motor, W, has its limits narrowed afterwards, so its valid targets are the
    // index positions 1 to 4.
    tables().MotLoLimits[motors] = 0.5f;  // W: index positions 1 to 4
    tables().MotHiLimits[motors] = 4.5f;
    // Each spectrometer gets the same six crystals in this order, so LIF is crystal 3 and LDE2 is
    // crystal 5. A flip time of -1 makes the driver read the flip-busy input, whereas TimedFlips
    // sets 0 and gets a fixed wait.
    for (int n = 1; n <= tunable; ++n) {
      tables().ScalNumberOfCrystals[n] = 6;
      tables().ScalCrystalNames[n] = {"TAP", "PET", "LIF", "LDE1", "LDE2", "LDE3"};
      tables().ScalCrystalFlipTimes[n] = -1.0f;
    }
    // The first board takes up to 8 axes and the second takes the rest. For example, tunable 5
    // gives 9 motors, split 8 and 1, while tunable 2 gives 6 and 0, so only one board is opened.
    lib.setBoards(model, std::min(motors, 8), std::max(0, motors - 8));
  }
  // W is the last motor and X the first stage motor; with two spectrometers X is 3 and W is 6,
  // which is why journal lines read "1,3" and "1,6".
  int w() const { return settings().NumberOfTunableSpecs + 4; }
  int x() const { return settings().NumberOfTunableSpecs + 1; }

  // The captured log is dropped before the base teardown, the reverse of the order used in SetUp.
  void TearDown() override {
    log.reset();
    ShellFixture::TearDown();
  }
  // On failure the assertion prints the last box text, if any. Clearing the journal afterwards
  // keeps the opening calls out of each test's expected list.
  void open() {
    ASSERT_EQ(driver.InitInterface(), DriverResult::Done)
        << (op.boxes.empty() ? QString() : op.boxes.back().text).toStdString();
    lib.journal.clear();
  }
  // The motor stands at position (units) on the simulated board.
  void place(int motor, float position) {
    // Motors 1 to 8 sit on board 0 at axis number = motor, and higher motors on board 1 at
    // motor-8. The count is (position - origin) times 1000, and it is written to position, optimal
    // and target so that the axis is at rest. For example, with origin 0, place(x(), 1.0) puts
    // 1000 steps on axis 3.
    auto& a = lib.axis(motor <= 8 ? 0 : 1, motor <= 8 ? motor : motor - 8);
    a.position = a.optimal = a.target = double((position - driver.origin(motor)) * kStepsPerUnit);
  }
  // Only relative moves count as a move being sent; status, enable and velocity calls are filtered
  // out.
  QStringList movesSent() const { return lib.journal.filter(QStringLiteral("MCMoveRelative")); }
  QString lastBoxText() const { return op.boxes.empty() ? QString() : op.boxes.back().text; }

  // After the fixture's reset, which unregisters every log view.
  std::unique_ptr<test::CapturedLog> log;
  // Declared before driver, so it is constructed first and the pointer passed to the driver refers
  // to a live object.
  SimulatedMotionLibrary lib;
  KorvexDriver driver{&lib};
};

// ---- opening ----

struct OpeningCase {
  BoardModel model;
  int tunable;
  QStringList digital;  // the set-up lines: "channel:mode", " off" when switched off
};

// Runs the opening test once per OpeningCase listed in BoardModels.
class DcxOpeningTest : public DcxDriverTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(DcxOpeningTest, SendsTheCallsInOrderAndChangesOnlyTheListedRecordBytes) {
  // Calls InitInterface directly instead of open(), so the journal keeps every opening call for
  // the exact comparison below.
  const OpeningCase c = GetParam();
  describe(c.tunable, c.model);
  const int motors = c.tunable + 4;
  ASSERT_EQ(driver.InitInterface(), DriverResult::Done) << lastBoxText().toStdString();

  // The first board is opened, queried for version and configuration, then checked for an error; a
  // second board, present only above 8 motors, gets no version query.
  QStringList expected = {"MCOpen(0,2,)", "MCGetVersion(1)", "MCGetConfiguration(1)",
                          "MCGetError(1)"};
  if (motors > 8)
    expected << "MCOpen(1,2,)"
             << "MCGetConfiguration(2)"
             << "MCGetError(2)";
  // Shadows the fixture's place() and yields the "handle,axis" text of a motor, for example motor
  // 9 gives "2,1".
  const auto place = [](int m) {
    return m <= 8 ? QStringLiteral("1,%1").arg(m) : QStringLiteral("2,%1").arg(m - 8);
  };
  const auto handle = [](int m) { return m <= 8 ? QStringLiteral("1") : QStringLiteral("2"); };
  // Opening passes over all motors once per phase: configuration check first, then filter and
  // motion get/set pairs, then a switch-on and switch-off with status reads, so every axis ends
  // switched off.
  for (int m = 1; m <= motors; ++m)
    expected << "MCGetConfiguration(" + place(m) + ")"
             << "MCGetError(" + handle(m) + ")";
  for (int m = 1; m <= motors; ++m)
    expected << "MCGetFilterConfig(" + place(m) + ")"
             << "MCSetFilterConfig(" + place(m) + ")"
             << "MCGetMotionConfig(" + place(m) + ")"
             << "MCSetMotionConfig(" + place(m) + ")";
  for (int m = 1; m <= motors; ++m)
    expected << "MCEnableAxis(" + place(m) + ",on)"
             << "MCGetStatus(" + place(m) + ")"
             << "MCEnableAxis(" + place(m) + ",off)"
             << "MCGetStatus(" + place(m) + ")"
             << "MCGetError(" + handle(m) + ")";
  // Each entry is "channel:mode" with an optional " off"; the mode is the text before the space.
  // For example "11:8 off" expects MCConfigureDigitalIO(1,11,8), MCEnableDigitalIO(1,11,off) and
  // MCGetError(1). All digital set-up runs on handle 1.
  for (const QString& line : c.digital) {
    const QStringList parts = line.split(QLatin1Char(':'));
    const QString channel = parts[0];
    const QString mode = parts[1].section(QLatin1Char(' '), 0, 0);
    expected << "MCConfigureDigitalIO(1," + channel + "," + mode + ")";
    if (line.endsWith(QStringLiteral(" off")))
      expected << "MCEnableDigitalIO(1," + channel + ",off)"
               << "MCGetError(1)";
  }
  // The whole journal is compared as a list, so any extra, missing or reordered call fails the
  // test.
  EXPECT_EQ(lib.journal, expected);

  // Every other byte of the records reaches the board as the board gave it.
  for (int m = 1; m <= motors; ++m) {
    const auto& a = lib.axis(m <= 8 ? 0 : 1, m <= 8 ? m : m - 8);
    const int ax = m <= 8 ? m : m - 8;
    // initialRecord gives the bytes the simulated board started with. Only the fields the driver
    // writes are overwritten here: V1 to V4 as doubles at filter offsets 0, 16, 24 and 56, V5 to
    // V7 at motion offsets 0, 16 and 36, and V8 as a 16-bit value at 72.
    QByteArray filter = SimulatedMotionLibrary::initialRecord(ax, false);
    QByteArray motion = SimulatedMotionLibrary::initialRecord(ax, true);
    const auto put = [](QByteArray& r, int at, const void* v, size_t n) {
      std::memcpy(r.data() + at, v, n);
    };
    put(filter, 0, &kValues[0], 8);
    put(filter, 16, &kValues[1], 8);
    put(filter, 24, &kValues[2], 8);
    put(filter, 56, &kValues[3], 8);
    put(motion, 0, &kValues[4], 8);
    put(motion, 16, &kValues[5], 8);
    put(motion, 36, &kValues[6], 8);
    const int16_t v8 = 11;
    put(motion, 72, &v8, 2);
    EXPECT_EQ(a.filter, filter) << "motor " << m;
    EXPECT_EQ(a.motion, motion) << "motor " << m;
    EXPECT_FALSE(a.on);
  }
  // A successful opening shows no box; log lines are checked only for presence, not order.
  EXPECT_TRUE(op.boxes.empty());
  const QString text = log->all();
  for (const char* line : {"Initializing Korvex Interface", "DCX initialization started...",
                           "DCX Driver version number 2.0", "DCX DLL version number 3.4",
                           "DCX initialization completed", "Korvex Interface Initialized"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
}

INSTANTIATE_TEST_SUITE_P(
    BoardModels, DcxOpeningTest,
    ::testing::Values(
        // Channel 11 is set up twice on the PC-100, channel 4 twice on the PCI-100.
        OpeningCase{
            BoardModel::PC100,
            2,
            {"1:10 off", "2:10 off", "3:10 off", "4:9", "5:9", "6:9", "7:9", "8:9", "9:9", "10:9",
             "11:8 off", "11:2", "12:6 off", "13:6 off", "14:6 off", "15:6 off", "16:6 off"}},
        // Nine motors: motor 9 is axis 1 of board 1.
        OpeningCase{BoardModel::PCI100,
                    5,
                    {"1:8", "2:8", "3:8", "4:8", "5:8", "6:8", "4:8", "9:8 off", "10:8 off",
                     "11:8 off", "12:4 off", "13:4 off", "14:4 off", "15:4 off", "16:4 off"}}));

// arrange prepares the simulated fault before InitInterface runs; text and title are the single
// box the step must produce.
struct FailingStep {
  const char* what;
  std::function<void(SimulatedMotionLibrary&)> arrange;
  const char* text;
  const char* title;
  bool boardKnown;  // the Faraday output can be switched on first
};

class DcxOpeningFailureTest : public DcxDriverTest,
                              public ::testing::WithParamInterface<FailingStep> {};

// Every failing step must return Failed with exactly one box and the same flags value. From the
// axis checks on, the cup insert on channel 3 is the last call; before that, no digital output is
// touched at all.
TEST_P(DcxOpeningFailureTest, StopsWithItsTextAfterInsertingTheCup) {
  const FailingStep c = GetParam();
  c.arrange(lib);
  EXPECT_EQ(driver.InitInterface(), DriverResult::Failed);
  ASSERT_EQ(op.boxes.size(), 1u) << c.what;
  EXPECT_EQ(op.boxes[0].text, QString::fromUtf8(c.text)) << c.what;
  EXPECT_EQ(op.boxes[0].title, QString::fromUtf8(c.title)) << c.what;
  EXPECT_EQ(op.boxes[0].flags, 48);
  if (c.boardKnown)
    EXPECT_EQ(lib.journal.last(), enable(3, true)) << c.what;
  else
    EXPECT_TRUE(lib.journal.filter(QStringLiteral("MCEnableDigitalIO")).isEmpty()) << c.what;
  EXPECT_FALSE(log->all().contains(QStringLiteral("DCX initialization completed")));
}

// Expected texts must match exactly, including the double space before board, motor and channel
// numbers. queueResult makes the next call of that name return the given value, and the
// simulator's board fields change what opening reads.
INSTANTIATE_TEST_SUITE_P(
    EachStep, DcxOpeningFailureTest,
    ::testing::Values(
        FailingStep{"driver not loaded", [](auto& l) { l.queueResult("MCOpen", -1); },
                    "Unable to load DCX motor controller device driver for board  0",
                    "KorvexDCXInitController", false},
        FailingStep{"handle zero", [](auto& l) { l.queueResult("MCOpen", 0); },
                    "DCX handle is not initialized for board  0", "KorvexDCXInitController", false},
        FailingStep{"library too old", [](auto& l) { l.board(0).version = 0x00020901; },
                    "DCX DLL version number 1.9 is installed. Please contact Korvex immediately "
                    "to upgrade to v. 2.0 or later of the MCAPI driver.",
                    "KorvexDCXGetVersion", false},
        FailingStep{"configuration error", [](auto& l) { l.board(0).errors = {7}; },
                    "Controller hardware not present",
                    "KorvexDCXErrorMessage (from KorvexDCXInitController)", false},
        FailingStep{"no controller", [](auto& l) { l.board(0).config.rawModel = 0; },
                    "No DCX motor controller setup configured for DCX board  0",
                    "KorvexDCXInitController", false},
        FailingStep{"unknown model", [](auto& l) { l.board(0).config.rawModel = 3; },
                    "PC-100 or PCI-100 DCX motor controller type not found for DCX board  0",
                    "KorvexDCXInitController", false},
        FailingStep{"too few axes", [](auto& l) { l.board(0).config.axes = 5; },
                    "Insufficient motor modules on DCX board(s)", "KorvexDCXInitController", true},
        FailingStep{"module type", [](auto& l) { l.axis(0, 2).moduleType = 3; },
                    "Incorrect module type on board  0 module number  2", "KorvexDCXInitController",
                    true},
        FailingStep{"get filter", [](auto& l) { l.queueResult("MCGetFilterConfig", 0); },
                    "Bad get filter returned from motor  1", "KorvexDCXInitController", true},
        FailingStep{"set filter", [](auto& l) { l.queueResult("MCSetFilterConfig", 0); },
                    "Bad set filter returned from motor  1", "KorvexDCXInitController", true},
        FailingStep{"get motion", [](auto& l) { l.queueResult("MCGetMotionConfig", 0); },
                    "Bad get motion returned from motor  1", "KorvexDCXInitController", true},
        FailingStep{"set motion",
                    [](auto& l) {
                      // The first queued result lets motor 1's set succeed and the second fails
                      // motor 2, so the text names motor 2.
                      l.queueResult("MCSetMotionConfig", 1);
                      l.queueResult("MCSetMotionConfig", 0);
                    },
                    "Bad set motion returned from motor  2", "KorvexDCXInitController", true},
        FailingStep{"motor error", [](auto& l) { l.injectFault(0, 3, AxisFault::ErrorBitStays); },
                    "Motor error returned from motor  3", "KorvexDCXInitController", true},
        FailingStep{"digital channel", [](auto& l) { l.queueResult("MCConfigureDigitalIO", 0); },
                    "Bad set digital I/O on channel  1", "KorvexDCXInitDigitalPC", true}));

// With OperatingVoltageType 1 the driver refuses before opening anything, so the journal stays
// empty.
TEST_F(DcxDriverTest, SerialColumnControlIsRefusedBeforeAnythingIsOpened) {
  settings().OperatingVoltagePresent = true;
  settings().OperatingVoltageType = 1;
  EXPECT_EQ(driver.InitInterface(), DriverResult::Failed);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral(
      "Serial column control (OperatingVoltageType, BeamCurrentType, BeamSizeType, "
      "MagnificationType or ColumnConditionType 1) is not available in this build yet.")));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexInitInterface"));
  EXPECT_TRUE(lib.journal.isEmpty());
}

TEST_F(DcxDriverTest, TheProgramsDriverRunsOnTheSimulatedControllerOnlyWhenAsked) {
  // The program's own driver is built without a library; it fails with a box naming
  // SimulatedDCXController=1 until that setting is on. The second InitInterface then succeeds
  // without adding a box.
  std::unique_ptr<InstrumentDriver> program = makeKorvexDriver({});
  EXPECT_EQ(program->InitInterface(), DriverResult::Failed);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("SimulatedDCXController=1")));

  settings().SimulatedDCXController = true;
  EXPECT_EQ(program->InitInterface(), DriverResult::Done);
  EXPECT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(log->all().contains(QStringLiteral("DCX initialization completed")));
  EXPECT_EQ(program->CloseInterface(), DriverResult::Done);
}

// ---- versions and error texts ----

struct VersionCase {
  uint32_t version;
  int joystickType;
  const char* refusal;  // empty: accepted
};

// Each refusal is "version kind": the first word is the version shown in the text and the ending
// selects the sentence. The cases show the velocity check applies only with JoyStickType 1 and
// 3.10 passes, so versions are compared as numbers.
TEST_F(DcxDriverTest, VersionGateComparesNumbers) {
  const QString old = QStringLiteral(
      " is installed. Please contact Korvex immediately to upgrade to v. 2.0 or later of the "
      "MCAPI driver.");
  const QString noVelocity = QStringLiteral(
      " of the MCAPI driver does not support some functions required by the JoyStickType=1 "
      "(velocity mode). Contact Korvex for the necessary hardware and software upgrades.");
  const VersionCase cases[] = {
      {0x0103, 0, ""},                // 3.1 without a joystick
      {0x0103, 1, "3.1 noVelocity"},  // 3.1 with one
      {0x0203, 1, ""},                // 3.2
      {0x0A03, 1, ""},                // 3.10 is above 3.2
      {0x0002, 1, "2.0 noVelocity"},  // 2.0
      {0x0901, 0, "1.9 old"},         // 1.x always fails
      {0x0201, 1, "1.2 old"},
  };
  // Boxes are cleared per case and the version is queued for KorvexDCXGetVersion on handle 1,
  // which is called without opening the interface.
  for (const VersionCase& c : cases) {
    op.boxes.clear();
    settings().JoyStickType = int16_t(c.joystickType);
    lib.queueResult(QStringLiteral("MCGetVersion"), c.version);
    const bool ok = driver.KorvexDCXGetVersion(1);
    const QString refusal = QString::fromLatin1(c.refusal);
    EXPECT_EQ(ok, refusal.isEmpty()) << c.version;
    if (refusal.isEmpty()) {
      EXPECT_TRUE(op.boxes.empty());
      continue;
    }
    // For example "3.1 noVelocity" gives "DCX DLL version number 3.1" followed by the
    // velocity-mode sentence.
    const QString value = refusal.section(QLatin1Char(' '), 0, 0);
    const QString rest = refusal.endsWith(QStringLiteral("old")) ? old : noVelocity;
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("DCX DLL version number ") + value + rest);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexDCXGetVersion"));
  }
}

// dcxErrorText returns nothing for 0, 11 and 16, a fixed text for known numbers, and "Unknown
// MCAPI error (number= N)" for numbers without one, such as 9, 10 and 28.
TEST(DcxErrorTexts, NumbersToTexts) {
  const struct {
    int number;
    const char* text;  // null: not an error
  } cases[] = {
      {0, nullptr},
      {11, nullptr},
      {16, nullptr},
      {1, "No controller assigned for this ID"},
      {4, "Controller already open in different mode"},
      {13, "Invalid controller handle"},
      {15, "Axis number out of range"},
      {17, "Cannot select ALL AXES for function"},
      {27, "Communications port error"},
      {9, "Unknown MCAPI error (number= 9)"},
      {10, "Unknown MCAPI error (number= 10)"},
      {28, "Unknown MCAPI error (number= 28)"},
  };
  for (const auto& c : cases) {
    const std::optional<QString> text = dcxErrorText(c.number);
    if (!c.text) {
      EXPECT_FALSE(text.has_value()) << c.number;
    } else {
      ASSERT_TRUE(text.has_value()) << c.number;
      EXPECT_EQ(*text, QString::fromLatin1(c.text));
    }
  }
}

// A non-error number returns true with no box. An error returns false, shows its text under a
// title naming the caller, and only inserts the cup.
TEST_F(DcxDriverTest, AnErrorNumberIsReportedUnderItsCallerAfterTheCupGoesIn) {
  open();
  EXPECT_TRUE(driver.KorvexDCXErrorMessage(16, QStringLiteral("Caller")));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(driver.KorvexDCXErrorMessage(21, QStringLiteral("Caller")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Controller failed to reply"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexDCXErrorMessage (from Caller)"));
  EXPECT_EQ(lib.journal, QStringList{enable(3, true)});
}

// ---- digital channels ----

TEST(DcxChannels, MapsOfBothBoardModels) {
  // On the PC-100 the cup uses channel 3, or 1 when there is no cup; the filament uses 2, and
  // flip-busy for spectrometers 1 and 6 is 5 and 10. The PCI-100 uses 9 for both outputs, and
  // flip-busy n is channel n. Both models strobe on 11 with code bits on 12 to 16.
  const struct {
    BoardModel model;
    bool cup;
    int faraday, filament, busy1, busy6;
  } cases[] = {
      {BoardModel::PC100, true, 3, 2, 5, 10},
      {BoardModel::PC100, false, 1, 2, 5, 10},
      // The PCI-100 shares channel 9 between the cup and filament standby;
      // flip-busy inputs are channels 1 to 6, the set-up's inputs.
      {BoardModel::PCI100, true, 9, 9, 1, 6},
      {BoardModel::PCI100, false, 9, 9, 1, 6},
  };
  for (const auto& c : cases) {
    const DigitalChannels d = digitalChannels(c.model, c.cup);
    EXPECT_EQ(d.faraday, c.faraday);
    EXPECT_EQ(d.filament, c.filament);
    EXPECT_EQ(d.flipBusy(1), c.busy1);
    EXPECT_EQ(d.flipBusy(6), c.busy6);
    EXPECT_EQ(d.strobe, 11);
    EXPECT_EQ(std::vector<int>(std::begin(d.codeBits), std::end(d.codeBits)),
              (std::vector<int>{12, 13, 14, 15, 16}));
  }
}

// On the shared channel each call overwrites the last: insert turns 9 on, standby off turns it
// off, standby on turns it on, retract turns it off.
TEST_F(DcxDriverTest, OnThePci100FaradayAndFilamentStandbyDriveChannel9) {
  describe(5, BoardModel::PCI100);
  open();
  ASSERT_EQ(driver.Faraday(FaradayMode::Insert), DriverResult::Done);
  ASSERT_EQ(driver.FilamentStandby(StandbyMode::Off), DriverResult::Done);
  ASSERT_EQ(driver.FilamentStandby(StandbyMode::On), DriverResult::Done);
  ASSERT_EQ(driver.Faraday(FaradayMode::Retract), DriverResult::Done);
  EXPECT_EQ(lib.journal,
            (QStringList{enable(9, true), enable(9, false), enable(9, true), enable(9, false)}));
}

// Without a cup, retracting drives channel 1 instead of 3, and it is switched off.
TEST_F(DcxDriverTest, OnThePc100TheCupAndFilamentHaveTheirOwnChannels) {
  open();
  ASSERT_EQ(driver.Faraday(FaradayMode::Insert), DriverResult::Done);
  ASSERT_EQ(driver.FilamentStandby(StandbyMode::On), DriverResult::Done);
  settings().FaradayCupPresent = false;  // beam blanking instead of a cup
  ASSERT_EQ(driver.Faraday(FaradayMode::Retract), DriverResult::Done);
  EXPECT_EQ(lib.journal, (QStringList{enable(3, true), enable(2, true), enable(1, false)}));
}

// Spectrometer 5 reads channel 5, so the cup on channel 9 does not look like a flip. Forcing input
// 5 high then marks the flip busy, and MoveMotor refuses without sending any move.
TEST_F(DcxDriverTest, OnThePci100TheFlipBusyInputIsReadOnOneChannel) {
  describe(5, BoardModel::PCI100);
  open();
  // The cup inserted drives channel 9, which spectrometer 5's n + 4 would
  // read: it neither blocks a move nor holds a crystal change.
  ASSERT_EQ(driver.Faraday(FaradayMode::Insert), DriverResult::Done);
  bool done = false;
  ASSERT_EQ(driver.GetCrystalStatus(5, done), DriverResult::Done);
  EXPECT_TRUE(done);
  EXPECT_TRUE(lib.journal.contains(QStringLiteral("MCGetDigitalIO(1,5)")));

  lib.board(0).forcedInput[5] = 1;
  ASSERT_EQ(driver.GetCrystalStatus(5, done), DriverResult::Done);
  EXPECT_FALSE(done);
  EXPECT_EQ(driver.MoveMotor(5, 100.0f), DriverResult::Failed);
  EXPECT_EQ(lastBoxText(),
            QStringLiteral("Cannot move spectrometer  5 because a crystal flip is in progress"));
  EXPECT_TRUE(movesSent().isEmpty());
}

// ---- crystals ----

TEST_F(DcxDriverTest, CrystalThreeOnSpectrometerTwoSendsCodeSixAndAStrobe) {
  // LIF is crystal 3. The strobe goes off, then each code bit channel is reset and set again only
  // where the code has it, here 13 and 14. After a 0.05 s wait, a 0.05 s strobe pulse follows.
  open();
  ASSERT_EQ(driver.ChangeCrystal(2, QStringLiteral("LIF")), DriverResult::Done);
  EXPECT_EQ(lib.journal,
            (QStringList{enable(11, false), enable(12, false), enable(13, false), enable(13, true),
                         enable(14, false), enable(14, true), enable(15, false), enable(16, false),
                         "MCWait(1,0.05)", enable(11, true), "MCWait(1,0.05)", enable(11, false)}));

  // The simulated changer holds the flip-busy input while it turns.
  bool done = true;
  // After 1.1 s of simulated time the changer has released the input and the flip reports done.
  ASSERT_EQ(driver.GetCrystalStatus(2, done), DriverResult::Done);
  EXPECT_FALSE(done);
  pump.advance(1100ms);
  ASSERT_EQ(driver.GetCrystalStatus(2, done), DriverResult::Done);
  EXPECT_TRUE(done);
}

TEST_F(DcxDriverTest, CrystalsTheCodeCannotReachAreRefused) {
  open();
  // LDE2 is crystal 5, beyond the four crystals the code reaches, and PC0 is not in the list at
  // all. Both are refused with only a cup insert, and the journal is cleared per case.
  const struct {
    const char* crystal;
    const char* text;
  } cases[] = {
      {"LDE2",
       "Crystal LDE2 (crystal 5 of spectrometer 2) cannot be selected: the crystal-change code "
       "reaches crystals 1 to 4 only"},
      {"PC0", "Crystal PC0 is not valid for spectrometer  2"},
  };
  for (const auto& c : cases) {
    op.boxes.clear();
    lib.journal.clear();
    EXPECT_EQ(driver.ChangeCrystal(2, QString::fromLatin1(c.crystal)), DriverResult::Failed);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexChangeCrystal"));
    EXPECT_EQ(lib.journal, QStringList{enable(3, true)});
  }
}

TEST_F(DcxDriverTest, TimedFlipsWaitTheirTimeWithoutReadingTheInput) {
  open();
  // With this flip time the status call itself advances the pump by 2 s and sends nothing to the
  // board.
  tables().ScalCrystalFlipTimes[1] = 0.0f;  // 2 seconds
  const TimePoint start = pump.now();
  bool done = false;
  ASSERT_EQ(driver.GetCrystalStatus(1, done), DriverResult::Done);
  EXPECT_TRUE(done);
  EXPECT_EQ(pump.now() - start, 2s);
  EXPECT_TRUE(lib.journal.isEmpty());
}

// ---- moves ----

TEST_F(DcxDriverTest, MinimumStepCountOnMoveAndPoll) {
  open();
  // With a minimum of 5 steps, 0.004 units is 4 steps, so nothing is sent and no box is shown;
  // 0.005 units is 5 steps and is sent.
  tables().MotMinimumSteps[x()] = 5;
  place(x(), 0.0f);
  ASSERT_EQ(driver.MoveMotor(x(), 0.004f), DriverResult::Done);
  EXPECT_TRUE(movesSent().isEmpty());
  EXPECT_TRUE(op.boxes.empty());

  // Target and actual compared with the same minimum: 4 steps short is
  // there, 5 is not.
  auto& a = lib.axis(0, x());
  a.on = true;
  a.velocity = 0.0;
  for (const auto& [shortBy, stopped] : {std::pair{4.0, true}, std::pair{5.0, false}}) {
    a.target = a.optimal + shortBy;
    a.on = true;
    bool isStopped = !stopped;
    ASSERT_TRUE(RealTimeGetMotorStatus(x(), isStopped));
    EXPECT_EQ(isStopped, stopped) << shortBy;
  }
  ASSERT_EQ(driver.MoveMotor(x(), 0.005f), DriverResult::Done);
  EXPECT_EQ(movesSent(), QStringList{QStringLiteral("MCMoveRelative(1,3,5)")});
}

TEST_F(DcxDriverTest, AStageMoveSetsVelocitySwitchesOnAndMovesRelative) {
  open();
  place(x(), 1.0f);
  // From 1.0 to 3.5 is 2.5 units, which is 2500 steps. A stage move switches on, waits 0.05 s,
  // sets direction 1 and the V6 velocity 20000, issues MCGo and only then sends the relative move.
  ASSERT_EQ(driver.MoveMotor(x(), 3.5f), DriverResult::Done);
  EXPECT_EQ(lib.journal, (QStringList{"MCGetStatus(1,3)", "MCGetPositionEx(1,3)",
                                      "MCGetStatus(1,3)", "MCEnableAxis(1,3,on)", "MCWait(1,0.05)",
                                      "MCDirection(1,3,1)", "MCSetVelocity(1,3,20000)", "MCGo(1,3)",
                                      "MCGetStatus(1,3)", "MCMoveRelative(1,3,2500)"}));
  // Spectrometers read their flip-busy input first and keep their velocity.
  lib.journal.clear();
  // Spectrometer 1 first reads flip-busy channel 5 and skips direction, velocity and go; from 10
  // to 9 it sends -1000.
  place(1, 10.0f);
  ASSERT_EQ(driver.MoveMotor(1, 9.0f), DriverResult::Done);
  EXPECT_EQ(lib.journal,
            (QStringList{"MCGetDigitalIO(1,5)", "MCGetStatus(1,1)", "MCGetPositionEx(1,1)",
                         "MCGetStatus(1,1)", "MCEnableAxis(1,1,on)", "MCWait(1,0.05)",
                         "MCMoveRelative(1,1,-1000)"}));
}

TEST_F(DcxDriverTest, StepCountsBeyond32BitsAreRefused) {
  open();
  // 500 units at 1e7 steps per unit is 5e9 steps, above both the signed and unsigned 32-bit
  // ranges, so the move is refused after inserting the cup.
  tables().MotStepsPerUnit[x()] = 1.0e7f;
  place(x(), 0.0f);
  EXPECT_EQ(driver.MoveMotor(x(), 500.0f), DriverResult::Failed);
  EXPECT_TRUE(lastBoxText().endsWith(QStringLiteral(" is beyond the controller's 32-bit range")));
  EXPECT_TRUE(movesSent().isEmpty());
  EXPECT_EQ(lib.journal.last(), enable(3, true));
}

struct WCase {
  int type;
  float from;
  float to;
  QString sent;  // empty: nothing sent
};

// W has 1000 steps per index position and sits on axis 6 of handle 1. Type 0 only goes forward: 3
// to 1 passes 4, so two positions give 2000, and 4 to 1 gives 1000. Type 1 mirrors this with
// negative counts.
TEST_F(DcxDriverTest, TheRotationTurnsOneWayOnly) {
  open();
  const WCase cases[] = {
      {0, 3.0f, 1.0f, "2000"},  // forward round: 3, 4, 1
      {0, 1.0f, 3.0f, "2000"},  {0, 4.0f, 1.0f, "1000"},
      {0, 2.0f, 2.0f, ""},                                 // where it stands: no move, not a turn
      {1, 3.0f, 1.0f, "-2000"}, {1, 1.0f, 3.0f, "-2000"},  // backward round: 1, 4, 3
      {1, 1.0f, 4.0f, "-1000"}, {1, 2.0f, 2.0f, ""},
  };
  for (const WCase& c : cases) {
    lib.journal.clear();
    settings().RotationMotorDirectionType = int16_t(c.type);
    place(w(), c.from);
    ASSERT_EQ(driver.MoveMotor(w(), c.to), DriverResult::Done);
    const QStringList expected =
        c.sent.isEmpty() ? QStringList{} : QStringList{"MCMoveRelative(1,6," + c.sent + ")"};
    EXPECT_EQ(movesSent(), expected) << c.type << " " << c.from << " to " << c.to;
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DcxDriverTest, TheRotationsOriginFollowsTheLayersWrap) {
  open();
  // Forward from 3 to 1 sends +2000, taking the count from 3000 to 5000 steps, which is position
  // 5.
  settings().RotationMotorDirectionType = 0;
  place(w(), 3.0f);
  ASSERT_EQ(driver.MoveMotor(w(), 1.0f), DriverResult::Done);
  // One second of simulated time lets the move finish before the position is read.
  pump.advance(1s);
  // Five index positions on: the layer wraps it to 1 and moves the origin.
  ASSERT_TRUE(RealTimeGetMotorPosition(w()));
  EXPECT_EQ(instrumentState().MotorPosition[w()], 1.0f);
  // Position = steps/1000 + origin, so with 5000 steps and origin -4 the result is 1.
  EXPECT_EQ(driver.origin(w()), -4.0f);
  // At rest it settles on its index, which becomes its count.
  lib.journal.clear();
  bool stopped = false;
  ASSERT_TRUE(RealTimeGetMotorStatus(w(), stopped));
  EXPECT_TRUE(stopped);
  // At rest the driver writes the index count back: 5000 steps, still shown as 1 with origin -4.
  EXPECT_TRUE(lib.journal.contains(QStringLiteral("MCSetPosition(1,6,5000)")));
  EXPECT_EQ(instrumentState().MotorPosition[w()], 1.0f);
}

TEST_F(DcxDriverTest, APositionReadClearsAMotorErrorFirst) {
  open();
  place(x(), 2.0f);
  lib.axis(0, x()).on = true;
  // The error bit makes the driver switch the axis off and on to clear it, then off again because
  // stage motors stay off, before reading the position.
  lib.injectFault(0, x(), AxisFault::ErrorBit);
  float position = 0.0f;
  ASSERT_EQ(driver.GetMotorPosition(x(), position), DriverResult::Done);
  EXPECT_EQ(position, 2.0f);
  // Off and on again clears it; a stage motor is left off.
  EXPECT_EQ(lib.journal,
            (QStringList{"MCGetStatus(1,3)", "MCEnableAxis(1,3,off)", "MCEnableAxis(1,3,on)",
                         "MCEnableAxis(1,3,off)", "MCGetPositionEx(1,3)"}));
  EXPECT_EQ(lib.axis(0, x()).fault, AxisFault::None);
  // Without the error bit a read is two calls.
  lib.journal.clear();
  ASSERT_EQ(driver.GetMotorPosition(x(), position), DriverResult::Done);
  EXPECT_EQ(lib.journal, (QStringList{"MCGetStatus(1,3)", "MCGetPositionEx(1,3)"}));
}

TEST_F(DcxDriverTest, SpeedChangesRewriteOnlyTheVelocityAndPausesStopTheCreep) {
  open();
  const QByteArray before = lib.axis(0, x()).motion;
  // 25% writes a velocity of 20000/4 = 5000 at motion offset 16 with the axis switched off; every
  // other byte stays as the board had it.
  ASSERT_EQ(driver.ChangeSpeed(x(), 25.0f), DriverResult::Done);
  EXPECT_EQ(lib.journal, (QStringList{"MCEnableAxis(1,3,off)", "MCGetMotionConfig(1,3)",
                                      "MCSetMotionConfig(1,3)", "MCWait(1,0.02)"}));
  QByteArray expected = before;
  const double quarter = kVelocity / 4.0;
  std::memcpy(expected.data() + 16, &quarter, sizeof quarter);
  EXPECT_EQ(lib.axis(0, x()).motion, expected);

  lib.journal.clear();
  // A pause sets velocity 0 and issues MCGo to stop the creep. Resuming at 50% sets 10000, half of
  // the V6 value in the table, not half of the rewritten record.
  ASSERT_EQ(driver.PauseMotor(x(), true, 50.0f), DriverResult::Done);
  ASSERT_EQ(driver.PauseMotor(x(), false, 50.0f), DriverResult::Done);
  EXPECT_EQ(lib.journal, (QStringList{"MCSetVelocity(1,3,0)", "MCGo(1,3)",
                                      "MCSetVelocity(1,3,10000)", "MCGo(1,3)"}));
}

// ---- the three motion faults ----

struct MotionFaultCase {
  const char* what;
  AxisFault fault;
  double amount;
  Duration before;  // how long the poll sees the motor moving first
  const char* text;
};

TEST_F(DcxDriverTest, MotionFaultsInsertTheCupSwitchTheMotorOffAndWarn) {
  // The stall needs 2 s of moving polls before the timeout. The limit and following-error faults
  // fail on the first poll, with ±600 beyond half the following limit.
  const MotionFaultCase cases[] = {
      {"stall", AxisFault::Stall, 1.0, 2s, "Time out error on motor  3"},
      {"limit", AxisFault::LimitTripped, 0.0, 0s, "Motor limit switch tripped on motor  3"},
      {"lagging", AxisFault::FollowingError, 600.0, 0s, "Following error on motor  3"},
      {"leading", AxisFault::FollowingError, -600.0, 0s, "Following error on motor  3"},
  };
  for (const MotionFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    op.boxes.clear();
    // Assigning a fresh simulator keeps the driver's pointer valid, since it is the same member
    // object; describe and open then rebuild the boards.
    lib = SimulatedMotionLibrary{};
    describe(2);
    open();
    place(x(), 0.0f);
    ASSERT_EQ(driver.MoveMotor(x(), 1.0f), DriverResult::Done);
    lib.injectFault(0, x(), c.fault, c.amount);
    pump.advance(500ms);  // the trajectory has ended
    bool stopped = true;
    const TimePoint start = pump.now();
    // Polls every 200 ms of simulated time while the stall is still within its time, each one
    // expected to report moving.
    while (c.before > 0s && pump.now() - start <= c.before) {
      ASSERT_TRUE(RealTimeGetMotorStatus(x(), stopped));
      EXPECT_FALSE(stopped);
      pump.advance(200ms);
    }
    lib.journal.clear();
    EXPECT_FALSE(RealTimeGetMotorStatus(x(), stopped));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("KorvexGetMotorStatus"));
    ASSERT_GE(lib.journal.size(), 2);
    // Every fault ends by inserting the cup and then switching the axis off, and the failing poll
    // returns false with a single box.
    EXPECT_EQ(lib.journal.mid(lib.journal.size() - 2),
              (QStringList{enable(3, true), "MCEnableAxis(1,3,off)"}));
    EXPECT_FALSE(lib.axis(0, x()).on);
  }
}

TEST_F(DcxDriverTest, AFollowingErrorWithinHalfTheLimitIsNone) {
  open();
  place(x(), 0.0f);
  ASSERT_EQ(driver.MoveMotor(x(), 1.0f), DriverResult::Done);
  // -500 is exactly half of the 1000 limit, so the boundary counts as no fault.
  lib.injectFault(0, x(), AxisFault::FollowingError, -500.0);
  bool stopped = true;
  EXPECT_TRUE(RealTimeGetMotorStatus(x(), stopped));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DcxDriverTest, AStageMotorIsSwitchedOffWhenItArrives) {
  open();
  place(x(), 0.0f);
  ASSERT_EQ(driver.MoveMotor(x(), 1.0f), DriverResult::Done);
  bool stopped = true;
  // Right after the move the axis is still moving; after 100 ms the 1000-step move is done, the
  // axis is switched off and 1.0 is recorded.
  ASSERT_TRUE(RealTimeGetMotorStatus(x(), stopped));
  EXPECT_FALSE(stopped);
  pump.advance(100ms);
  ASSERT_TRUE(RealTimeGetMotorStatus(x(), stopped));
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(lib.axis(0, x()).on);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[x()], 1.0f);
}

TEST_F(DcxDriverTest, StopActsOnlyOnAxesStillMoving) {
  open();
  place(x(), 0.0f);
  ASSERT_EQ(driver.MoveMotor(x(), 100.0f), DriverResult::Done);
  lib.journal.clear();
  // Every motor's status is read, and only the one still moving gets stop, switch-off, an
  // operating mode of 0,2 and switch-on again.
  ASSERT_EQ(driver.StopAllMotors(), DriverResult::Done);
  const QStringList stops = {"MCStop(1,3)", "MCEnableAxis(1,3,off)", "MCSetOperatingMode(1,3,0,2)",
                             "MCEnableAxis(1,3,on)"};
  QStringList expected;
  for (int m = 1; m <= w(); ++m) {
    expected << QStringLiteral("MCGetStatus(1,%1)").arg(m);
    if (m == x()) expected << stops;
  }
  EXPECT_EQ(lib.journal, expected);
}

// ---- closing ----

TEST_F(DcxDriverTest, ClosingFreesTheMotorsAndLeavesTheCupAsItWas) {
  // Closing reads each motor's status and switches off only those still on, here spectrometer 1.
  // It then turns off the listed channels and closes each board, leaving the cup channel on and
  // handle 0 at zero.
  const struct {
    BoardModel model;
    int tunable;
    QStringList channelsOff;
    QStringList closes;
  } cases[] = {
      {BoardModel::PC100, 2, {enable(1, false), enable(2, false)}, {"MCClose(1)"}},
      {BoardModel::PCI100, 5, {enable(8, false)}, {"MCClose(1)", "MCClose(2)"}},
  };
  for (const auto& c : cases) {
    lib = SimulatedMotionLibrary{};
    describe(c.tunable, c.model);
    open();
    // A spectrometer left on after its move; the cup inserted for the exit.
    place(1, 0.0f);
    ASSERT_EQ(driver.MoveMotor(1, 1.0f), DriverResult::Done);
    ASSERT_EQ(driver.Faraday(FaradayMode::Insert), DriverResult::Done);
    lib.journal.clear();
    ASSERT_EQ(driver.CloseInterface(), DriverResult::Done);
    QStringList expected;
    for (int m = 1; m <= c.tunable + 4; ++m) {
      expected << (m <= 8 ? QStringLiteral("MCGetStatus(1,%1)").arg(m)
                          : QStringLiteral("MCGetStatus(2,%1)").arg(m - 8));
      if (m == 1) expected << "MCEnableAxis(1,1,off)";
    }
    expected << c.channelsOff << c.closes;
    EXPECT_EQ(lib.journal, expected);
    const int cup = digitalChannels(c.model, true).faraday;
    EXPECT_TRUE(lib.board(0).channels[size_t(cup)].on);
    EXPECT_EQ(driver.handle(0), 0);
    EXPECT_TRUE(log->all().contains(QStringLiteral("Turning digital I/O channels off")));
    EXPECT_TRUE(
        log->all().contains(QStringLiteral("Closing motor controller driver for board  0")));
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DcxDriverTest, CountersOpenedAtOpeningAreStoppedAndClosed) {
  // Opening the interface also opens the installed counter/timer library. With no fixed
  // spectrometers and beam channel 0, two channels are stopped, and closing ends with Close(1).
  SimulatedCounterTimerLibrary cards;
  installCounterTimerLibrary(&cards);
  settings().NumberOfFixedSpecs = 0;
  settings().CounterTimerbeamChannel = 0;
  open();
  EXPECT_EQ(cards.calls.first(), QStringLiteral("Open(IOMapper0,1)"));
  cards.calls.clear();
  ASSERT_EQ(driver.StopAllCounters(), DriverResult::Done);
  // Two channels were opened (no beam channel): two are stopped.
  EXPECT_EQ(cards.calls, (QStringList{"StopCounter(1,0)", "StopCounter(1,1)"}));
  ASSERT_EQ(driver.CloseInterface(), DriverResult::Done);
  EXPECT_EQ(cards.calls.last(), QStringLiteral("Close(1)"));
  // Restores the default so later tests do not reach this local library.
  installCounterTimerLibrary(nullptr);
}

// ---- the demo directory of the DCX interface ----

class DcxDemoDirectoryTest : public test::ShellFixture {};

TEST_F(DcxDemoDirectoryTest, RunsTheProgramsDriverOnTheSimulatedController) {
  test::CapturedLog log;
  // Writes the demo application directory and runs the loaders in this order before the RealTime
  // layer opens the Korvex interface on the simulated controller.
  ASSERT_TRUE(writeAppDirectory(dir->path(), dcxDemoPlan()));
  ASSERT_TRUE(InitINI());
  ASSERT_TRUE(InitCrystals());
  ASSERT_TRUE(InitElements());
  ASSERT_TRUE(InitMotors());
  ASSERT_TRUE(InitScalers());
  EXPECT_EQ(settings().selectedInterface(), Interface::Korvex);
  EXPECT_TRUE(settings().SimulatedDCXController);
  instrumentState().InterfaceEnabled = true;
  ASSERT_TRUE(RealTimeInitInterface());
  ASSERT_TRUE(RealTimeGetAllPositions());
  // The simulated boards hold the demo's motors and no more.
  EXPECT_TRUE(log.all().contains(QStringLiteral("DCX initialization completed")));
  // The absence of this log line shows the simulated boards were sized to the demo's motors.
  EXPECT_FALSE(log.all().contains(QStringLiteral("extra DCX modules"))) << log.all().toStdString();

  // X and spectrometer 2 move and arrive; spectrometer 2 changes crystal.
  const int x = settings().NumberOfTunableSpecs + 1;
  float target = 1234.0f;
  ASSERT_TRUE(RealTimeMoveMotor(x, target));
  float spectrometerTarget = 50000.0f;
  ASSERT_TRUE(RealTimeMoveMotor(2, spectrometerTarget));
  ASSERT_TRUE(RealTimeChangeCrystal(2, QStringLiteral("PET")));
  bool xStopped = false;
  bool specStopped = false;
  bool flipped = false;
  // Up to 500 ticks of 200 ms, 100 s of simulated time. Each status is polled only until it first
  // reports done, and the loop ends early once all three are done.
  for (int tick = 0; tick < 500 && !(xStopped && specStopped && flipped); ++tick) {
    pump.advance(200ms);
    if (!xStopped) {
      ASSERT_TRUE(RealTimeGetMotorStatus(x, xStopped));
    }
    if (!specStopped) {
      ASSERT_TRUE(RealTimeGetMotorStatus(2, specStopped));
    }
    if (!flipped) {
      ASSERT_TRUE(RealTimeGetCrystalStatus(2, flipped));
    }
  }
  EXPECT_TRUE(xStopped && specStopped && flipped);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[x], 1234.0f);
  EXPECT_FLOAT_EQ(instrumentState().MotorPosition[2], 50000.0f);
  EXPECT_EQ(instrumentState().CurrentCrystal[2], QStringLiteral("PET"));
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  EXPECT_TRUE(RealTimeCloseInterface());
}

}  // namespace
}  // namespace zalto::dcx
