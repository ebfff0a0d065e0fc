// The fiducial workflows on the kit's instrument (X 3, Y 4, Z 5 after two
// tunable spectrometers) with a recording driver whose motors stand on their
// targets at the next read, a position database made fresh for each test,
// and a scripted operator at the Modify Fiducial Positions window. The
// position timer is a repeating callback of the virtual pump, so moves run
// while the workflows wait.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>

#include "appdir/appdirkit.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

using namespace std::chrono_literals;
using db::Connection;

// Title of the box shown at each mark during verification; centreMarksAt acts only on boxes with
// this title.
const QString kVerifyTitle = QStringLiteral("FiducialVerifyFiducial");

// Expected prompt for mark 1 to 3, with the mark number put through signBlank.
QString adjustText(int mark) {
  return QStringLiteral("Please adjust the stage position for fiducial #") + signBlank(mark) +
         QStringLiteral(
             " to the exact center of the alignment mark. Click OK or <enter> when ready or "
             "click Cancel or <esc> to quit.");
}

// The operator at the Modify Fiducial Positions window: edit runs on the form
// as shown, then OK goes through FiducialSaveConfirm as the window's does.
class ScriptedWindows final : public FiducialWindows {
 public:
  // Records every form shown, and a test's edit hook may change the form or return false to
  // cancel. A read-only form is taken as it is. An editable one must pass FiducialSaveConfirm
  // before it is added to accepted, whose last entry centreMarksAt reads for the approximate
  // positions.
  bool confirmFiducials(FiducialForm& form) override {
    shown.push_back(form);
    if (edit && !edit(form)) return false;
    if (!form.Editable) return true;
    if (!FiducialSaveConfirm(form)) return false;
    accepted.push_back(form);
    return true;
  }
  // Keeps the last list and selected index and counts the calls, so a test can tell how often the
  // list was refreshed.
  void setSetList(const std::vector<FiducialSetEntry>& e, int s) override {
    entries = e;
    selected = s;
    ++lists;
  }
  // An empty optional stands for no selection, which is what tests get unless they set selection.
  std::optional<int16_t> selectedSet() override { return selection; }

  // Runs on each shown form; when empty, the form is taken unchanged.
  std::function<bool(FiducialForm&)> edit;
  std::optional<int16_t> selection;
  std::vector<FiducialForm> shown;
  std::vector<FiducialForm> accepted;
  std::vector<FiducialSetEntry> entries;
  // Stays -2 until setSetList runs; the confirm test checks it became a list index.
  int selected = -2;
  int lists = 0;
};

// The mount put back turned by 7 degrees about Z and shifted.
struct Remount {
  // apply rotates about Z by angle, then shifts. With cos 7° ≈ 0.99255 and sin 7° ≈ 0.12187,
  // (1000, 0, 0) goes to about (1342.55, -298.13, 6).
  double angle = 7.0 * std::numbers::pi / 180.0;
  double dx = 350.0, dy = -420.0, dz = 6.0;
  std::array<double, 3> apply(double x, double y, double z) const {
    return {std::cos(angle) * x - std::sin(angle) * y + dx,
            std::sin(angle) * x + std::cos(angle) * y + dy, z + dz};
  }
};

// Three marks of one set, not on a line, each with W 0; kOtherMarks is a second set that must stay
// untouched.
const FiducialPoints kMarks{{{-5000.0f, -4000.0f, 10.0f, 0.0f},
                             {6000.0f, -3000.0f, 20.0f, 0.0f},
                             {1000.0f, 7000.0f, 15.0f, 0.0f}}};
const FiducialPoints kOtherMarks{
    {{100.0f, 100.0f, 0.0f, 0.0f}, {900.0f, 100.0f, 0.0f, 0.0f}, {100.0f, 900.0f, 0.0f, 0.0f}}};

// X, Y and Z of one stored coordinate as float, with W left out.
struct StoredCoordinate {
  float x, y, z;
};

