// The confirmation run, driven through the position tick over the recording
// instrument, the real move engine and a real position database, in virtual
// time; the confirm dialog is a scripted hook that can move the stage as the
// operator would while it is open.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <deque>

#include "automation/confirmhooks.h"
#include "automation/confirmrun.h"
#include "automation/gridminerals.h"
#include "base/log.h"
#include "base/runflags.h"
#include "capturelog.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "drivers/demo/demodriver.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "motion/joystick.h"
#include "motion/moveengine.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

using namespace std::chrono_literals;

// Runs the confirmation of digitized positions end to end: a test stores samples, selects them,
// answers Yes to the start's question and calls MovePositionTick until AutomateInProgress drops.
// The ConfirmPosition hook stands in for the dialog: it records the sample line, logs
// kConfirmedMark, runs whileOpen, shifts the stage by the next queued offset, advances virtual
// time by confirmTime and returns the next queued outcome, Ok when none is left. The driver's stop
// calls, boxes, status hiding and run-state changes all land in one events list, so the order of
// the stop can be checked.
const QString kConfirmedMark = QStringLiteral("(confirmed in the test's dialog)");

// Answers the recorded message box returns, queued in op.answers for the start's question.
constexpr int kYes = 6;
constexpr int kNo = 7;

// Standards of the kit's standard database.
constexpr int16_t kIron = 26;
constexpr int16_t kQuartz = 103;

// Keeps the last label, a visible flag and every non-empty progress line; only hiding is written
// to the shared events, since the stop sequence includes it.
class RecordingStatus final : public StatusView {
 public:
  explicit RecordingStatus(QStringList& events) : m_events(events) {}
  void showStatus(const QString& text) override {
    label = text;
    visible = true;
  }
  void hideStatus() override {
    visible = false;
    m_events << QStringLiteral("status hidden");
  }
  bool statusVisible() const override { return visible; }
  void showProgress(const QString& text) override {
    if (!text.isEmpty()) progress << text;
  }
  bool visible = false;
  QString label;
  QStringList progress;

 private:
  QStringList& m_events;
};

class RecordingRunView final : public RunStateView {
 public:
  explicit RecordingRunView(QStringList& events) : m_events(events) {}
  // Each change is written as text so it can be matched inside the stop's expected sequence.
  void runStateChanged(bool running) override {
    m_events << (running ? QStringLiteral("windows disabled") : QStringLiteral("windows enabled"));
  }

 private:
  QStringList& m_events;
};

// Records each deflection as (mode,cx,cy,tx,ty) with the mode as an integer, and always reports
// Done.
class RecordingImage final : public ImageDriver {
 public:
  DriverResult ImageBeamDeflection(DeflectionMode mode, float cx, float cy, float tx,
                                   float ty) override {
    calls << QStringLiteral("(%1,%2,%3,%4,%5)")
                 .arg(static_cast<int>(mode))
                 .arg(num(cx), num(cy), num(tx), num(ty));
    return DriverResult::Done;
  }
  QStringList calls;
};

// The grid-minerals window as the stop sees it: told to enable its controls.
class RecordingGridMineralsView : public GridMineralsView {
 public:
  explicit RecordingGridMineralsView(QStringList& events) : m_events(events) {}
  void setEnables(bool /*running*/) override { m_events << QStringLiteral("GridMineralsEnable"); }

 private:
  QStringList& m_events;
};

class ConfirmRunTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    setLogView(&log);  // the fixture's reset dropped it
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    // The earlier during-check is kept and called first; standOnTarget then runs on every driver
    // call, and the three stop routines also add their recorded call, such as StopAllMotors(), to
    // events.
    const auto busyCheck = driver.during;
    driver.during = [this, busyCheck](const QString& routine) {
      busyCheck(routine);
      standOnTarget(driver, routine);
      if (routine == QLatin1String("StopAllMotors") ||
          routine == QLatin1String("StopAllCounters") || routine == QLatin1String("Faraday"))
        events << driver.calls.last();
    };
    // The stage starts at the origin.
    placeStage(driver, 0.0f, 0.0f, 0.0f);
    setStatusView(&status);
    const auto busyBox = op.onMsgBox;
    // Boxes still reach the earlier handler, then go into events as "box " followed by their text.
    op.onMsgBox = [this, busyBox](const RecordedBox& box) {
      busyBox(box);
      events << QStringLiteral("box ") + box.text;
    };
    confirmHooks().ConfirmPosition = [this](const QString& line) {
      lines << line;
      ++confirms;
      IOWriteLog(kConfirmedMark);
      if (whileOpen) whileOpen();
      // Each dialog takes one queued shift, or none once the queue is empty, and adds it to the
      // stage's X and Y as the operator's correction.
      const auto [dx, dy] = shifts.empty() ? std::pair{0.0f, 0.0f} : shifts.front();
      if (!shifts.empty()) shifts.pop_front();
      driver.positions[kStageX] += dx;
      driver.positions[kStageY] += dy;
      // Virtual time moves by confirmTime, the whole time the dialog is open.
      pump.advance(confirmTime);
      if (!outcomes.empty()) {
        const ConfirmOutcome outcome = outcomes.front();
        outcomes.pop_front();
        // A Cancel also sets the cancel flag before it is returned.
        if (outcome == ConfirmOutcome::Cancel) runFlags().CancelFlag = true;
        return outcome;
      }
      return ConfirmOutcome::Ok;
    };
    setGridMineralsView(&gridMineralsView);
    // Standards get five visits unless a test changes it.
    settings().StandardPointsToAcquire = 5;
  }
  void TearDown() override {
    // The views are detached and the run state reset before the base teardown.
    setStatusView(nullptr);
    setGridMineralsView(nullptr);
    resetConfirmRun();
    ShellFixture::TearDown();
  }

  int16_t addSample(int16_t type, int16_t number, const QString& name,
                    const std::vector<StagePoint>& points,
                    std::array<float, 4> beamCentre = {0.0f, 0.0f, 0.0f, 0.0f}) {
    // The beam centre defaults to zero and is stored as a row of its own, as the added-standard
    // test shows.
    PositionSample s = plainSample(type, number, name);
    s.BeamCenter = beamCentre;
    return storeSample(s, points);
  }
  // The Automate window's list of every sample, with rows selected.
  SampleListModel listSelecting(std::initializer_list<int16_t> rows) {
    SampleWindowModel window;
    EXPECT_TRUE(PositionLoadList(0, ListMode::RowsWithFiducial, window));
    // Rows are matched by the entry's Data, and the selected indices are sorted.
    for (int16_t row : rows)
      for (size_t i = 0; i < window.List.Entries.size(); ++i)
        if (window.List.Entries[i].Data == row) window.List.Selected.push_back(static_cast<int>(i));
    std::sort(window.List.Selected.begin(), window.List.Selected.end());
    return window.List;
  }
  // Confirm, Yes, and the ticks until the run has ended.
  bool start(std::initializer_list<int16_t> rows) {
    // The Yes is queued before the list loads; boxes and events are cleared after it, so only the
    // run's own are seen.
    op.answers.push_back(kYes);
    const SampleListModel list = listSelecting(rows);
    op.boxes.clear();
    events.clear();
    startedAt = pump.now();
    return StagFormStartAutomate(list);
  }
  // most bounds the loop, so a run that never ends fails the check instead of hanging.
  int tickToEnd(int most = 20000) {
    int ticks = 0;
    while (runFlags().AutomateInProgress && ticks < most) {
      (void)MovePositionTick();
      ++ticks;
    }
    EXPECT_FALSE(runFlags().AutomateInProgress) << "the run did not end";
    return ticks;
  }
  std::vector<std::array<double, 4>> stored(int16_t row) {
    return storedStageValues(PositionDatabasePath(), row);
  }
  // Gives the process file's second flag, or -1 when the file cannot be opened or parsed; the run
  // sets it to 1 and the stop back to 0.
  int processFlag2() {
    QFile file(fileNames().ProcessFile);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const std::optional<ProcessFlags> flags = parseProcessFlags(file.readAll());
    return flags ? (*flags)[1] : -1;
  }
  // The visits (counted from 1) that were focused: the auto-focus debug line
  // before the visit's confirmation. Needs DebugMode.
  std::vector<int> focusedVisits() const {
    std::vector<int> out;
    int confirmed = 0;
    for (const QString& line : log.all().split(QStringLiteral("\r\n"))) {
      if (line == kConfirmedMark) ++confirmed;
      // A focus line belongs to the visit after the confirmations counted so far: one before any
      // mark is visit 1.
      if (line == QLatin1String("Performing auto focus...")) out.push_back(confirmed + 1);
    }
    return out;
  }
  void clearLog() {
    // The pending log lines are cleared too, so nothing from an earlier case is flushed into this
    // one.
    log.text.clear();
    logState().LogPending.clear();
  }
  // The stage targets of the MoveMotor calls for motor.
  QStringList movesOf(int motor) const {
    QStringList out;
    const QString prefix = QStringLiteral("MoveMotor(%1,").arg(motor);
    for (const QString& c : driver.calls)
      if (c.startsWith(prefix)) out << c.mid(prefix.size()).chopped(1);
    return out;
  }

  RecordingDriver driver;
  QStringList events;
  RecordingGridMineralsView gridMineralsView{events};
  RecordingStatus status{events};
  QStringList lines;
  int confirms = 0;
  std::deque<std::pair<float, float>> shifts;  // the operator's stage moves per dialog
  std::deque<ConfirmOutcome> outcomes;
  std::function<void()> whileOpen;
  // Zero by default: the dialog takes no virtual time.
  Duration confirmTime = 0s;
  CapturedLog log;
  TimePoint startedAt{};
};

// ---- starting ----

TEST_F(ConfirmRunTest, TheStartChecksWarnAndStartNothing) {
  // The unknown sample is there so the list is not empty; only s1 is selected by name.
  const int16_t s1 = addSample(SampleTypeStandard, kIron, "Fe", {stagePoint(10, 10)});
  addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  struct Case {
    const char* name;
    std::function<SampleListModel()> list;
    int16_t standardPoints;
    QString warning;
  };
  const QString noneSelected = QStringLiteral(
      "No position samples in the Digitize List have been selected that correspond to the "
      "selected");
  // A selection of only standards with zero points to acquire gets the same warning as no
  // selection, since nothing in it would be visited.
  const std::vector<Case> cases = {
      {"empty list", [] { return SampleListModel{}; }, 5,
       QStringLiteral("No position samples are listed")},
      {"nothing selected", [this] { return listSelecting({}); }, 5, noneSelected},
      {"only standards with no points to acquire", [&] { return listSelecting({s1}); }, 0,
       noneSelected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().StandardPointsToAcquire = c.standardPoints;
    const SampleListModel list = c.list();
    op.boxes.clear();
    // Each refusal shows one warning box and leaves no run and no active journal run.
    EXPECT_FALSE(StagFormStartAutomate(list));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, c.warning);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("StagFormConfirmSelected"));
    EXPECT_EQ(op.boxes[0].flags, 48);
    EXPECT_FALSE(runFlags().AutomateInProgress);
    EXPECT_EQ(correctionJournalState().ActiveRun, 0);
  }
}

