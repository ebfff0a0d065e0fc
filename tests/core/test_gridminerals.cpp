#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cmath>

#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "automation/confirmhooks.h"
#include "automation/gridminerals.h"
#include "automation/gridmineralsrun.h"
#include "base/gridcopy.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "capturelog.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "filetesting.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto {
namespace {

using namespace std::chrono_literals;

// Two tunable spectrometers and a three-axis stage: X 3, Y 4, Z 5.
test::InstrumentSetup threeAxisStage() {
  test::InstrumentSetup setup;
  setup.Stage = 3;
  return setup;
}

// Key codes as the window passes them: a letter's upper-case character.
constexpr int kKeyQ = 'Q';
constexpr int kKeyF = 'F';

class RecordingGridView final : public GridMineralsView {
 public:
  void setReady(const QString& text) override { ready = text; }
  void setReadyEnabled(bool enabled) override { readyEnabled = enabled; }
  void setStatus(const QString& text) override { statuses << text; }
  void showSpeed(float percent) override { speeds.push_back(percent); }
  void resultsChanged() override { ++refreshes; }
  void setEnables(bool running) override { enables.push_back(running); }
  QString ready;
  bool readyEnabled = false;
  QStringList statuses;
  std::vector<float> speeds;
  int refreshes = 0;
  std::vector<bool> enables;
};

GridMineralsForm gridForm(int16_t lines, int16_t points) {
  GridMineralsForm f;
  f.MotorSpeedPercent = QStringLiteral("50");
  f.ScanInX = true;
  f.StartX = QStringLiteral("0");
  f.StartY = QStringLiteral("0");
  f.StopX = QStringLiteral("100");
  f.StopY = QStringLiteral("50");
  f.NumberOfScanLines = QString::number(lines);
  f.NumberOfScanPoints = QString::number(points);
  return f;
}

class GridMineralsTest : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    Settings& s = settings();
    test::useDemoInterface();
    s.RealTimeInterval = 0.2f;
    test::setUpInstrument(threeAxisStage());
    for (int m = 1; m <= MaxMotors; ++m) tables().MotMicronsPerUnit[m] = 1.0f;
    test::allMotorsDone();
    test::followMoves(driver);
    test::enableInstrument(driver);
    test::placeStage(driver, 0.0f, 0.0f, 10.0f);
    setGridMineralsView(&view);
  }

  void addQuartzAndFeldspar() {
    ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("quartz"), QStringLiteral("q")));
    ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("feldspar"), QStringLiteral("F")));
  }

  // Ticks until the run waits for a phase key or has ended; false if neither
  // comes.
  bool tickToWaiting(int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (!runFlags().GridMineralsInProgress) return true;
      // A scan line waits for keys with its move under way.
      const bool moving = runFlags().MoveInProgress && !gridMineralsState().settings.UseScanMatrix;
      if (gridMineralsState().WaitingForPhaseKey && !moving) return true;
      (void)MovePositionTick();
      pump.advance(200ms);
    }
    return false;
  }
  void pressGridKey(int key) {
    ASSERT_TRUE(tickToWaiting());
    GridMineralsKeyDown(key, false);
    GridMineralsKeyUp(key, false);
  }
  QStringList callsOf(const QString& routine) const {
    QStringList out;
    for (const QString& c : driver.calls)
      if (c.startsWith(routine + QLatin1Char('('))) out << c;
    return out;
  }
  const GridPhase& phase(int index) const {
    return gridMineralsState().phases.at(static_cast<size_t>(index));
  }

  test::RecordingDriver driver;
  RecordingGridView view;
  test::CapturedLog log;
};

// ---- counting a grid by keys ----

// Three quartz points and one feldspar point on a 2 x 2 grid: the keys match
// whatever case the hot key was typed in, the run ends by itself after the
// fourth point, and the results reach the window, the log and the box.
TEST_F(GridMineralsTest, AGridRunCountsPointsByHotKeyAndEndsWithTheResults) {
  addQuartzAndFeldspar();
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  StagFormStartGridMinerals();
  EXPECT_TRUE(view.readyEnabled);
  for (int key : {kKeyQ, kKeyQ, kKeyF, kKeyQ}) pressGridKey(key);
  ASSERT_TRUE(tickToWaiting());
  EXPECT_FALSE(runFlags().GridMineralsInProgress);

  EXPECT_EQ(phase(0).Count, 3);
  EXPECT_EQ(phase(1).Count, 1);
  EXPECT_FLOAT_EQ(phase(0).PercentCount, 75.0f);
  EXPECT_FLOAT_EQ(phase(1).PercentCount, 25.0f);
  const GridCells grid = GridMineralsUpdateGrid();
  EXPECT_EQ(grid.rows[0], (QStringList{"Mineral", "Points", "%Points", "", "", ""}));
  EXPECT_EQ(grid.rows[1], (QStringList{"quartz", "3", "   75.00", "", "", ""}));
  EXPECT_EQ(grid.rows[2], (QStringList{"feldspar", "1", "   25.00", "", "", ""}));

  const QString text = log.all();
  EXPECT_TRUE(text.contains("Point 1, \"q\" \"quartz\" at " + MiscAutoFormat(0.0f) +
                            MiscAutoFormat(0.0f) + "\r\n"));
  EXPECT_TRUE(text.contains("Point 3, \"F\" \"feldspar\" at " + MiscAutoFormat(0.0f) +
                            MiscAutoFormat(50.0f) + "\r\n"));
  EXPECT_TRUE(text.contains("Point 4, \"q\" \"quartz\" at " + MiscAutoFormat(100.0f) +
                            MiscAutoFormat(50.0f) + "\r\n"));
  EXPECT_TRUE(
      text.contains("Grid Minerals is Completed\r\n\r\nGrid Minerals Results:\r\n"
                    "Mineral   Points  %Points\r\n"
                    "quartz         3    75.00\r\n"
                    "feldspar       1    25.00\r\n"));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "StagFormStop");
  EXPECT_EQ(op.boxes[0].text, "Automation Completed");
  EXPECT_FALSE(view.readyEnabled);
  // The stage is left at full speed and no longer paused.
  EXPECT_EQ(callsOf("ChangeSpeed").mid(callsOf("ChangeSpeed").size() - 2),
            (QStringList{"ChangeSpeed(3,100)", "ChangeSpeed(4,100)"}));
}