class FiducialTest : public ShellFixture {
 protected:
  // The move engine and fiducial state are reset before the kit instrument loads, so nothing
  // carries over from an earlier test. The stage starts at (100, -200, 10), which is why a new
  // set's rows open with X 100. The position file is made fresh and the position timer started
  // last.
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    resetFiducialState();
    ASSERT_TRUE(loadKitInstrument(dir->path()));
    Settings& s = settings();
    useDemoInterface();
    s.DefaultBlankBeamFlag = true;
    s.StageBacklashFlag = false;
    s.RealTimeInterval = 0.2f;
    // The kit has three stage motors; tests that need two or four set the count themselves.
    ASSERT_EQ(s.NumberOfStageMotors, 3);
    InstrumentState& st = instrumentState();
    st.CurrentCrystal[1] = QStringLiteral("TAP");
    st.CurrentCrystal[2] = QStringLiteral("LIF");
    driver.positions[1] = 40000.0f;
    driver.positions[2] = 50000.0f;
    placeStage(driver, 100.0f, -200.0f, 10.0f);
    followMoves(driver);
    enableInstrument(driver);
    setFiducialWindows(&windows);
    ASSERT_TRUE(PositionOpenNewFile());
    // Drops any box raised while opening the file, so tests count only their own.
    op.boxes.clear();
    startPositionTimer();
  }
  // Clearing timerOn makes a pending tick return without rescheduling, and the windows are
  // detached before the fixture that owns them goes away.
  void TearDown() override {
    timerOn = false;
    setFiducialWindows(nullptr);
    resetMoveEngine();
    resetFiducialState();
    ShellFixture::TearDown();
  }

  // The main window's position timer, in virtual time.
  void startPositionTimer() {
    timerOn = true;
    // Each tick runs MovePositionTick and schedules itself again 200 ms later, the same 0.2 s as
    // RealTimeInterval above. tick is a member so the lambda can reschedule itself through it.
    tick = [this] {
      if (!timerOn) return;
      (void)MovePositionTick();
      pump.scheduleAfter(200ms, tick);
    };
    pump.scheduleAfter(200ms, tick);
  }

  // Opens the position database read-write and prints the error text if that fails.
  std::unique_ptr<Connection> open() {
    QString error;
    auto c = Connection::open(PositionDatabasePath(), db::OpenMode::ReadWrite, error);
    EXPECT_TRUE(c) << error.toStdString();
    return c;
  }

  // A sample of set with two points, a boundary point and a beam centre, all
  // near (x, y).
  void addSample(int16_t row, int16_t set, float x, float y) {
    // Inserts one sample with RowOrder and Numbers equal to row and its beam centre at (x, y, 12).
    // It also gets positions at (x, y, 11) and (x + 250, y - 125, 13) and a boundary point at (x -
    // 80, y + 60, 14). For (1500, 2500) that stores (1500, 2500, 11), (1750, 2375, 13), (1420,
    // 2560, 14) and a centre at (1500, 2500, 12): four coordinates, two of them positions.
    auto c = open();
    ASSERT_TRUE(c->exec(
        QStringLiteral("INSERT INTO Sample (RowOrder, Numbers, Types, FiducialSets, "
                       "BeamCenterX, BeamCenterY, BeamCenterZ, BeamCenterW) VALUES "
                       "(%1, %1, 2, %2, %3, %4, 12, 0);"
                       "INSERT INTO Position (PosToRow, PosOrder, StageX, StageY, StageZ, "
                       "StageW, GrainNumber, AutoFocus) VALUES (%1, 1, %3, %4, 11, 0, 1, 0), "
                       "(%1, 2, %3 + 250, %4 - 125, 13, 0, 1, 0);"
                       "INSERT INTO Digitize VALUES (%1, 1, %3 - 80, %4 + 60, 14, 0)")
            .arg(row)
            .arg(set)
            .arg(double(x))
            .arg(double(y))
            .toStdString()));
  }

  // Every stored coordinate of a sample: points, boundary, beam centre.
  std::vector<StoredCoordinate> stored(int16_t row) {
    // Before and after values are compared index by index, so this relies on storedStageValues
    // giving the same order each time.
    std::vector<StoredCoordinate> out;
    for (const auto& v : storedStageValues(PositionDatabasePath(), row))
      out.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    return out;
  }

  // The operator answers OK at each mark after putting the stage on where
  // the mark now is; found[i] is that spot for mark i.
  void centreMarksAt(const std::array<std::array<float, 3>, 3>& found) {
    // Runs for every recorded box but acts only on verification prompts, numbered from 1. It notes
    // where the stage stood when the prompt came and the approximate row of the last accepted
    // form. Then it puts the stage on the found spot, which the workflow reads after OK. found is
    // copied into the hook because the hook outlives this call.
    op.onMsgBox = [this, found](const RecordedBox& box) {
      if (box.title != kVerifyTitle) return;
      const int mark = ++marksAsked;
      // The stage was driven to the approximate position first.
      const auto& shownRow = windows.accepted.back().Rows[mark - 1];
      stageOnArrival.push_back(
          {driver.positions[kStageX], driver.positions[kStageY], driver.positions[kStageZ]});
      approximate.push_back({shownRow[0].toFloat(), shownRow[1].toFloat(), shownRow[2].toFloat()});
      driver.positions[kStageX] = found[mark - 1][0];
      driver.positions[kStageY] = found[mark - 1][1];
      driver.positions[kStageZ] = found[mark - 1][2];
    };
  }

  // Texts of the recorded boxes with the given title, in the order shown.
  std::vector<QString> boxesTitled(const QString& title) const {
    std::vector<QString> out;
    for (const RecordedBox& b : op.boxes)
      if (b.title == title) out.push_back(b.text);
    return out;
  }

  RecordingDriver driver;
  ScriptedWindows windows;
  bool timerOn = false;
  std::function<void()> tick;
  // Count of verification prompts seen; stageOnArrival and approximate get one entry per prompt.
  int marksAsked = 0;
  std::vector<std::array<float, 3>> stageOnArrival;
  std::vector<std::array<float, 3>> approximate;
};