TEST_F(ConfirmRunTest, TheQuestionCountsTheSelectedSamplesAndNoStartsNothing) {
  const int16_t st = addSample(SampleTypeStandard, kQuartz, "Qz", {stagePoint(10, 10)});
  const int16_t u1 = addSample(SampleTypeUnknown, 1, "A", {stagePoint(20, 20)});
  const int16_t u2 = addSample(SampleTypeUnknown, 2, "B", {stagePoint(30, 30)});
  addSample(SampleTypeWavescan, 1, "W", {stagePoint(40, 40)});
  // Quartz is first checked absent, so the later check proves the start added it.
  ASSERT_FALSE(StandardIsInRun(kQuartz));
  // No at the question ends the start, yet the standard has already been added to the run and no
  // motor has moved.
  op.answers.push_back(kNo);
  const SampleListModel list = listSelecting({st, u1, u2});
  op.boxes.clear();
  EXPECT_FALSE(StagFormStartAutomate(list));
  ASSERT_EQ(op.boxes.size(), 1u);
  // The wavescan sample is not selected, so its count is 0.
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Number of Standard Sample Positions:  1\r\n"
                           "Number of Unknown Sample Positions:  2\r\n"
                           "Number of Wavescan Sample Positions:  0\r\n\r\n"
                           "Are you sure you want to confirm these digitized samples?"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StagFormConfirmSelected"));
  EXPECT_EQ(op.boxes[0].flags, 4 | 32);
  // The selected standard missing from the run was added to it.
  EXPECT_TRUE(StandardIsInRun(kQuartz));
  EXPECT_FALSE(runFlags().AutomateInProgress);
  EXPECT_TRUE(driver.calls.filter(QStringLiteral("MoveMotor")).isEmpty());
}

TEST_F(ConfirmRunTest, AutoFocusIntervalMustBeAWholeNumberFrom1To1000) {
  settings().AutoFocusPresent = true;
  AutomateOptions options;
  options.UseAutoFocus = true;
  options.AutoFocusStyle = 4;
  // Zero, over 1000, a fraction, text and an empty string all get the same box, and the auto-focus
  // choice stays off.
  for (const char* bad : {"0", "1001", "2.5", "abc", ""}) {
    SCOPED_TRACE(bad);
    op.boxes.clear();
    EXPECT_FALSE(StagFormSaveForm(options, QString::fromLatin1(bad)));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("Auto focus interval out of range (1 to 1000)"));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("StagFormSaveForm"));
    EXPECT_FALSE(automateRunChoices().UseAutoFocus);
  }
  // Surrounding spaces are accepted; the valid interval and the style are copied into the
  // settings.
  EXPECT_TRUE(StagFormSaveForm(options, QStringLiteral(" 1000 ")));
  EXPECT_EQ(settings().AutoFocusInterval, 1000);
  EXPECT_EQ(settings().AutoFocusStyle, 4);
  EXPECT_TRUE(automateRunChoices().UseAutoFocus);
  // Without an auto-focus device the interval is not looked at.
  settings().AutoFocusPresent = false;
  op.boxes.clear();
  EXPECT_TRUE(StagFormSaveForm(options, QStringLiteral("0")));
  EXPECT_TRUE(op.boxes.empty());
}

// ---- the two modes ----

TEST_F(ConfirmRunTest, WithoutConfirmAllOnlyTheFirstPositionIsVisitedAndTheWholeSampleFollows) {
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "Grain A",
                {stagePoint(100, 200, 10), stagePoint(150, 250, 12)}, {125, 225, 11, 0});
  const int16_t b =
      addSample(SampleTypeUnknown, 12, "Grain B", {stagePoint(-300, 400, 20)}, {-300, 400, 20, 0});
  // One shift per dialog: (5,-3) for Grain A, (-2,1) for Grain B.
  shifts = {{5.0f, -3.0f}, {-2.0f, 1.0f}};
  ASSERT_TRUE(start({a, b}));
  // The process flag is 1 while the run is going.
  EXPECT_EQ(processFlag2(), 1);
  tickToEnd();

  EXPECT_EQ(lines,
            (QStringList{QStringLiteral("Un    1 Grain A"), QStringLiteral("Un   12 Grain B")}));
  // The stage went to the first point of each sample only.
  EXPECT_EQ(movesOf(kStageX), (QStringList{QStringLiteral("100"), QStringLiteral("-300")}));
  // Every stored coordinate of a sample moved by the operator's correction:
  // points, then the beam centre.
  using Row = std::array<double, 4>;
  // Grain A's two points and beam centre all moved by (5,-3), e.g. 100,200 to 105,197 and 125,225
  // to 130,222; Grain B's point and its equal beam centre both moved by (-2,1).
  EXPECT_EQ(stored(a), (std::vector<Row>{{105, 197, 10, 0}, {155, 247, 12, 0}, {130, 222, 11, 0}}));
  EXPECT_EQ(stored(b), (std::vector<Row>{{-302, 401, 20, 0}, {-302, 401, 20, 0}}));
  EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("box Automation Completed")),
            1);
  EXPECT_EQ(processFlag2(), 0);
  EXPECT_FALSE(status.visible);
}