// The log's results table in both modes: a name longer than the others
// keeps two blanks before the next column, and every column's right edge
// (its left edge for the names) is at the same place on every line.
TEST_F(GridMineralsTest, TheResultsTableKeepsItsColumnsWhateverTheNames) {
  for (const QString& name : {QStringLiteral("K-feldspar"), QStringLiteral("plagioclase"),
                              QStringLiteral("Fe-Ti oxide, ilmenite-rich"), QStringLiteral("qz")})
    ASSERT_TRUE(GridMineralsAddMineralPhase(name, name.left(1)));
  std::vector<GridPhase>& phases = gridMineralsState().phases;
  phases[0].Count = 1234;
  phases[0].PercentCount = 12.5f;
  phases[1].Count = 7;
  phases[1].Length = 123456.5f;
  phases[3].PercentLength = 100.0f;
  for (bool scan : {false, true}) {
    SCOPED_TRACE(scan);
    gridMineralsState().settings.UseScanMatrix = scan;
    const QStringList lines = GridMineralsResultsTable().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6) << "a header, four phases, the end of the last line";
    EXPECT_TRUE(lines.back().isEmpty());
    const GridCells cells = GridMineralsUpdateGrid();
    const qsizetype nameWidth = QStringLiteral("Fe-Ti oxide, ilmenite-rich").size();
    for (int r = 0; r < 5; ++r) {
      const QString& line = lines[r];
      SCOPED_TRACE(line.toStdString());
      EXPECT_TRUE(line.startsWith(cells.rows[size_t(r)][0].trimmed()));
      // After the widest name and two blanks every line has its first figure
      // ending at the same column.
      EXPECT_EQ(line.mid(nameWidth, 2), QStringLiteral("  "));
      EXPECT_NE(line.at(nameWidth + 2 + 5), QLatin1Char(' ')) << "Points or Grains right-aligned";
      EXPECT_EQ(line.size(), lines[0].size()) << "every column has a figure or a heading";
    }
    EXPECT_EQ(lines[1].simplified().split(QLatin1Char(' ')).at(1), QStringLiteral("1234"));
  }
}

// A key of no phase leaves the run waiting at the point.
TEST_F(GridMineralsTest, AGridKeyOfNoPhaseLeavesTheRunWaiting) {
  addQuartzAndFeldspar();
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  StagFormStartGridMinerals();
  pressGridKey('Z');
  EXPECT_TRUE(gridMineralsState().WaitingForPhaseKey);
  EXPECT_EQ(view.ready, "Ready");
  EXPECT_EQ(phase(0).Count + phase(1).Count, 0);
  pressGridKey(kKeyQ);
  EXPECT_EQ(phase(0).Count, 1);
}

// Two phases share a hot key: the later one in the list takes the count.
TEST_F(GridMineralsTest, OfTwoPhasesWithOneHotKeyTheLaterCounts) {
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("quartz"), QStringLiteral("q")));
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("chert"), QStringLiteral("Q")));
  EXPECT_EQ(GridMineralsFindPhase(kKeyQ), 2);
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  StagFormStartGridMinerals();
  pressGridKey(kKeyQ);
  EXPECT_EQ(phase(0).Count, 0);
  EXPECT_EQ(phase(1).Count, 1);
  EXPECT_FLOAT_EQ(phase(1).PercentCount, 100.0f);
}

// A 999 x 999 grid can put more points into one phase than 16 bits hold.
TEST_F(GridMineralsTest, ACountGoesPastSixteenBits) {
  addQuartzAndFeldspar();
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  StagFormStartGridMinerals();
  gridMineralsState().phases[0].Count = 32767;
  pressGridKey(kKeyQ);
  EXPECT_EQ(phase(0).Count, 32768);
  EXPECT_FLOAT_EQ(phase(0).PercentCount, 100.0f);
}

// A cancel ends the run without the completion box or the results, and
// still leaves the motors resumed at full speed.
TEST_F(GridMineralsTest, ACancelledRunEndsWithoutResults) {
  addQuartzAndFeldspar();
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  StagFormStartGridMinerals();
  pressGridKey(kKeyQ);
  ASSERT_TRUE(tickToWaiting());
  driver.calls.clear();
  runFlags().CancelFlag = true;
  EXPECT_EQ(MovePositionTick(), PositionTickAction::GridMinerals);
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  EXPECT_FALSE(runFlags().CancelFlag);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(log.all().contains("Grid Minerals Results:"));
  EXPECT_EQ(callsOf("PauseMotor"),
            (QStringList{"PauseMotor(3,false,50)", "PauseMotor(4,false,50)"}));
  EXPECT_EQ(callsOf("ChangeSpeed"), (QStringList{"ChangeSpeed(3,100)", "ChangeSpeed(4,100)"}));
  EXPECT_EQ(callsOf("StopAllMotors").size(), 1);
  EXPECT_FALSE(view.readyEnabled);
}

// With Use Confirm the dialog comes at every point; its Cancel ends the run.
TEST_F(GridMineralsTest, CancelInTheConfirmDialogEndsTheRun) {
  addQuartzAndFeldspar();
  GridMineralsForm form = gridForm(2, 2);
  form.UseConfirm = true;
  ASSERT_TRUE(GridMineralsSave(form));
  int asked = 0;
  confirmHooks().ConfirmGridPosition = [&] {
    return ++asked == 1 ? ConfirmOutcome::Ok : ConfirmOutcome::Cancel;
  };
  StagFormStartGridMinerals();
  pressGridKey(kKeyQ);
  ASSERT_TRUE(tickToWaiting());
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(phase(0).Count, 1);
}