// Set 1 holds samples 1 and 2, and set 2 holds sample 3 at the same spot as sample 1, so only set
// membership decides what moves. The found marks are kMarks put through the remount, each answered
// with OK.
TEST_F(FiducialTest, ConfirmCarriesEveryCoordinateOfTheSetsSamplesToTheRemountedMount) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Mount B"), kOtherMarks));
  addSample(1, 1, 1500.0f, 2500.0f);
  addSample(2, 1, -3000.0f, 400.0f);
  addSample(3, 2, 1500.0f, 2500.0f);
  const auto before1 = stored(1), before2 = stored(2), before3 = stored(3);

  const Remount remount;
  std::array<std::array<float, 3>, 3> found{};
  for (int i = 0; i < 3; ++i) {
    const auto p = remount.apply(kMarks[i][0], kMarks[i][1], kMarks[i][2]);
    found[i] = {float(p[0]), float(p[1]), float(p[2])};
  }
  centreMarksAt(found);
  op.answers = {Answer::Ok, Answer::Ok, Answer::Ok};
  windows.selection = 1;

  // Set 1 is selected, so its marks are shown once for approval, then the stage is driven to each
  // mark and the operator is asked at each before the set and its samples are rewritten.
  ASSERT_TRUE(FiducialVerify());

  // The stored marks were the approximate positions; the stage stood on each
  // before the operator centred it.
  ASSERT_EQ(marksAsked, 3);
  EXPECT_EQ(boxesTitled(kVerifyTitle),
            (std::vector<QString>{adjustText(1), adjustText(2), adjustText(3)}));
  for (const RecordedBox& box : op.boxes) {
    if (box.title == kVerifyTitle) {
      EXPECT_EQ(box.flags, Mb::OkCancel);
      // The joystick stand-in stays within reach while the operator centres.
      EXPECT_EQ(box.kind, RecordedBox::Kind::StagePrompt);
    }
  }
  // The stage stood on each stored mark when asked, so the workflow drove there before each
  // prompt.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(stageOnArrival[i], (std::array<float, 3>{kMarks[i][0], kMarks[i][1], kMarks[i][2]}))
        << i;
  }
  ASSERT_EQ(windows.shown.size(), 1u);
  // The caption has two spaces before the set number.
  EXPECT_EQ(windows.shown[0].Caption, "Enter Approximate Fiducial Positions For Fiducial Set  1");
  EXPECT_EQ(windows.shown[0].Description, "Mount A");
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 1);

  // The tilt report and the count, after the moves.
  EXPECT_EQ(boxesTitled("FiducialVerifyFiducials").size(), 1u);
  // The count is 4: two samples of set 1 with two Position rows each. Boundary points and beam
  // centres are moved but not counted.
  EXPECT_EQ(
      boxesTitled("PositionFiducialTransform"),
      std::vector<QString>{" 4 position(s) found and updated based on new fiducial coordinates"});

  // The set now holds the found marks.
  const auto set = PositionFiducialRead(1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Description, "Mount A");
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(set->Points[i][a], found[i][a]) << i << a;

  // Every point, boundary point and beam centre of the set's samples follows
  // the mount; the other set's sample stays.
  for (const auto& [before, after] :
       {std::pair{before1, stored(1)}, std::pair{before2, stored(2)}}) {
    ASSERT_EQ(after.size(), 4u);
    for (std::size_t k = 0; k < after.size(); ++k) {
      // The expected value is the old coordinate put through the remount in double.
      const auto want = remount.apply(before[k].x, before[k].y, before[k].z);
      EXPECT_NEAR(after[k].x, want[0], 0.02) << k;
      EXPECT_NEAR(after[k].y, want[1], 0.02) << k;
      EXPECT_NEAR(after[k].z, want[2], 0.02) << k;
    }
  }
  // Sample 3 lies where sample 1 does but belongs to set 2, so it stays exactly as it was.
  const auto after3 = stored(3);
  for (std::size_t k = 0; k < after3.size(); ++k) {
    EXPECT_EQ(after3[k].x, before3[k].x);
    EXPECT_EQ(after3[k].y, before3[k].y);
    EXPECT_EQ(after3[k].z, before3[k].z);
  }
  const auto other = PositionFiducialRead(2);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Points, kOtherMarks);
  // The list was refreshed with the confirmed set selected.
  ASSERT_GE(windows.selected, 0);
  EXPECT_EQ(windows.entries[windows.selected].Set, 1);
}

TEST_F(FiducialTest, ATiltedMountIsReportedAndStillConfirmed) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  addSample(1, 1, 1500.0f, 2500.0f);
  // Put back leaning about 1.1 degrees about Y.
  std::array<std::array<float, 3>, 3> found{};
  for (int i = 0; i < 3; ++i)
    found[i] = {kMarks[i][0], kMarks[i][1], kMarks[i][2] + 0.02f * kMarks[i][0]};
  centreMarksAt(found);
  op.answers = {Answer::Ok, Answer::Ok, Answer::Ok};
  windows.selection = 1;
  ASSERT_TRUE(FiducialVerify());
  const auto tilt = boxesTitled("FiducialVerifyFiducials");
  ASSERT_EQ(tilt.size(), 1u);
  EXPECT_FALSE(tilt[0].isEmpty());
  EXPECT_EQ(boxesTitled("PositionFiducialTransform").size(), 1u);
  EXPECT_EQ(PositionFiducialRead(1)->Points[1][2], found[1][2]);
}