TEST_F(ConfirmRunTest, ConfirmAllVisitsEveryPositionAndCorrectsEachOnItsOwn) {
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "Grain A",
                {stagePoint(100, 200, 10), stagePoint(150, 250, 12), stagePoint(175, 275, 14)},
                {125, 225, 11, 0});
  automateRunChoices().ConfirmAllPositions = true;
  // Shifts for the three visits, in order.
  shifts = {{1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, -1.0f}};
  ASSERT_TRUE(start({a}));
  tickToEnd();

  EXPECT_EQ(lines.size(), 3);
  EXPECT_EQ(movesOf(kStageX),
            (QStringList{QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("175")}));
  // With the point as the reference only that point moves; the beam centre
  // keeps its place.
  using Row = std::array<double, 4>;
  // Each point carries only its own shift: 100 + 1, 150 + 2, 175 + 3, with Y 275 - 1.
  EXPECT_EQ(stored(a),
            (std::vector<Row>{
                {101, 200, 10, 0}, {152, 250, 12, 0}, {178, 274, 14, 0}, {125, 225, 11, 0}}));
}

TEST_F(ConfirmRunTest, AddedStandardPositionsStepAlongXAndAreStoredWhenConfirmed) {
  settings().IncrementXForAdditionalPoints = 20;
  tables().MotMicronsPerUnit[kStageX] = 2.0f;  // 20 microns = 10 stage units
  const int16_t st =
      addSample(SampleTypeStandard, kIron, "Fe", {stagePoint(100, 50, 5), stagePoint(110, 50, 5)});
  automateRunChoices().ConfirmAllPositions = true;
  // Five visits: the two stored points, then three added; only the third visit is shifted, by
  // (1,2).
  shifts = {{0, 0}, {0, 0}, {1.0f, 2.0f}, {0, 0}, {0, 0}};
  ASSERT_TRUE(start({st}));
  tickToEnd();

  EXPECT_EQ(lines.size(), 5);
  // Added positions at last X + k * increment / uX, each from the stored
  // (corrected) last one.
  EXPECT_EQ(movesOf(kStageX),
            (QStringList{QStringLiteral("100"), QStringLiteral("110"), QStringLiteral("120"),
                         QStringLiteral("131"), QStringLiteral("141")}));
  using Row = std::array<double, 4>;
  // The third position, 110 + 10 = 120, is stored corrected as 121,52; the fourth is 121 + 10 =
  // 131 and the fifth 141, both keeping Y 52. The last row is the sample's zero beam centre.
  EXPECT_EQ(stored(st), (std::vector<Row>{{100, 50, 5, 0},
                                          {110, 50, 5, 0},
                                          {121, 52, 5, 0},
                                          {131, 52, 5, 0},
                                          {141, 52, 5, 0},
                                          {0, 0, 0, 0}}));
}

TEST_F(ConfirmRunTest, AStandardIsVisitedUpToStandardPointsToAcquireAndAtMost50Times) {
  struct Case {
    int storedPoints;
    int16_t standardPoints;
    int visits;
  };
  // Two stored with four wanted gives four visits, two of them added; seven stored with three
  // wanted stops at three; 52 stored with 50 wanted stops at the cap of 50.
  for (const Case& c : {Case{2, 4, 4}, Case{7, 3, 3}, Case{52, 50, 50}}) {
    SCOPED_TRACE(c.storedPoints);
    std::vector<StagePoint> points;
    for (int i = 0; i < c.storedPoints; ++i) points.push_back(stagePoint(10.0f * i, 0));
    settings().StandardPointsToAcquire = c.standardPoints;
    const int16_t st = addSample(SampleTypeStandard, kIron, "Fe", points);
    automateRunChoices().ConfirmAllPositions = true;
    confirms = 0;
    ASSERT_TRUE(start({st}));
    tickToEnd(100000);
    EXPECT_EQ(confirms, c.visits);
    // The sample is deleted so the next case starts with only its own.
    ASSERT_TRUE(PositionDeleteSample(st).has_value());
  }
}

TEST_F(ConfirmRunTest, StandardsLeftOutWithNoPointsToAcquireAreNamedInTheLog) {
  settings().StandardPointsToAcquire = 0;
  const int16_t st = addSample(SampleTypeStandard, kIron, "Fe", {stagePoint(10, 10)});
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  ASSERT_TRUE(start({st, u}));
  // The run still starts, for the unknown, and the standard counts as 0 in the question.
  ASSERT_FALSE(op.boxes.empty());
  EXPECT_TRUE(
      op.boxes[0].text.startsWith(QStringLiteral("Number of Standard Sample Positions:  0\r\n"
                                                 "Number of Unknown Sample Positions:  1\r\n")));
  tickToEnd();
  EXPECT_EQ(lines, QStringList{QStringLiteral("Un    1 Grain")});
  const QString leftOut =
      log.all().split(QStringLiteral("\r\n")).filter(QStringLiteral("left out")).join('|');
  // The log line names the standard by type, number and name.
  EXPECT_TRUE(leftOut.startsWith(QStringLiteral("Standard St   26 ")));
  EXPECT_TRUE(leftOut.endsWith(QStringLiteral(
      "Fe is left out of the confirmation run: StandardPointsToAcquire is 0, so no position of "
      "a standard is visited")))
      << leftOut.toStdString();
}