// ---- geometry ----

struct GridPointsCase {
  bool scanInX;
  std::vector<std::array<float, 2>> points;
};

class GridPointsTest : public GridMineralsTest,
                       public ::testing::WithParamInterface<GridPointsCase> {};

// 2 lines of 3 points from (0, 0) to (100, 50): every point once, in order,
// and done on the seventh call.
TEST_P(GridPointsTest, TheGridVisitsEveryPointOnceThenIsDone) {
  const GridPointsCase c = GetParam();
  ASSERT_TRUE(RealTimeGetAllPositions());
  GridMineralsSettings& s = gridMineralsState().settings;
  s.ScanInX = c.scanInX;
  s.StartX = 0.0f;
  s.StartY = 0.0f;
  s.StopX = 100.0f;
  s.StopY = 50.0f;
  s.NumberOfScanLines = 2;
  s.NumberOfScanPoints = 3;
  for (size_t i = 0; i < c.points.size(); ++i) {
    std::array<float, 4> p{};
    bool done = true;
    ASSERT_TRUE(GridMineralsGetNextPosition(GridPositionKind::GridPoint, p, done));
    ASSERT_FALSE(done) << i;
    EXPECT_FLOAT_EQ(p[0], c.points[i][0]) << i;
    EXPECT_FLOAT_EQ(p[1], c.points[i][1]) << i;
    EXPECT_FLOAT_EQ(p[2], 10.0f);  // Z stays where it was read
  }
  std::array<float, 4> p{};
  bool done = false;
  ASSERT_TRUE(GridMineralsGetNextPosition(GridPositionKind::GridPoint, p, done));
  EXPECT_TRUE(done);
  EXPECT_EQ(view.statuses.first(), "Line: 1, Point: 1");
  EXPECT_EQ(view.statuses.last(), "Line: 2, Point: 3");
}

INSTANTIATE_TEST_SUITE_P(
    Directions, GridPointsTest,
    ::testing::Values(
        GridPointsCase{true, {{0, 0}, {50, 0}, {100, 0}, {0, 50}, {50, 50}, {100, 50}}},
        GridPointsCase{false, {{0, 0}, {0, 25}, {0, 50}, {100, 0}, {100, 25}, {100, 50}}}));

struct LinesCase {
  bool serpentine;
  std::array<float, 2> secondStart;
  std::array<float, 2> secondEnd;
};

class ScanLinesTest : public GridMineralsTest, public ::testing::WithParamInterface<LinesCase> {};