// With MoveMotor failing, verification returns false before the first prompt, leaves
// MoveInProgress cleared and keeps set 1 as stored.
TEST_F(FiducialTest, AFailedMoveStopsBeforeAnyQuestion) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  windows.selection = 1;
  driver.failing << QStringLiteral("MoveMotor");
  EXPECT_FALSE(FiducialVerify());
  EXPECT_TRUE(boxesTitled(kVerifyTitle).empty());
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_EQ(PositionFiducialRead(1)->Points, kMarks);
}

// Marks read from a file pass the stored-value check before the stage is
// sent to them: one that is no position stops the verification unmoved.
TEST_F(FiducialTest, AMarkThatIsNoPositionIsRefusedBeforeAnyMove) {
  // Mark 3's Y becomes minus infinity in NewPoints, so the check names the Y axis and prints the
  // value as -Inf. No driver call whose name holds Move is made.
  FiducialPoints marks = kMarks;
  marks[2][1] = -std::numeric_limits<float>::infinity();
  fiducialState().NewPoints = marks;
  EXPECT_FALSE(FiducialVerifyFiducials(true));
  const auto boxes = boxesTitled("FiducialVerifyFiducials");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The stored Y position -Inf is not a position")))
      << boxes[0].toStdString();
  EXPECT_TRUE(driver.calls.filter("Move").isEmpty());
  EXPECT_FALSE(runFlags().MoveInProgress);
}

// A failure anywhere before the one transaction leaves the file as it was.
struct StopCase {
  const char* name;
  // Replies to the boxes in the order they appear.
  std::vector<int> answers;
  bool sameSpot;          // every mark found at one spot
  const char* lastTitle;  // how the title of the last box starts
};

class ConfirmStopTest : public FiducialTest, public ::testing::WithParamInterface<StopCase> {};

// With sameSpot all three marks are found at one point. Otherwise each is found 10 units along X
// from its stored place, and the Cancel case stops at mark 2 before the last one.
TEST_P(ConfirmStopTest, ChangesNothing) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  addSample(1, 1, 1500.0f, 2500.0f);
  const auto before = stored(1);
  std::array<std::array<float, 3>, 3> found{};
  for (int i = 0; i < 3; ++i) {
    found[i] = GetParam().sameSpot
                   ? std::array<float, 3>{1234.0f, 567.0f, 8.0f}
                   : std::array<float, 3>{kMarks[i][0] + 10.0f, kMarks[i][1], kMarks[i][2]};
  }
  centreMarksAt(found);
  // op.answers is a deque, so the case's vector is copied into one.
  op.answers = std::deque<int>(GetParam().answers.begin(), GetParam().answers.end());
  windows.selection = 1;

  EXPECT_FALSE(FiducialVerify());

  ASSERT_FALSE(op.boxes.empty());
  EXPECT_TRUE(op.boxes.back().title.startsWith(QLatin1String(GetParam().lastTitle)))
      << op.boxes.back().title.toStdString();
  // No transform box, unchanged X and Y of every stored coordinate and unchanged marks show that
  // nothing was written.
  EXPECT_TRUE(boxesTitled("PositionFiducialTransform").empty());
  const auto after = stored(1);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k].x, before[k].x);
    EXPECT_EQ(after[k].y, before[k].y);
  }
  EXPECT_EQ(PositionFiducialRead(1)->Points, kMarks);
  EXPECT_FALSE(runFlags().MoveInProgress);
}

// Each case runs as its own test named after the case.
INSTANTIATE_TEST_SUITE_P(
    Stops, ConfirmStopTest,
    ::testing::Values(
        StopCase{"CancelledAtTheSecondMark",
                 {Answer::Ok, Answer::Cancel},
                 false,
                 "FiducialVerifyFiducial"},
        // The plane fit refuses a degenerate found triangle before any transform.
        StopCase{"AllMarksFoundAtOneSpot", {Answer::Ok, Answer::Ok, Answer::Ok}, true, "Plan3d"}),
    [](const auto& info) { return std::string(info.param.name); });

// X never reports stopped, so the workflow waits on the first move until the cancel flag, set
// after 1 s of virtual time, ends the wait with failure before any prompt.
TEST_F(FiducialTest, CancelDuringTheMoveEndsTheWaitWithFailure) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  windows.selection = 1;
  driver.stopped[kStageX] = false;  // X never arrives
  pump.scheduleAfter(1s, [] { runFlags().CancelFlag = true; });
  EXPECT_FALSE(FiducialVerify());
  EXPECT_TRUE(boxesTitled(kVerifyTitle).empty());
  EXPECT_EQ(PositionFiducialRead(1)->Points, kMarks);
}