// ---- beam deflection ----

TEST_F(ConfirmRunTest, BeamDeflectionMovesTheStageOncePerSampleAndCentresTheBeamAtTheEnd) {
  RecordingImage image;
  settings().ImageInterfacePresent = true;
  settings().ImageInterfaceType = 1;
  installImageDriver(1, &image);
  imageState().InterfaceInitialized = true;
  // Backlash for every type, auto-focus at every point, and debug mode so that focus lines reach
  // the log.
  settings().SampleTypeStageBacklash = {true, true, true};
  settings().AutoFocusPresent = true;
  settings().AutoFocusStyle = 2;  // every point
  settings().DebugMode = true;
  automateRunChoices() = {true, true, true};
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "A",
                {stagePoint(100, 200, 10), stagePoint(110, 210, 10), stagePoint(120, 220, 10)},
                {110, 210, 10, 0});
  const int16_t b =
      addSample(SampleTypeUnknown, 2, "B", {stagePoint(-50, -60, 0)}, {-40, -50, 0, 0});
  ASSERT_TRUE(start({a, b}));
  tickToEnd();

  // Three positions of A and one of B.
  EXPECT_EQ(confirms, 4);
  // One stage move to each beam centre, with its backlash (out and back);
  // nothing else moves the stage.
  const QStringList xMoves = movesOf(kStageX);
  // Six X moves: for each sample its beam centre, then the backlash out and back.
  ASSERT_EQ(xMoves.size(), 6);
  // The backlash returns the stage to the beam centre, not to the position.
  EXPECT_EQ(xMoves[0], QStringLiteral("110"));
  EXPECT_EQ(xMoves[2], QStringLiteral("110"));
  EXPECT_EQ(xMoves[3], QStringLiteral("-40"));
  EXPECT_EQ(xMoves[5], QStringLiteral("-40"));
  // Focus happens only at each sample's first visit, when the stage has moved to its beam centre,
  // although style 2 asks for every point.
  EXPECT_EQ(focusedVisits(), (std::vector<int>{1, 4}));
  // Mode 1 deflects from the sample's beam centre to each point in turn; the final mode 0 call, at
  // B's centre, leaves the beam on the centre.
  EXPECT_EQ(
      image.calls,
      (QStringList{QStringLiteral("(1,110,210,100,200)"), QStringLiteral("(1,110,210,110,210)"),
                   QStringLiteral("(1,110,210,120,220)"), QStringLiteral("(1,-40,-50,-50,-60)"),
                   QStringLiteral("(0,-40,-50,-40,-50)")}));
}

TEST_F(ConfirmRunTest, ACancelledBeamDeflectionRunCentresTheBeamToo) {
  RecordingImage image;
  settings().ImageInterfacePresent = true;
  settings().ImageInterfaceType = 3;
  installImageDriver(3, &image);
  imageState().InterfaceInitialized = true;
  automateRunChoices().UseBeamDeflection = true;
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {stagePoint(100, 200)}, {90, 190, 0, 0});
  outcomes = {ConfirmOutcome::Cancel};
  ASSERT_TRUE(start({a}));
  // A cancel in the first dialog still ends with the mode 0 call, and shows no completion box.
  tickToEnd();
  EXPECT_EQ(image.calls, (QStringList{QStringLiteral("(1,90,190,100,200)"),
                                      QStringLiteral("(0,90,190,90,190)")}));
  EXPECT_FALSE(events.contains(QStringLiteral("box Automation Completed")));
}

TEST_F(ConfirmRunTest, TheBeamDeflectionOperationFollowsTheImageInterface) {
  RecordingImage image;
  // The recording driver is installed for type 2 only.
  installImageDriver(2, &image);
  struct Case {
    bool present;
    int16_t type;
    bool initialized;
    bool ok;
    int calls;
  };
  // Not present, or type 0, succeeds without a driver call; type 2 not initialised, or type 1, for
  // which no driver is installed here, fails with one box; only present, type 2 and initialised
  // reaches the driver.
  for (const Case& c : {Case{false, 2, true, true, 0}, Case{true, 0, false, true, 0},
                        Case{true, 2, false, false, 0}, Case{true, 1, true, false, 0},
                        Case{true, 2, true, true, 1}}) {
    SCOPED_TRACE(testing::Message() << c.present << " " << c.type << " " << c.initialized);
    settings().ImageInterfacePresent = c.present;
    settings().ImageInterfaceType = c.type;
    imageState().InterfaceInitialized = c.initialized;
    image.calls.clear();
    op.boxes.clear();
    EXPECT_EQ(RealTimeImageBeamDeflection(1, 0, 0, 5, 5), c.ok);
    EXPECT_EQ(image.calls.size(), c.calls);
    if (!c.ok) {
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text, QStringLiteral("Image interface not initialized"));
      EXPECT_EQ(op.boxes[0].title, QStringLiteral("RealTimeImageBeamDeflection"));
    }
  }
}

// ---- backlash and focus ----