// Scanning in X from (0, 0) to (100, 50) on two lines: with serpentine
// motion the second line runs back from its stop end.
TEST_P(ScanLinesTest, TheSecondLineRunsAsTheMotionSays) {
  const LinesCase c = GetParam();
  GridMineralsSettings& s = gridMineralsState().settings;
  s.UseScanMatrix = true;
  s.ScanInX = true;
  s.Serpentine = c.serpentine;
  s.StopX = 100.0f;
  s.StopY = 50.0f;
  s.NumberOfScanLines = 2;
  std::array<float, 4> p{};
  bool done = false;
  const auto next = [&](GridPositionKind kind) {
    EXPECT_TRUE(GridMineralsGetNextPosition(kind, p, done));
    return std::array<float, 2>{p[0], p[1]};
  };
  EXPECT_EQ(next(GridPositionKind::LineStart), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(next(GridPositionKind::LineEnd), (std::array<float, 2>{100, 0}));
  EXPECT_EQ(next(GridPositionKind::LineStart), c.secondStart);
  EXPECT_EQ(next(GridPositionKind::LineEnd), c.secondEnd);
  EXPECT_FALSE(done);
  (void)next(GridPositionKind::LineStart);
  EXPECT_TRUE(done);
  EXPECT_EQ(view.statuses, (QStringList{"Line: 1", "Line: 2"}));
}

INSTANTIATE_TEST_SUITE_P(Motions, ScanLinesTest,
                         ::testing::Values(LinesCase{true, {100, 50}, {0, 50}},
                                           LinesCase{false, {0, 50}, {100, 50}}));

// ---- scan keys ----

class ScanKeysTest : public GridMineralsTest {
 protected:
  void SetUp() override {
    GridMineralsTest::SetUp();
    addQuartzAndFeldspar();
    GridMineralsSettings& s = gridMineralsState().settings;
    s.UseScanMatrix = true;
    gridMineralsState().SpeedBox = 20.0f;
    runFlags().GridMineralsInProgress = true;
    gridMineralsState().WaitingForPhaseKey = true;
    driver.calls.clear();
  }
  // Holds key while the stage goes from fromX to toX.
  void sweep(int key, float fromX, float toX) {
    test::placeStage(driver, fromX, 5.0f, 10.0f);
    GridMineralsKeyDown(key, false);
    test::placeStage(driver, toX, 5.0f, 10.0f);
    GridMineralsKeyUp(key, false);
  }
};

// F held over 20 microns and Q over 60: one grain each, their lengths,
// percentages of length and mean lengths, and a log line per intercept.
TEST_F(ScanKeysTest, InterceptsAddUpLengthsPerPhase) {
  sweep(kKeyF, 0.0f, 20.0f);
  sweep(kKeyQ, 20.0f, 80.0f);
  EXPECT_EQ(phase(0).Count, 1);
  EXPECT_EQ(phase(1).Count, 1);
  const GridCells grid = GridMineralsUpdateGrid();
  EXPECT_EQ(grid.rows[0],
            (QStringList{"Mineral", "Grains", "%Grains", "Microns", "%Microns", "Average"}));
  EXPECT_EQ(grid.rows[1],
            (QStringList{"quartz", "1", "   50.00", "    60.0", "   75.00", "    60.0"}));
  EXPECT_EQ(grid.rows[2],
            (QStringList{"feldspar", "1", "   50.00", "    20.0", "   25.00", "    20.0"}));
  EXPECT_TRUE(log.all().contains(MiscAutoFormat(0.0f) + MiscAutoFormat(5.0f) +
                                 MiscAutoFormat(20.0f) + MiscAutoFormat(5.0f) +
                                 " \"F\" \"feldspar\"\r\n"));
  // The motors run only between a key's press and its release.
  EXPECT_EQ(callsOf("PauseMotor"), (QStringList{"PauseMotor(3,false,20)", "PauseMotor(4,false,20)",
                                                "PauseMotor(3,true,20)", "PauseMotor(4,true,20)",
                                                "PauseMotor(3,false,20)", "PauseMotor(4,false,20)",
                                                "PauseMotor(3,true,20)", "PauseMotor(4,true,20)"}));
}

// A held key repeats as press and release pairs: still one intercept.
TEST_F(ScanKeysTest, AnAutorepeatBurstIsOneIntercept) {
  GridMineralsKeyDown(kKeyF, false);
  for (int i = 0; i < 5; ++i) {
    test::placeStage(driver, 4.0f * float(i + 1), 5.0f, 10.0f);
    GridMineralsKeyUp(kKeyF, true);
    GridMineralsKeyDown(kKeyF, true);
  }
  GridMineralsKeyUp(kKeyF, false);
  EXPECT_EQ(phase(1).Count, 1);
  EXPECT_FLOAT_EQ(phase(1).Length, std::sqrt(20.0f * 20.0f + 5.0f * 5.0f));
  EXPECT_EQ(callsOf("PauseMotor").size(), 4);
}

// Keys that arrive while one is held, and the release of another key, leave
// the held intercept alone; losing the keyboard closes it.
TEST_F(ScanKeysTest, OnlyTheHeldKeyCountsAndLosingFocusReleasesIt) {
  test::placeStage(driver, 0.0f, 5.0f, 10.0f);
  GridMineralsKeyDown(kKeyF, false);
  GridMineralsKeyDown(kKeyQ, false);
  GridMineralsKeyUp(kKeyQ, false);
  EXPECT_TRUE(gridMineralsState().KeyHeld);
  test::placeStage(driver, 30.0f, 5.0f, 10.0f);
  GridMineralsFocusLost();
  EXPECT_FALSE(gridMineralsState().KeyHeld);
  EXPECT_EQ(callsOf("PauseMotor").last(), "PauseMotor(4,true,20)");
  EXPECT_EQ(phase(0).Count, 0);
  EXPECT_EQ(phase(1).Count, 1);
  EXPECT_FLOAT_EQ(phase(1).Length, 30.0f);
  // The real release that follows finds nothing held.
  GridMineralsKeyUp(kKeyF, false);
  EXPECT_EQ(phase(1).Count, 1);
}

// A key still held when the stage reaches the end of a line closes its
// intercept there; on the last line before the run's results.
TEST_F(GridMineralsTest, AKeyHeldToTheLastLinesEndCountsBeforeTheResults) {
  addQuartzAndFeldspar();
  GridMineralsForm form = gridForm(2, 2);
  form.UseScanMatrix = true;
  ASSERT_TRUE(GridMineralsSave(form));
  StagFormStartGridMinerals();
  for (int line = 0; line < 2; ++line) {
    ASSERT_TRUE(tickToWaiting());
    GridMineralsKeyDown(kKeyQ, false);
    ASSERT_TRUE(gridMineralsState().KeyHeld);
    for (int i = 0; i < 20 && runFlags().MoveInProgress; ++i) (void)MovePositionTick();
    // At the line's end, still held: the next line's step closes it.
    EXPECT_EQ(phase(0).Count, line);
    (void)MovePositionTick();
    EXPECT_EQ(phase(0).Count, line + 1);
  }
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  EXPECT_FALSE(gridMineralsState().KeyHeld);
  EXPECT_EQ(phase(0).Count, 2);
  EXPECT_FLOAT_EQ(phase(0).Length, 200.0f);
  const QString text = log.all();
  const qsizetype lastIntercept = text.lastIndexOf("\"q\" \"quartz\"");
  ASSERT_GE(lastIntercept, 0);
  EXPECT_LT(lastIntercept, text.indexOf("Grid Minerals is Completed"));
  const qsizetype row = text.lastIndexOf("\r\nquartz ");
  ASSERT_GE(row, 0);
  EXPECT_EQ(text.mid(row + 2, text.indexOf("\r\n", row + 2) - row - 2).simplified(),
            "quartz 2 100.00 200.0 100.00 100.0");
}

// A key of no phase neither starts the motors nor counts.
TEST_F(ScanKeysTest, AKeyOfNoPhaseDoesNothing) {
  GridMineralsKeyDown('Z', false);
  GridMineralsKeyUp('Z', false);
  EXPECT_TRUE(callsOf("PauseMotor").isEmpty());
  EXPECT_EQ(phase(0).Count + phase(1).Count, 0);
}

// ---- speed ----

struct SpinCase {
  float box;
  SpeedSpin mode;
  float expected;
};

class SpeedSpinTest : public GridMineralsTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(SpeedSpinTest, SpinsChangeTheBoxByATenthWithinTheRange) {
  const SpinCase c = GetParam();
  gridMineralsState().SpeedBox = c.box;
  driver.calls.clear();
  ASSERT_TRUE(GridMineralsChangeSpeed(c.mode));
  const QString value = test::num(c.expected);
  EXPECT_EQ(callsOf("ChangeSpeed"),
            (QStringList{"ChangeSpeed(3," + value + ")", "ChangeSpeed(4," + value + ")"}));
  if (c.mode == SpeedSpin::Set) {
    EXPECT_TRUE(view.speeds.empty());
  } else {
    ASSERT_EQ(view.speeds.size(), 1u);
    EXPECT_FLOAT_EQ(view.speeds[0], c.expected);
    EXPECT_FLOAT_EQ(gridMineralsState().SpeedBox, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Clamp, SpeedSpinTest,
                         ::testing::Values(SpinCase{95.0f, SpeedSpin::Up, 100.0f},
                                           SpinCase{0.1f, SpeedSpin::Down, 0.1f},
                                           SpinCase{50.0f, SpeedSpin::Up, 55.0f},
                                           SpinCase{50.0f, SpeedSpin::Down, 45.0f},
                                           SpinCase{100.0f, SpeedSpin::Up, 100.0f},
                                           SpinCase{0.05f, SpeedSpin::Set, 0.1f},
                                           SpinCase{30.0f, SpeedSpin::Set, 30.0f}));

// ---- Run's checks ----

struct SaveCase {
  const char* what;
  void (*change)(GridMineralsForm&);
  bool withPhases;
  const char* warning;  // empty: accepted
};

class SaveCheckTest : public GridMineralsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveCheckTest, RunTakesTheSettingsOnlyWhenTheyHold) {
  const SaveCase c = GetParam();
  if (c.withPhases) addQuartzAndFeldspar();
  GridMineralsForm form = gridForm(3, 4);
  c.change(form);
  const GridMineralsSettings before = gridMineralsState().settings;
  const bool ok = GridMineralsSave(form);
  if (QString::fromLatin1(c.warning).isEmpty()) {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
    return;
  }
  EXPECT_FALSE(ok);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "GridMineralsSave");
  EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.warning));
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  EXPECT_EQ(gridMineralsState().settings.NumberOfScanLines, before.NumberOfScanLines);
  EXPECT_EQ(gridMineralsState().settings.MotorSpeedPercent, before.MotorSpeedPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveCheckTest,
    ::testing::Values(
        SaveCase{"valid", [](GridMineralsForm&) {}, true, ""},
        SaveCase{"speed 0.1", [](GridMineralsForm& f) { f.MotorSpeedPercent = "0.1"; }, true, ""},
        SaveCase{"speed 100", [](GridMineralsForm& f) { f.MotorSpeedPercent = "100"; }, true, ""},
        SaveCase{"speed 0.05", [](GridMineralsForm& f) { f.MotorSpeedPercent = "0.05"; }, true,
                 "Stage motor speed percent is out of range"},
        SaveCase{"speed 100.5", [](GridMineralsForm& f) { f.MotorSpeedPercent = "100.5"; }, true,
                 "Stage motor speed percent is out of range"},
        SaveCase{"no X distance", [](GridMineralsForm& f) { f.StopX = "0"; }, true,
                 "X distance is zero"},
        SaveCase{"no Y distance", [](GridMineralsForm& f) { f.StopY = "0"; }, true,
                 "Y distance is zero"},
        SaveCase{"no lines", [](GridMineralsForm& f) { f.NumberOfScanLines = "0"; }, true,
                 "Number of scan lines is out of range"},
        SaveCase{"1000 lines", [](GridMineralsForm& f) { f.NumberOfScanLines = "1000"; }, true,
                 "Number of scan lines is out of range"},
        SaveCase{"one line", [](GridMineralsForm& f) { f.NumberOfScanLines = "1"; }, true,
                 "At least 2 scan lines are needed: the lines are spread evenly from the start "
                 "to the stop position"},
        SaveCase{"one point in grid mode", [](GridMineralsForm& f) { f.NumberOfScanPoints = "1"; },
                 true,
                 "At least 2 scan points are needed: the points of a line are spread evenly from "
                 "the start to the stop position"},
        SaveCase{"one point in scan mode",
                 [](GridMineralsForm& f) {
                   f.UseScanMatrix = true;
                   f.NumberOfScanPoints = "1";
                 },
                 true, ""},
        SaveCase{"1000 points", [](GridMineralsForm& f) { f.NumberOfScanPoints = "1000"; }, true,
                 "Number of scan points is out of range"},
        SaveCase{"no phases", [](GridMineralsForm&) {}, false,
                 "No mineral or phase hot keys defined yet"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) {
      QString name = QString::fromLatin1(info.param.what);
      name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
      return name.toStdString();
    });

// The Run button's checks also zero the last run's statistics.
TEST_F(GridMineralsTest, RunZeroesThePhaseStatistics) {
  addQuartzAndFeldspar();
  gridMineralsState().phases[0].Count = 4;
  gridMineralsState().phases[0].Length = 12.0f;
  ASSERT_TRUE(GridMineralsSave(gridForm(2, 2)));
  EXPECT_EQ(phase(0).Count, 0);
  EXPECT_EQ(phase(0).Length, 0.0f);
  EXPECT_EQ(phase(0).Name, "quartz");
  EXPECT_FLOAT_EQ(gridMineralsState().settings.StopX, 100.0f);
}

// Only the simulated instrument and the DCX controller run grid minerals.
TEST_F(GridMineralsTest, OnlyTheFirstTwoInterfacesOfferGridMinerals) {
  for (int type = 0; type <= 8; ++type) {
    settings().InterfaceType = type;
    op.boxes.clear();
    EXPECT_EQ(GridMineralsAvailable(), type <= 1) << type;
    if (type <= 1) continue;
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, "Sorry, the Korvex motor interface is required for this feature");
    EXPECT_EQ(op.boxes[0].title, "GridMinerals");
    EXPECT_EQ(op.boxes[0].flags, Mb::Information);
  }
}