// With set 4 stored, the new set gets number 5; with none stored, PositionGetNewSet gives 1, as
// the next test checks.
TEST_F(FiducialTest, NewMakesASetFromTheUpdatedRowsAndMakesItCurrent) {
  ASSERT_TRUE(PositionFiducialWrite(4, QStringLiteral("Old"), kOtherMarks));
  int updates = 0;
  // Each row opens at the stage's X of 100. The hook moves the driver onto each mark and calls
  // FiducialUpdate, which must copy the stage position into that row for the stored points to
  // equal kMarks.
  windows.edit = [&](FiducialForm& form) {
    // The three rows start at the stage position; the operator drives to each
    // mark and presses its Update.
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(form.Rows[row][0], "100");
      driver.positions[kStageX] = kMarks[row][0];
      driver.positions[kStageY] = kMarks[row][1];
      driver.positions[kStageZ] = kMarks[row][2];
      // FiducialUpdate returns true for a row it filled; updates counts them and must reach 3.
      if (FiducialUpdate(form, row)) ++updates;
    }
    form.Description = QStringLiteral("Mount C");
    return true;
  };
  ASSERT_TRUE(FiducialMakeNewSet());
  EXPECT_EQ(updates, 3);
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].Description, "New Fiducial Coordinate Set");
  EXPECT_EQ(windows.shown[0].Caption, "Enter Approximate Fiducial Positions For Fiducial Set  5");
  EXPECT_TRUE(windows.shown[0].Editable);
  const auto set = PositionFiducialRead(5);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Description, "Mount C");
  EXPECT_EQ(set->Points, kMarks);
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 5);
  // Three entries: set 0, the old set 4 and the new set 5, with the new one selected.
  ASSERT_EQ(windows.entries.size(), 3u);
  EXPECT_EQ(windows.entries[windows.selected].Text, "Fid 5 Mount C");
  EXPECT_TRUE(op.boxes.empty());
}

// A cancelled form writes no set, so the next new set is still 1 and no set becomes current.
TEST_F(FiducialTest, NewCancelledWritesNothing) {
  windows.edit = [](FiducialForm&) { return false; };
  EXPECT_FALSE(FiducialMakeNewSet());
  EXPECT_EQ(PositionGetNewSet(), int16_t{1});
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 0);
  EXPECT_TRUE(op.boxes.empty());
}

// A read-only form shows stored values as plain numbers and locks all four axes whatever the motor
// count. Viewing also makes the set current.
TEST_F(FiducialTest, ViewShowsTheSetReadOnly) {
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Mount B"), kMarks));
  windows.selection = 2;
  ASSERT_TRUE(FiducialView());
  ASSERT_EQ(windows.shown.size(), 1u);
  const FiducialForm& form = windows.shown[0];
  EXPECT_FALSE(form.Editable);
  EXPECT_EQ(form.Caption, "Fiducial Positions For Fiducial Set  2");
  EXPECT_EQ(form.Rows[1][0], "6000");
  EXPECT_EQ(form.Rows[1][1], "-3000");
  EXPECT_EQ(form.Rows[2][2], "15");
  for (int a = 0; a < 4; ++a) EXPECT_FALSE(fiducialAxisEditable(form, a));
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 2);
  EXPECT_TRUE(op.boxes.empty());
}

// selection is left empty, so each workflow refuses with one box titled with its own name, and no
// form is shown.
TEST_F(FiducialTest, EveryWorkflowOnTheListNeedsASelection) {
  for (const auto& [name, call] :
       std::vector<std::pair<QString, std::function<bool()>>>{{"FiducialView", FiducialView},
                                                              {"FiducialConfirm", FiducialConfirm},
                                                              {"FiducialVerify", FiducialVerify},
                                                              {"FiducialDelete", FiducialDelete}}) {
    op.boxes.clear();
    EXPECT_FALSE(call());
    ASSERT_EQ(op.boxes.size(), 1u) << name.toStdString();
    EXPECT_EQ(op.boxes[0].title, name);
    EXPECT_EQ(op.boxes[0].text, "No fiducial set is selected");
  }
  EXPECT_TRUE(windows.shown.empty());
}

// FiducialConfirm saves only the edited marks and description. Sample coordinates keep their X,
// unedited rows come back as stored and no motor is moved.
TEST_F(FiducialTest, ModifyRewritesTheMarksWithoutMovingTheSamples) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), kMarks));
  addSample(1, 1, 1500.0f, 2500.0f);
  const auto before = stored(1);
  windows.selection = 1;
  windows.edit = [](FiducialForm& form) {
    form.Rows[0][0] = QStringLiteral("-4990.5");
    form.Description = QStringLiteral("Mount A corrected");
    return true;
  };
  ASSERT_TRUE(FiducialConfirm());
  const auto set = PositionFiducialRead(1);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->Description, "Mount A corrected");
  EXPECT_EQ(set->Points[0][0], -4990.5f);
  EXPECT_EQ(set->Points[2], kMarks[2]);
  const auto after = stored(1);
  for (std::size_t k = 0; k < after.size(); ++k) EXPECT_EQ(after[k].x, before[k].x);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(driver.calls.filter("MoveMotor").isEmpty());
}