TEST_F(ConfirmRunTest, AutoFocusStylesAndTheIntervalCountAcrossSamples) {
  struct Case {
    const char* name;
    int16_t style;
    int16_t interval;
    std::vector<int> focused;
  };
  // Eight visits, A's four points then B's four. Style 1 focuses at each sample's first visit;
  // style 3 at the points flagged AutoFocus, A's second (visit 2) and B's third (visit 7); style 4
  // every interval visits counted across both samples, so 3 gives 1, 4, 7 and 4 gives 1, 5.
  const std::vector<Case> cases = {
      {"new sample", 1, 5, {1, 5}}, {"every point", 2, 5, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"digitized", 3, 5, {2, 7}},  {"interval 3", 4, 3, {1, 4, 7}},
      {"interval 4", 4, 4, {1, 5}},
  };
  settings().AutoFocusPresent = true;
  settings().DebugMode = true;
  automateRunChoices().UseAutoFocus = true;
  automateRunChoices().ConfirmAllPositions = true;
  // All points of a sample share one position, so the stage moves only between samples.
  std::vector<StagePoint> first(4, stagePoint(10, 10));
  std::vector<StagePoint> second(4, stagePoint(20, 20));
  first[1].AutoFocus = 1;
  second[2].AutoFocus = 1;
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", first);
  const int16_t b = addSample(SampleTypeWavescan, 1, "B", second);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().AutoFocusStyle = c.style;
    settings().AutoFocusInterval = c.interval;
    confirms = 0;
    clearLog();
    ASSERT_TRUE(start({a, b}));
    tickToEnd();
    EXPECT_EQ(confirms, 8);
    EXPECT_EQ(focusedVisits(), c.focused);
  }
}

TEST_F(ConfirmRunTest, StageBacklashFollowsTheSampleTypesFlag) {
  const int16_t st = addSample(SampleTypeStandard, kIron, "Fe", {stagePoint(10, 10)});
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  // The global backlash flag is off, so the per-type flags alone decide.
  settings().StageBacklashFlag = false;
  settings().SampleTypeStageBacklash = {false, true, false};  // unknowns only
  ASSERT_TRUE(start({st, u}));
  tickToEnd();
  // The standard: its move alone; the unknown: its move, then out and back.
  EXPECT_EQ(movesOf(kStageX).size(), 4);
  EXPECT_EQ(movesOf(kStageX).first(), QStringLiteral("10"));
  EXPECT_EQ(movesOf(kStageX)[1], QStringLiteral("20"));
}

// ---- stopping ----

TEST_F(ConfirmRunTest, TheStopRunsInOrderOnEveryExitAndReportsOnlyANormalEnd) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QStringList expected;
  };
  // Motors, counters, Faraday(1), then the windows and the grid-minerals view.
  const QStringList stopSteps = {QStringLiteral("StopAllMotors()"),
                                 QStringLiteral("StopAllCounters()"), QStringLiteral("Faraday(1)"),
                                 QStringLiteral("windows enabled"),
                                 QStringLiteral("GridMineralsEnable")};
  // Only a normal end shows the completion box, before the status is hidden; a cancel and a failed
  // move start straight at the hidden status.
  const std::vector<Case> cases = {
      {"normal end", [] {},
       QStringList{QStringLiteral("box Automation Completed"), QStringLiteral("status hidden")} +
           stopSteps},
      {"cancel in the dialog", [this] { outcomes = {ConfirmOutcome::Cancel}; },
       QStringList{QStringLiteral("status hidden")} + stopSteps},
      {"failed move", [this] { driver.failing << QStringLiteral("MoveMotor"); },
       QStringList{QStringLiteral("status hidden")} + stopSteps},
  };
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.failing.clear();
    // failing is cleared above so one case's failure does not carry into the next.
    c.arrange();
    RecordingRunView view(events);
    ASSERT_TRUE(start({u}));
    // events is cleared after the start so the question box is not part of it.
    events.clear();
    tickToEnd();
    // Faraday insertions of the move itself come before the stop.
    const auto stop = std::find_if(events.begin(), events.end(), [](const QString& e) {
      return e == QLatin1String("box Automation Completed") || e == QLatin1String("status hidden");
    });
    // Everything from the first completion box or status hiding to the end must match the expected
    // sequence exactly.
    EXPECT_EQ(QStringList(stop, events.end()), c.expected);
    // Every exit leaves the process flag at 0, the cancel and move flags down and no active
    // journal run.
    EXPECT_EQ(processFlag2(), 0);
    EXPECT_FALSE(runFlags().CancelFlag);
    EXPECT_FALSE(runFlags().MoveInProgress);
    EXPECT_EQ(correctionJournalState().ActiveRun, 0);
  }
}

TEST_F(ConfirmRunTest, AFailingMotorStopStillReleasesTheWindowsAndTheMotionFlag) {
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  RecordingRunView view(events);
  outcomes = {ConfirmOutcome::Cancel};
  driver.failing << QStringLiteral("StopAllMotors");
  ASSERT_TRUE(start({u}));
  // Before any tick the run is already going: flag 1 and the status shown.
  EXPECT_EQ(processFlag2(), 1);
  EXPECT_TRUE(status.visible);
  tickToEnd();
  // A failing motor stop still lets the counters stop and the windows and status be restored.
  EXPECT_TRUE(events.contains(QStringLiteral("windows enabled")));
  EXPECT_TRUE(events.contains(QStringLiteral("StopAllCounters()")));
  EXPECT_FALSE(status.visible);
  EXPECT_EQ(processFlag2(), 0);
  EXPECT_FALSE(runFlags().AutomateInProgress);
}