// ---- the hot-key list and its file ----

TEST_F(GridMineralsTest, APhaseNeedsANameAndOneKeyWithoutQuotes) {
  struct Case {
    const char* name;
    const char* key;
    const char* warning;
  };
  const Case cases[] = {
      {"", "q", "No mineral or phase name was specified"},
      {"quartz", "", "The hotkey must consist of a single keyboard character"},
      {"quartz", "qz", "The hotkey must consist of a single keyboard character"},
      {"a \"big\" grain", "q",
       "A mineral or phase name or hotkey cannot contain a double quote (\")"},
      {"quartz", "\"", "A mineral or phase name or hotkey cannot contain a double quote (\")"},
  };
  for (const Case& c : cases) {
    op.boxes.clear();
    EXPECT_FALSE(GridMineralsAddMineralPhase(QString::fromUtf8(c.name), QString::fromUtf8(c.key)));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QString::fromUtf8(c.warning));
    EXPECT_EQ(op.boxes[0].title, "GridMineralsAddMineralPhase");
  }
  EXPECT_TRUE(gridMineralsState().phases.empty());
}

// The file's layout: the quoted name padded to the next 14-column zone (a
// name that fills its zone goes on to the next one), the quoted key, CR LF.
// Loaded and saved again it is the same to the byte.
TEST_F(GridMineralsTest, TheHotKeyFileRoundTripsByteForByte) {
  const QByteArray golden =
      "\"quartz\"      \"q\"\r\n"
      "\"plagioclase\" \"p\"\r\n"
      "\"hornblende12\"              \"h\"\r\n"
      "\"K-feldspar, perthitic\"     \"k\"\r\n"
      "\"Fe-Ti oxide\" \"1\"\r\n";
  const QString path = appPath(QStringLiteral("UserData/GRIDMIN.DAT"));
  writeFile(path, golden);
  ASSERT_TRUE(GridMineralsLoadHotKeyFile(path));
  ASSERT_EQ(gridMineralsState().phases.size(), 5u);
  EXPECT_EQ(phase(2).Name, "hornblende12");
  EXPECT_EQ(phase(3).Name, "K-feldspar, perthitic");
  EXPECT_EQ(phase(3).HotKey, "k");
  EXPECT_EQ(phase(4).HotKey, "1");
  const QString saved = appPath(QStringLiteral("SAVED.DAT"));
  ASSERT_TRUE(GridMineralsSaveHotKeyFile(saved));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), golden);
  EXPECT_EQ(GridMineralsDefaultHotKeyFile(), path);
}