// Set 3 is referenced by sample 1, so deleting it is refused with an exclamation box and the set
// stays. Set 1 is unreferenced and current, so it goes without a question, the current set drops
// to 0, and set 0 and set 3 remain.
TEST_F(FiducialTest, DeleteRefusesAReferencedSetAndDeletesAnUnreferencedOne) {
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("A"), kMarks));
  ASSERT_TRUE(PositionFiducialWrite(3, QStringLiteral("B"), kMarks));
  addSample(1, 3, 0.0f, 0.0f);
  windows.selection = 3;
  EXPECT_FALSE(FiducialDelete());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "FiducialDelete");
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  EXPECT_EQ(op.boxes[0].text,
            "Fiducial set  3 is referenced by position samples in the position database. Delete "
            "all samples referenced by this fiducial set before trying to delete this fiducial "
            "set.");
  EXPECT_TRUE(PositionFiducialRead(3));

  op.boxes.clear();
  fiducialState().CurrentFiducialSet = 1;
  windows.selection = 1;
  ASSERT_TRUE(FiducialDelete());
  EXPECT_TRUE(op.boxes.empty());  // no question
  EXPECT_EQ(PositionFiducialSets()->size(), 2u);
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 0);
  EXPECT_EQ(windows.entries.size(), 2u);
}

// motors is the stage motor count, rows hold X, Y, Z and W text for each mark, and text is the
// expected refusal.
struct SaveConfirmCase {
  const char* name;
  int motors;
  std::array<std::array<const char*, 4>, 3> rows;
  const char* text;  // nullptr: accepted
};

class SaveConfirmTest : public FiducialTest,
                        public ::testing::WithParamInterface<SaveConfirmCase> {};

// On refusal the working description keeps its old value and no motor moves. On acceptance both
// the description and the parsed points are taken.
TEST_P(SaveConfirmTest, ChecksBeforeAnyMove) {
  settings().NumberOfStageMotors = int16_t(GetParam().motors);
  Tables& t = tables();
  t.MotLoLimits[6] = 0.5f;  // W, where the stage has it
  t.MotHiLimits[6] = 4.5f;
  fiducialState().WorkingDescription = QStringLiteral("before");
  // The same editable form as the Modify window gets, with every cell then overwritten by the
  // case.
  FiducialForm form = FiducialConfirmFiducials(true);
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 4; ++a) form.Rows[i][a] = QString::fromLatin1(GetParam().rows[i][a]);
  form.Description = QStringLiteral("after");
  const bool ok = FiducialSaveConfirm(form);
  if (!GetParam().text) {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(op.boxes.empty());
    EXPECT_EQ(fiducialState().WorkingDescription, "after");
    // Accepted text reaches NewPoints as float: row 1's X text 100 becomes 100.0f.
    EXPECT_EQ(fiducialState().NewPoints[1][0], std::strtof(GetParam().rows[1][0], nullptr));
    return;
  }
  EXPECT_FALSE(ok);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "FiducialSaveConfirm");
  EXPECT_EQ(op.boxes[0].text, GetParam().text);
  EXPECT_EQ(fiducialState().WorkingDescription, "before");
  EXPECT_TRUE(driver.calls.filter("MoveMotor").isEmpty());
}

// W limits are checked only with four motors, since the three-motor cases pass with W 0, below the
// 0.5 limit. Z is checked with three motors and not with two. Every box must parse as a number
// whatever the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveConfirmTest,
    ::testing::Values(
        SaveConfirmCase{"ThreeMotorsInLimits",
                        3,
                        {{{"0", "0", "1", "0"}, {"100", "0", "2", "0"}, {"0", "100", "3", "0"}}},
                        nullptr},
        SaveConfirmCase{"FourMotorsEqualW",
                        4,
                        {{{"0", "0", "1", "2"}, {"100", "0", "2", "2"}, {"0", "100", "3", "2"}}},
                        nullptr},
        SaveConfirmCase{"FourMotorsThreeDifferentW",
                        4,
                        {{{"0", "0", "1", "1"}, {"100", "0", "2", "2"}, {"0", "100", "3", "3"}}},
                        "All W motor positions must be the same for a fiducial set"},
        SaveConfirmCase{"XOutOfLimits",
                        3,
                        {{{"0", "0", "1", "0"}, {"25000", "0", "2", "0"}, {"0", "100", "3", "0"}}},
                        "Fiducials position is out of stage limits"},
        SaveConfirmCase{"ZOutOfLimitsWithThreeMotors",
                        3,
                        {{{"0", "0", "1", "0"}, {"100", "0", "900", "0"}, {"0", "100", "3", "0"}}},
                        "Fiducials position is out of stage limits"},
        // A stage without Z does not check the Z boxes.
        SaveConfirmCase{"ZUncheckedWithTwoMotors",
                        2,
                        {{{"0", "0", "1", "0"}, {"100", "0", "900", "0"}, {"0", "100", "3", "0"}}},
                        nullptr},
        SaveConfirmCase{"WOutOfLimitsWithFourMotors",
                        4,
                        {{{"0", "0", "1", "7"}, {"100", "0", "2", "7"}, {"0", "100", "3", "7"}}},
                        "Fiducials position is out of stage limits"},
        SaveConfirmCase{"NotANumber",
                        3,
                        {{{"0", "0", "1", "0"}, {"1x", "0", "2", "0"}, {"0", "100", "3", "0"}}},
                        "Fiducial position 1x is not a valid number"},
        // An unchecked axis still takes numbers only: "inf" never reaches the table.
        SaveConfirmCase{"InfinityInAnUncheckedBox",
                        2,
                        {{{"0", "0", "1", "inf"}, {"100", "0", "2", "0"}, {"0", "100", "3", "0"}}},
                        "Fiducial position inf is not a valid number"}),
    [](const auto& info) { return std::string(info.param.name); });