TEST_F(ConfirmRunTest, ACancelBetweenTicksStartsNothingNew) {
  settings().SampleTypeStageBacklash = {true, true, true};
  settings().AutoFocusPresent = true;
  automateRunChoices().UseAutoFocus = true;
  settings().AutoFocusStyle = 2;
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  ASSERT_TRUE(start({u}));
  // Tick until the move to the first position has ended.
  int guard = 0;
  do {
    (void)MovePositionTick();
  } while ((runFlags().MoveInProgress ||
            confirmRun().AutomateStep != int16_t(AutomateStepKind::BacklashAndFocus)) &&
           ++guard < 100);
  ASSERT_EQ(confirmRun().AutomateStep, int16_t(AutomateStepKind::BacklashAndFocus));
  const qsizetype movesBefore = driver.calls.filter(QStringLiteral("MoveMotor")).size();
  runFlags().CancelFlag = true;  // the status window's Cancel between two ticks
  // The tick still reports Automation but ends the run there: no further move, no auto-focus and
  // no dialog.
  EXPECT_EQ(MovePositionTick(), PositionTickAction::Automation);
  EXPECT_FALSE(runFlags().AutomateInProgress);
  EXPECT_EQ(driver.calls.filter(QStringLiteral("MoveMotor")).size(), movesBefore);
  EXPECT_TRUE(driver.calls.filter(QStringLiteral("AutoFocus")).isEmpty());
  EXPECT_EQ(confirms, 0);
}

TEST_F(ConfirmRunTest, NoTickStepsWhileTheConfirmDialogIsOpen) {
  const int16_t u =
      addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20), stagePoint(30, 30)});
  automateRunChoices().ConfirmAllPositions = true;
  bool checked = false;
  whileOpen = [&] {
    // Five ticks and five StagFormDoAutomate calls, 200 ms apart, are made inside the hook; none
    // may call the driver or change the step.
    const qsizetype before = driver.calls.size();
    const int16_t step = confirmRun().AutomateStep;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(MovePositionTick(), PositionTickAction::Skipped);
      EXPECT_TRUE(StagFormDoAutomate());
      pump.advance(200ms);
    }
    EXPECT_EQ(driver.calls.size(), before);
    EXPECT_EQ(confirmRun().AutomateStep, step);
    checked = true;
  };
  ASSERT_TRUE(start({u}));
  tickToEnd();
  // checked proves the hook ran at least once.
  EXPECT_TRUE(checked);
  EXPECT_EQ(confirms, 2);
}

TEST_F(ConfirmRunTest, TheCompletionPlaysTheSoundLogsAndBeepsAfterTheStop) {
  settings().UseWavFileAfterAutomationString = QStringLiteral("done.wav");
  const int16_t u = addSample(SampleTypeUnknown, 1, "Grain", {stagePoint(20, 20)});
  ASSERT_TRUE(start({u}));
  int beepsAtBox = -1;
  // This handler replaces the fixture's, so from here it only captures the beep count when the
  // completion box appears.
  op.onMsgBox = [&](const RecordedBox& box) {
    if (box.text == QLatin1String("Automation Completed")) beepsAtBox = op.beeps;
  };
  tickToEnd();
  EXPECT_EQ(op.sounds, std::vector<QString>{QStringLiteral("done.wav")});
  EXPECT_TRUE(log.all().contains(QStringLiteral("Confirm Digitized Positions is Completed\r\n")));
  EXPECT_EQ(status.label, QStringLiteral("Confirm Digitized Positions is Completed"));
  // Exactly one beep follows the box.
  EXPECT_EQ(op.beeps, beepsAtBox + 1);
}

// ---- progress ----

TEST_F(ConfirmRunTest, TheProgressLineGivesSampleAndPositionAndTheTimeLeft) {
  automateRunChoices().ConfirmAllPositions = true;
  // Each position then takes exactly the operator's 10 s.
  settings().FaradayWaitInTime = 0.0f;
  settings().FaradayWaitOutTime = 0.0f;
  confirmTime = 10s;
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {stagePoint(1, 1), stagePoint(2, 2)});
  const int16_t b =
      addSample(SampleTypeUnknown, 2, "B", {stagePoint(3, 3), stagePoint(4, 4), stagePoint(5, 5)});
  ASSERT_TRUE(start({a, b}));
  tickToEnd();
  // Two lines per position: the first has no estimate yet; after each confirmation the time left
  // is the remaining positions times 10 s, e.g. 4 left after the first gives 40 s, and the next
  // position's line repeats that estimate.
  EXPECT_EQ(status.progress.join('\n').toStdString(),
            (QStringList{QStringLiteral("sample 1 of 2, position 1 of 2"),
                         QStringLiteral("sample 1 of 2, position 1 of 2, about 40 s left"),
                         QStringLiteral("sample 1 of 2, position 2 of 2, about 40 s left"),
                         QStringLiteral("sample 1 of 2, position 2 of 2, about 30 s left"),
                         QStringLiteral("sample 2 of 2, position 1 of 3, about 30 s left"),
                         QStringLiteral("sample 2 of 2, position 1 of 3, about 20 s left"),
                         QStringLiteral("sample 2 of 2, position 2 of 3, about 20 s left"),
                         QStringLiteral("sample 2 of 2, position 2 of 3, about 10 s left"),
                         QStringLiteral("sample 2 of 2, position 3 of 3, about 10 s left"),
                         QStringLiteral("sample 2 of 2, position 3 of 3, about 0 s left")})
                .join('\n')
                .toStdString());
}