// Written elsewhere, with tabs or LF line ends, the file still reads; a bad
// line ends the load with the lines before it kept.
TEST_F(GridMineralsTest, TheHotKeyFileReadsAnyBlanksAndKeepsWhatWasReadBeforeAnError) {
  const QString path = appPath(QStringLiteral("KEYS.DAT"));
  writeFile(path, "\"olivine\"\t\"o\"\n\"spinel\"\n\"garnet\" \"g\"\n");
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("old"), QStringLiteral("x")));
  EXPECT_FALSE(GridMineralsLoadHotKeyFile(path));
  ASSERT_EQ(gridMineralsState().phases.size(), 1u);
  EXPECT_EQ(phase(0).Name, "olivine");
  EXPECT_EQ(phase(0).HotKey, "o");
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "GridMineralsLoadHotKeyFile");
}

// A long file is read in one pass and handed to the window once; a file with
// more entries than there are keys to tell them apart is refused whole, with
// a message naming it, and the list stays as it was. Adding past the limit
// is refused the same way.
TEST_F(GridMineralsTest, TheHotKeyFileLoadsOnceAndAFileLongerThanTheKeysIsRefused) {
  view.refreshes = 0;
  auto fileOf = [](int entries) {
    QByteArray text;
    for (int i = 0; i < entries; ++i)
      text += "\"phase " + QByteArray::number(i) + "\" \"" + char('#' + i % 60) + "\"\r\n";
    return text;
  };
  const QString full = appPath(QStringLiteral("FULL.DAT"));
  writeFile(full, fileOf(GridMineralsMaxPhases));
  ASSERT_TRUE(GridMineralsLoadHotKeyFile(full));
  EXPECT_EQ(gridMineralsState().phases.size(), size_t(GridMineralsMaxPhases));
  EXPECT_EQ(view.refreshes, 1) << "the window redraws once per file, not once per entry";

  const QString tooLong = appPath(QStringLiteral("TOO LONG.DAT"));
  writeFile(tooLong, fileOf(GridMineralsMaxPhases + 1000));
  view.refreshes = 0;
  EXPECT_FALSE(GridMineralsLoadHotKeyFile(tooLong));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("The hot-key file ") + tooLong +
                QStringLiteral(" has more entries than the window can use. The list holds at "
                               "most 68 minerals or phases, one for each hotkey the window can "
                               "tell apart. The file was not loaded."));
  EXPECT_EQ(op.boxes[0].title, "GridMineralsLoadHotKeyFile");
  EXPECT_EQ(gridMineralsState().phases.size(), size_t(GridMineralsMaxPhases));
  EXPECT_EQ(view.refreshes, 0);

  op.boxes.clear();
  EXPECT_FALSE(GridMineralsAddMineralPhase(QStringLiteral("one more"), QStringLiteral("z")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral("The list holds at most 68")));
}

// The kit's GRIDMIN.DAT, which the first start copies into UserData, is a
// hot-key file in the exact layout.
TEST_F(GridMineralsTest, TheKitsDefaultHotKeyFileLoadsAndSavesUnchanged) {
  ASSERT_TRUE(test::loadKitInstrument(dir->path(), test::KitTables::Motors));
  const QString kitFile = appPath(QStringLiteral("GRIDMIN.DAT"));
  ASSERT_TRUE(GridMineralsLoadHotKeyFile(kitFile));
  ASSERT_EQ(gridMineralsState().phases.size(), 7u);
  EXPECT_EQ(phase(0).Name, "quartz");
  EXPECT_EQ(phase(6).HotKey, "o");
  const QString saved = appPath(QStringLiteral("SAVED.DAT"));
  ASSERT_TRUE(GridMineralsSaveHotKeyFile(saved));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kitGridMineralsText());
}