// One form gives different answers as the count changes, so editability is read from the settings
// at each call. Here X and Y are editable at 2, 3 and 4 motors, Z from 3 and W only at 4.
TEST_F(FiducialTest, TheZAndWBoxesFollowTheStage) {
  FiducialForm form = FiducialConfirmFiducials(true);
  struct Case {
    int motors;
    std::array<bool, 4> editable;
  };
  for (const Case& c : {Case{2, {true, true, false, false}}, Case{3, {true, true, true, false}},
                        Case{4, {true, true, true, true}}}) {
    settings().NumberOfStageMotors = int16_t(c.motors);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(fiducialAxisEditable(form, a), c.editable[a]) << c.motors;
  }
}

// The current set starts at 3 in each case so a change shows. Selecting 7 makes it current, while
// selecting 0 or nothing clears it, both with an information box. With false the set still changes
// but no box is shown.
TEST_F(FiducialTest, SaveSelectAnnouncesTheCurrentSet) {
  struct Case {
    std::optional<int16_t> selection;
    int16_t current;
    const char* text;
  };
  for (const Case& c :
       {Case{int16_t{7}, 7,
             "Subsequent manual and digitized sample positions will be referenced to fiducial "
             "set number  7"},
        Case{int16_t{0}, 0,
             "Subsequent manual and digitized sample positions will not be referenced to a "
             "fiducial set"},
        Case{std::nullopt, 0,
             "Subsequent manual and digitized sample positions will not be referenced to a "
             "fiducial set"}}) {
    op.boxes.clear();
    fiducialState().CurrentFiducialSet = 3;
    windows.selection = c.selection;
    ASSERT_TRUE(FiducialSaveSelect(true));
    EXPECT_EQ(fiducialState().CurrentFiducialSet, c.current);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "FiducialSaveSelect");
    EXPECT_EQ(op.boxes[0].text, c.text);
    EXPECT_EQ(op.boxes[0].flags, Mb::Information);
  }
  op.boxes.clear();
  windows.selection = 2;
  ASSERT_TRUE(FiducialSaveSelect(false));
  EXPECT_EQ(fiducialState().CurrentFiducialSet, 2);
  EXPECT_TRUE(op.boxes.empty());
}

// The list holds set 0, then sets 2 and 5, so current set 5 selects index 2: selected is a list
// position, not a set number.
TEST_F(FiducialTest, UpdateSetsSelectsTheCurrentSet) {
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Two"), kMarks));
  ASSERT_TRUE(PositionFiducialWrite(5, QStringLiteral("Five"), kMarks));
  fiducialState().CurrentFiducialSet = 5;
  ASSERT_TRUE(FiducialUpdateSets());
  ASSERT_EQ(windows.entries.size(), 3u);
  EXPECT_EQ(windows.entries[0].Text, "Fid 0 No Fiducial Set");
  EXPECT_EQ(windows.selected, 2);
  fiducialState().CurrentFiducialSet = 0;
  ASSERT_TRUE(FiducialUpdateSets());
  EXPECT_EQ(windows.selected, 0);
}

// Set 2 is referenced by sample 1, so questions come for sets 1, 3 and 4 in order. Yes deletes, No
// keeps and Cancel ends the pass with false.
TEST_F(FiducialTest, DeleteUnreferencedAsksForEachUnreferencedSet) {
  for (int16_t set : {1, 2, 3, 4})
    ASSERT_TRUE(PositionFiducialWrite(set, QStringLiteral("S"), kMarks));
  addSample(1, 2, 0.0f, 0.0f);
  auto question = [](int set) {
    return QStringLiteral("Fiducial set ") + signBlank(set) +
           QStringLiteral(
               " is not referenced by any position samples in the position database. "
               "Do you want to delete this fiducial set?");
  };
  // Yes to 1, No to 3, Cancel at 4: 1 goes, 3 and 4 stay.
  op.answers = {Answer::Yes, Answer::No, Answer::Cancel};
  EXPECT_FALSE(FiducialDeleteUnreferenced());
  ASSERT_EQ(op.boxes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(op.boxes[i].title, "FiducialDeleteUnreferenced");
    EXPECT_EQ(op.boxes[i].flags, Mb::YesNoCancel | Mb::DefaultButton2);
  }
  EXPECT_EQ(op.boxes[0].text, question(1));
  EXPECT_EQ(op.boxes[1].text, question(3));
  EXPECT_EQ(op.boxes[2].text, question(4));
  std::vector<int16_t> left;
  const auto sets = PositionFiducialSets();
  ASSERT_TRUE(sets.has_value());
  for (const auto& e : *sets) left.push_back(e.Set);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 2, 3, 4}));

  // Answered through, the list is refreshed at the end.
  op.boxes.clear();
  // Second pass: sets 3 and 4 are asked, Yes deletes 3 and No keeps 4. That leaves sets 0, 2 and
  // 4, and the list is refreshed twice during the pass.
  op.answers = {Answer::Yes, Answer::No};
  const int listsBefore = windows.lists;
  EXPECT_TRUE(FiducialDeleteUnreferenced());
  EXPECT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(windows.lists, listsBefore + 2);
  EXPECT_EQ(windows.entries.size(), 3u);
}