TEST_F(ConfirmRunTest, TheTimeLeftIsGivenInSecondsMinutesOrHours) {
  // 150 s is 2.5 minutes, shown as 3; 3900 s is 65 minutes, split into 1 h 5 min.
  EXPECT_EQ(AutomateTimeLeftText(45s), QStringLiteral("45 s"));
  EXPECT_EQ(AutomateTimeLeftText(150s), QStringLiteral("3 min"));
  EXPECT_EQ(AutomateTimeLeftText(3900s), QStringLiteral("1 h 5 min"));
}

TEST_F(ConfirmRunTest, TheSampleLineGivesTypeNumberAndName) {
  PositionSample s = plainSample(SampleTypeWavescan, 7, "Scan 7");
  // The type's two letters, the number right-aligned in four characters, then the name.
  EXPECT_EQ(AutomateLoadConfirm(s), QStringLiteral("Wa    7 Scan 7"));
  s = plainSample(SampleTypeStandard, 1234, "Big");
  EXPECT_EQ(AutomateLoadConfirm(s), QStringLiteral("St 1234 Big"));
}

// ---- nudging during the countdown ----

// The simulated instrument with its joystick stand-in under a confirmation
// run: the scripted operator pushes the stage while the dialog counts down,
// the event loop running on as the real dialog's does.
class ConfirmNudgeTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, recording));
    settings().RealTimeInterval = 0.2f;
    // The demo driver is given RealTimeGetMotorPosition as its way to read a motor's position.
    demo.setPositionRead([](int motor) { return RealTimeGetMotorPosition(motor); });
    installDriver(Interface::Demo, &demo);
    ASSERT_EQ(demo.InitInterface(), DriverResult::Done);
    instrumentState().InterfaceEnabled = true;
    // Each accepted joystick push moves the stage 5 units; TearDown sets it back to 0.
    joystickStep() = 5.0f;
  }
  void TearDown() override {
    resetConfirmRun();
    joystickStep() = 0.0f;
    ShellFixture::TearDown();
  }
  RecordingDriver recording;
  DemoDriver demo;
};

TEST_F(ConfirmNudgeTest, EveryPushDuringTheCountdownIsInTheStoredCorrection) {
  constexpr int kTicks = 100;  // a 10-second countdown in 100 ms ticks
  struct Case {
    const char* when;
    std::vector<int> pushesAt;  // ticks into the countdown
    bool confirmAll;
  };
  const std::vector<Case> cases = {
      {"at the start", {0}, false},
      {"three seconds before the end", {70}, false},
      {"in the last tick", {kTicks - 1}, false},
      {"several, every position", {10, 70, 95}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Each case stores its own sample, numbered from its index plus 1 so the numbers differ.
    const auto number = static_cast<int16_t>(&c - cases.data() + 1);
    const int16_t row =
        storeSample(plainSample(SampleTypeUnknown, number, "Nudged"), {stagePoint(1000, 2000, 10)});
    int accepted = 0;
    confirmHooks().ConfirmPosition = [&](const QString&) {
      // The hook runs the 10-second countdown itself, pushing at the listed ticks and advancing
      // virtual time 100 ms per tick.
      for (int tick = 0; tick < kTicks; ++tick) {
        for (int at : c.pushesAt)
          if (at == tick && JoystickPush(1, 1)) ++accepted;
        pump.advance(std::chrono::milliseconds(100));
      }
      return ConfirmOutcome::Ok;
    };
    automateRunChoices().ConfirmAllPositions = c.confirmAll;
    SampleWindowModel window;
    ASSERT_TRUE(PositionLoadList(0, ListMode::RowsWithFiducial, window));
    SampleListModel list = window.List;
    list.Selected.clear();
    for (size_t i = 0; i < list.Entries.size(); ++i)
      if (list.Entries[i].Data == row) list.Selected.push_back(static_cast<int>(i));
    op.answers.push_back(kYes);
    ASSERT_TRUE(StagFormStartAutomate(list));
    for (int ticks = 0; runFlags().AutomateInProgress && ticks < 20000; ++ticks)
      (void)MovePositionTick();
    ASSERT_FALSE(runFlags().AutomateInProgress);
    // Every push during the countdown, including one in its last tick, must be accepted.
    EXPECT_EQ(accepted, static_cast<int>(c.pushesAt.size()));
    // The stage went to the point (within the simulated jitter), then each
    // push moved it by one step on X and Y.
    const auto stored = storedStageValues(PositionDatabasePath(), row);
    ASSERT_FALSE(stored.empty());
    const double pushed = 5.0 * accepted;
    // Stored X and Y are the point plus 5 per accepted push, within 0.2.
    EXPECT_NEAR(stored[0][0], 1000.0 + pushed, 0.2);
    EXPECT_NEAR(stored[0][1], 2000.0 + pushed, 0.2);
    op.boxes.clear();
  }
}

}  // namespace
}  // namespace zalto::test