TEST_F(GridMineralsTest, RemoveTakesOutTheSelectedPhaseOnly) {
  addQuartzAndFeldspar();
  EXPECT_FALSE(GridMineralsRemoveMineralPhase(-1));
  EXPECT_FALSE(GridMineralsRemoveMineralPhase(2));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].text, "No mineral or phase is selected");
  EXPECT_EQ(gridMineralsState().phases.size(), 2u);
  EXPECT_TRUE(GridMineralsRemoveMineralPhase(0));
  ASSERT_EQ(gridMineralsState().phases.size(), 1u);
  EXPECT_EQ(phase(0).Name, "feldspar");
}

TEST_F(GridMineralsTest, ClearAllAsksWithNoTheDefault) {
  addQuartzAndFeldspar();
  op.answers = {Answer::No, Answer::Yes};
  EXPECT_FALSE(GridMineralsClear());
  EXPECT_EQ(gridMineralsState().phases.size(), 2u);
  EXPECT_TRUE(GridMineralsClear());
  EXPECT_TRUE(gridMineralsState().phases.empty());
  EXPECT_EQ(op.boxes[0].text, "Are you sure you want to clear the mineral/phase lists?");
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNo | Mb::Question | Mb::DefaultButton2);
}

// Opening the window: corners at 0, 0 become the stage position, and the
// default file fills an empty list.
TEST_F(GridMineralsTest, LoadTakesTheStagePositionAndTheDefaultFile) {
  writeFile(GridMineralsDefaultHotKeyFile(), "\"quartz\"      \"q\"\r\n");
  test::placeStage(driver, 120.0f, -40.0f, 10.0f);
  ASSERT_TRUE(RealTimeGetAllPositions());
  driver.calls.clear();
  gridMineralsState().settings.StopX = 300.0f;
  gridMineralsState().settings.StopY = 200.0f;
  GridMineralsLoad();
  EXPECT_TRUE(driver.calls.isEmpty());
  const GridMineralsSettings& s = gridMineralsState().settings;
  EXPECT_FLOAT_EQ(s.StartX, 120.0f);
  EXPECT_FLOAT_EQ(s.StartY, -40.0f);
  EXPECT_FLOAT_EQ(s.StopX, 300.0f);
  ASSERT_EQ(gridMineralsState().phases.size(), 1u);
  // A list the operator has made is kept when the window opens again.
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("mica"), QStringLiteral("m")));
  GridMineralsLoad();
  EXPECT_EQ(gridMineralsState().phases.size(), 2u);
}

// ---- the scan run on the instrument ----

struct BeamCase {
  bool useBeamBlank;
  bool inserted;
};

class ScanBeamTest : public GridMineralsTest, public ::testing::WithParamInterface<BeamCase> {};