// The question FiducialLoad asks before anything else.
const QString kLoadQuestion = QStringLiteral(
    "Do you want to transform the sample positions using sample fiducials for position matrix "
    "transformation?");

// Answering No clears the sample's set from 9 to 0, keeps the points from the file, shows no form
// and returns a transformation that leaves a point where it was.
TEST_F(FiducialTest, LoadAnsweredNoKeepsTheFileCoordinatesWithoutASet) {
  PositionSample sample;
  sample.FiducialSet = 9;
  FiducialPoints points = kMarks;
  op.answers = {Answer::No};
  const auto t = FiducialLoad(sample, points);
  ASSERT_TRUE(t);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, kLoadQuestion);
  EXPECT_EQ(op.boxes[0].title, "FiducialLoad");
  EXPECT_EQ(op.boxes[0].flags, Mb::YesNoCancel | Mb::DefaultButton2);
  EXPECT_EQ(sample.FiducialSet, 0);
  EXPECT_EQ(points, kMarks);
  float x = 123.0f, y = -45.0f, z = 6.0f;
  ASSERT_TRUE(Trans3dTransformPositionVector(*t, x, y, z));
  EXPECT_EQ(x, 123.0f);
  EXPECT_EQ(y, -45.0f);
  EXPECT_EQ(z, 6.0f);
  EXPECT_TRUE(windows.shown.empty());
}

// Cancel gives no transformation and shows no form.
TEST_F(FiducialTest, LoadCancelledFails) {
  PositionSample sample;
  FiducialPoints points = kMarks;
  op.answers = {Answer::Cancel};
  EXPECT_FALSE(FiducialLoad(sample, points));
  EXPECT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(windows.shown.empty());
}

// Set 3 already exists, so the loaded sample gets number 4 and keeps its description. Yes is
// followed by an OK at each mark, and the points are replaced by the found spots.
TEST_F(FiducialTest, LoadAnsweredYesFindsTheFilesMarksAndGivesTheirTransformation) {
  ASSERT_TRUE(PositionFiducialWrite(3, QStringLiteral("Existing"), kOtherMarks));
  PositionSample sample;
  sample.FiducialSetDescription = QStringLiteral("From file");
  FiducialPoints points = kMarks;
  const Remount remount;
  std::array<std::array<float, 3>, 3> found{};
  for (int i = 0; i < 3; ++i) {
    const auto p = remount.apply(kMarks[i][0], kMarks[i][1], kMarks[i][2]);
    found[i] = {float(p[0]), float(p[1]), float(p[2])};
  }
  centreMarksAt(found);
  op.answers = {Answer::Yes, Answer::Ok, Answer::Ok, Answer::Ok};
  const auto t = FiducialLoad(sample, points);
  ASSERT_TRUE(t);
  EXPECT_EQ(sample.FiducialSet, 4);
  EXPECT_EQ(sample.FiducialSetDescription, "From file");
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].Caption, "Enter Approximate Fiducial Positions For Fiducial Set  4");
  for (int i = 0; i < 3; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(points[i][a], found[i][a]);
  // An imported point lands where the remounted mount puts it.
  float x = 2000.0f, y = -1000.0f, z = 12.0f;
  ASSERT_TRUE(Trans3dTransformPositionVector(*t, x, y, z));
  const auto want = remount.apply(2000.0, -1000.0, 12.0);
  EXPECT_NEAR(x, want[0], 0.02);
  EXPECT_NEAR(y, want[1], 0.02);
  EXPECT_NEAR(z, want[2], 0.02);
  // Nothing is written here: the caller writes the set.
  EXPECT_FALSE(PositionFiducialRead(4));
}

// After Yes, all-zero marks are refused in a second box before any form is shown.
TEST_F(FiducialTest, LoadRefusesAllZeroMarks) {
  PositionSample sample;
  FiducialPoints points{};
  op.answers = {Answer::Yes};
  EXPECT_FALSE(FiducialLoad(sample, points));
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[1].title, "FiducialInitializeFiducials");
  EXPECT_EQ(op.boxes[1].text, "Fiducials positions are all zero, unable to use these coordinates");
  EXPECT_TRUE(windows.shown.empty());
}

}  // namespace
}  // namespace zalto::test