// A scan run moves to each line's start and sets off towards its end with
// the beam as Use Beam Blank says: without it the Faraday cup stays out for
// the sweep the operator watches, and no question about the beam comes at
// the end of a line.
TEST_P(ScanBeamTest, TheSweepKeepsTheBeamAsTheRunAsks) {
  const BeamCase c = GetParam();
  addQuartzAndFeldspar();
  GridMineralsForm form = gridForm(2, 2);
  form.UseScanMatrix = true;
  form.UseBeamBlank = c.useBeamBlank;
  ASSERT_TRUE(GridMineralsSave(form));
  StagFormStartGridMinerals();
  for (int i = 0; i < 200 && runFlags().GridMineralsInProgress; ++i) {
    (void)MovePositionTick();
    // A line end ahead: the move is under way with the motors paused.
    if (runFlags().MoveInProgress && gridMineralsState().WaitingForPhaseKey) {
      EXPECT_EQ(runFlags().SkipFaradayOnMove, !c.useBeamBlank);
    }
    pump.advance(200ms);
  }
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  EXPECT_EQ(callsOf("PauseMotor").count("PauseMotor(3,true,50)"), 2);
  const QStringList moves = callsOf("MoveMotor");
  EXPECT_TRUE(moves.contains("MoveMotor(3,100)"));
  // Up to the stop, which restores the default beam state.
  const QStringList run = driver.calls.mid(0, driver.calls.indexOf("StopAllCounters()"));
  EXPECT_EQ(run.contains("Faraday(1)"), c.inserted);
  // Without the Faraday cup no prompt to unblank the beam comes either.
  ASSERT_FALSE(op.boxes.empty());
  EXPECT_EQ(op.boxes.back().text, "Automation Completed");
  if (!c.useBeamBlank) {
    EXPECT_EQ(op.boxes.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(BeamBlank, ScanBeamTest,
                         ::testing::Values(BeamCase{false, false}, BeamCase{true, true}));

// ---- confidence intervals ----

struct WilsonCase {
  int count;
  int total;
  double low;
  double high;
};

class WilsonTest : public ::testing::TestWithParam<WilsonCase> {};

// Bounds found by solving (k/n - p)^2 = z^2 p (1 - p) / n for p by bisection.
TEST_P(WilsonTest, MatchesTheScoreEquationsRoots) {
  const WilsonCase c = GetParam();
  const std::optional<FractionInterval> i =
      wilsonInterval(double(c.count) / double(c.total), double(c.total));
  ASSERT_TRUE(i);
  EXPECT_NEAR(i->low, c.low, 1e-6);
  EXPECT_NEAR(i->high, c.high, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Counts, WilsonTest,
                         ::testing::Values(WilsonCase{3, 4, 0.300642, 0.954413},
                                           WilsonCase{1, 4, 0.045587, 0.699358},
                                           WilsonCase{0, 10, 0.0, 0.277533},
                                           WilsonCase{10, 10, 0.722467, 1.0},
                                           WilsonCase{50, 100, 0.403832, 0.596168},
                                           WilsonCase{1, 3, 0.061492, 0.792340}));

TEST(WilsonIntervals, NeedAtLeastOneTrial) {
  EXPECT_FALSE(wilsonInterval(0.0, 0.0));
  EXPECT_FALSE(wilsonInterval(std::nan(""), 4.0));
}

// The phases' intervals: points over the total count; the length fraction
// over the number of intercepts.
TEST_F(GridMineralsTest, PhaseIntervalsAndTheResultsFile) {
  addQuartzAndFeldspar();
  EXPECT_FALSE(GridMineralsCountInterval(phase(0)));
  EXPECT_FALSE(GridMineralsLengthInterval(phase(0)));
  std::vector<GridPhase>& phases = gridMineralsState().phases;
  phases[0].Count = 3;
  phases[0].Length = 60.0f;
  phases[0].PercentCount = 75.0f;
  phases[0].PercentLength = 75.0f;
  phases[0].MeanLength = 20.0f;
  phases[1].Count = 1;
  phases[1].Length = 20.0f;
  phases[1].PercentCount = 25.0f;
  phases[1].PercentLength = 25.0f;
  phases[1].MeanLength = 20.0f;
  const std::optional<FractionInterval> points = GridMineralsCountInterval(phase(0));
  ASSERT_TRUE(points);
  EXPECT_NEAR(points->low, 0.300642, 1e-6);
  const std::optional<FractionInterval> length = GridMineralsLengthInterval(phase(1));
  ASSERT_TRUE(length);
  EXPECT_NEAR(length->high, 0.699358, 1e-6);

  EXPECT_EQ(GridMineralsResultsCsv(),
            "Mineral,Hot Key,Count,Count %,Count % low 95,Count % high 95,Length (microns),"
            "Length %,Length % low 95,Length % high 95,Mean length (microns)\r\n"
            "quartz,q,3,75.00,30.06,95.44,60.0,75.00,30.06,95.44,20.0\r\n"
            "feldspar,F,1,25.00,4.56,69.94,20.0,25.00,4.56,69.94,20.0\r\n");
  const QString path = appPath(QStringLiteral("RESULTS.CSV"));
  ASSERT_TRUE(GridMineralsSaveResults(path));
  EXPECT_EQ(readFile(path), GridMineralsResultsCsv());
}

// Names and keys a spreadsheet would take for a formula read back as text;
// the numbers beside them are as they were.
TEST_F(GridMineralsTest, TheResultsFileWritesFormulaLikeNamesAsText) {
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("=1+1"), QStringLiteral("@")));
  ASSERT_TRUE(GridMineralsAddMineralPhase(QStringLiteral("-olivine, Fo90"), QStringLiteral("+")));
  gridMineralsState().phases[0].Count = 2;
  gridMineralsState().phases[0].Length = 30.0f;
  const QString path = appPath(QStringLiteral("RESULTS.CSV"));
  ASSERT_TRUE(GridMineralsSaveResults(path));
  const auto rows = test::parseCsv(readFile(path));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "'=1+1");
  EXPECT_EQ(rows[1][1], "'@");
  EXPECT_EQ(rows[1][2], "2");
  EXPECT_EQ(rows[1][6], "30.0");
  EXPECT_EQ(rows[2][0], "'-olivine, Fo90");
  EXPECT_EQ(rows[2][1], "'+");
  for (const auto& row : rows) EXPECT_EQ(row.size(), 11u);
}

// ---- on the simulated instrument ----

// The kit's simulated stage: a scan line creeps only while a key is held.
TEST_F(GridMineralsTest, OnTheSimulatedStageALineCreepsOnlyWhileAKeyIsHeld) {
  installDefaultDrivers();
  ASSERT_TRUE(test::loadKitInstrument(dir->path()));
  const MotorLayout kit = MotorLayout::current();
  const int x = kit.stageMotor(Axis::X);
  for (int m = 1; m <= kit.motorCount(); ++m)
    instrumentState().MotorPosition[m] = kit.isTunableMotor(m) ? 40000.0f : 0.0f;
  instrumentState().CurrentCrystal[1] = QStringLiteral("TAP");
  instrumentState().CurrentCrystal[2] = QStringLiteral("LIF");
  instrumentState().InterfaceEnabled = true;
  ASSERT_TRUE(RealTimeInitInterface());
  op.boxes.clear();
  addQuartzAndFeldspar();
  GridMineralsForm form = gridForm(2, 2);
  form.UseScanMatrix = true;
  form.MotorSpeedPercent = QStringLiteral("1");
  form.StopX = QStringLiteral("1000");
  ASSERT_TRUE(GridMineralsSave(form));
  StagFormStartGridMinerals();
  ASSERT_TRUE(tickToWaiting(500));
  ASSERT_TRUE(runFlags().MoveInProgress || gridMineralsState().WaitingForPhaseKey);

  const auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      (void)MovePositionTick();
      pump.advance(200ms);
    }
    return instrumentState().MotorPosition[x];
  };
  const float atStart = ticks(20);
  EXPECT_NEAR(atStart, 0.0f, 0.1f);
  GridMineralsKeyDown(kKeyQ, false);
  const float held = ticks(20);
  EXPECT_GT(held, atStart + 30.0f);
  GridMineralsKeyUp(kKeyQ, false);
  const float released = instrumentState().MotorPosition[x];
  EXPECT_NEAR(ticks(20), released, 0.1f);
  EXPECT_EQ(phase(0).Count, 1);
  EXPECT_NEAR(phase(0).Length, released - atStart, 0.5f);
  EXPECT_TRUE(runFlags().GridMineralsInProgress);
}

}  // namespace
}  // namespace zalto
