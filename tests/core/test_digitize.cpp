// Digitizing over the Digitize window's model and the Automate window's list
// and grid: creating standards and unknowns, the selected-sample check and
// the append question, Random Point with its numbering, a refused point, the
// beam centre after each point, and a 2-motor stage. The instrument is the
// recording driver, the operator is scripted, samples go to a real file.

#include <gtest/gtest.h>

#include "appdir/appdirkit.h"
#include "config/settingsreader.h"
#include "digitize/digitize.h"
#include "fiducial/fiducial.h"
#include "instrument/driver.h"
#include "instrumentfixture.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Fixture for the Digitize and Automate models over a position database. It lives in the fixture's
// directory, with the recording driver as the instrument and the scripted operator answering.
// Every test starts on a 3-motor stage at magnification 250.
class DigitizeTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // A fatal failure here stops SetUp, so the test body never runs against a half-built database.
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    // The Z and W expectations below depend on a 3-motor stage. The 2-motor test changes this
    // setting inside its own body only.
    ASSERT_EQ(settings().NumberOfStageMotors, 3);
    // Samples created or updated during a test are expected to carry this 250 as their
    // magnification.
    settings().Magnification = 250.0f;
  }
  void TearDown() override {
    // Position work is undone before the shell fixture's own teardown, the reverse of the order in
    // SetUp.
    resetPositionWork();
    ShellFixture::TearDown();
  }

  // Stores a plain sample with the fixed beam centre 1, 2, 3, 4. A test can then tell a centre
  // left alone from one recomputed from points. Returns the row that storeSample gives back.
  int16_t addSample(int16_t type, int16_t number, const QString& name,
                    const std::vector<StagePoint>& points = {}) {
    PositionSample s = plainSample(type, number, name);
    s.BeamCenter = {1.0f, 2.0f, 3.0f, 4.0f};
    return storeSample(s, points);
  }
  // The count comes from the next free row minus one. After three stored samples the next row is
  // 4, so the count is 3. A missing answer fails the test and counts as 0.
  int16_t sampleCount() {
    const std::optional<int16_t> next = PositionGetNewRow();
    EXPECT_TRUE(next.has_value());
    return next ? static_cast<int16_t>(*next - 1) : int16_t{0};
  }
  // A failed read is recorded as a test failure and yields a default-constructed sample rather
  // than stopping the test.
  PositionSample stored(int16_t row) {
    PositionSample s;
    EXPECT_TRUE(PositionGetSample(row, s));
    return s;
  }
  // Point numbers in the order the Automate grid shows them.
  std::vector<int16_t> gridNumbers() const {
    std::vector<int16_t> numbers;
    for (const PointGridRow& r : automate.Grid.Rows) numbers.push_back(r.Number);
    return numbers;
  }
  // Point numbers as stored in the database. Comparing them with gridNumbers shows whether the
  // grid and the file agree.
  std::vector<int16_t> storedNumbers(int16_t row) {
    const std::optional<SamplePoints> p = PositionGetSampleDataOnly(row);
    EXPECT_TRUE(p.has_value());
    return p ? p->Numbers : std::vector<int16_t>{};
  }
  // An unknown created the way "Create New Unknown or Wavescan" does.
  int16_t newUnknown(const QString& name) {
    // Going through DigitizeChooseType leaves both models on the Unknown option before the sample
    // is created; the tests check automate.Option afterwards.
    EXPECT_TRUE(DigitizeChooseType(SampleTypeUnknown, digitize, automate));
    digitize.SampleName = name;
    PositionSample s;
    StagePoint at;
    EXPECT_TRUE(DigitizeNewSample(digitize, automate, s, at));
    return s.Row;
  }
  // Rebuilds the Digitize standard list from the run standards. Each entry's Data is a 1-based
  // index into RunStandards, so Data 2 means run[1]. SelectedStandard becomes the list index of
  // the entry whose run standard has the wanted number, and stays as it was if none matches.
  void selectStandard(int16_t number) {
    digitize.Standards = StandardRunList();
    const auto& run = standardState().RunStandards;
    for (size_t i = 0; i < digitize.Standards.size(); ++i)
      if (run[static_cast<size_t>(digitize.Standards[i].Data - 1)].Number == number)
        digitize.SelectedStandard = static_cast<int>(i);
  }

  // Supplies the stage position through placeStage and records the instrument calls.
  RecordingDriver driver;
  SampleWindowModel automate;
  DigitizeModel digitize;
};

// ---- creating samples ----

TEST_F(DigitizeTest, ClickingAStandardThatHasASampleSelectsItAndCreatesNothing) {
  // Each run standard is given as number, name and description.
  standardState().RunStandards = {{12, "Quartz", "SiO2"}, {3, "Albite", "NaAlSi3O8"}};
  addSample(SampleTypeUnknown, 1, "Basalt");
  // The fifth stagePoint argument is the point's grain. The last point's grain of 4 is what the
  // Grain box shows afterwards.
  const int16_t quartz = addSample(SampleTypeStandard, 12, "Quartz",
                                   {stagePoint(1, 2, 3, 0, 2), stagePoint(4, 5, 6, 0, 4)});
  // A second standard and an unknown sit around Quartz, so the lookup has to match standard number
  // 12.
  addSample(SampleTypeStandard, 14, "Other", {stagePoint(7, 8, 9)});
  selectStandard(12);
  digitize.Type = SampleTypeStandard;
  PositionSample s;
  StagePoint at;
  ASSERT_TRUE(DigitizeNewSample(digitize, automate, s, at));
  // The count stays at the three samples stored above, so nothing was created.
  EXPECT_EQ(sampleCount(), 3);
  EXPECT_EQ(s.Row, quartz);
  EXPECT_EQ(automate.Option, SampleTypeStandard);
  ASSERT_EQ(automate.List.Selected.size(), 1u);
  EXPECT_EQ(automate.List.Entries[static_cast<size_t>(automate.List.Selected[0])].Data, quartz);
  EXPECT_EQ(automate.SampleRow, quartz);
  EXPECT_EQ(digitize.Grain, QStringLiteral("4"));  // the grain of its last point
  EXPECT_EQ(digitize.SampleName, QStringLiteral("Quartz"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DigitizeTest, ClickingAStandardWithoutASampleCreatesItFromTheRunStandard) {
  standardState().RunStandards = {{12, "Quartz", "SiO2"}, {3, "Albite", "NaAlSi3O8"}};
  positionState().CurrentSampleSetupNumber = 4;
  digitize.FiducialSet = 2;
  digitize.Grain = QStringLiteral("6");
  // The new sample's beam centre is taken from this stage position, with W as 0.
  placeStage(driver, 100.0f, -200.0f, 10.5f);
  // Albite is number 3, the second run standard, so its list entry carries Data 2.
  selectStandard(3);
  digitize.Type = SampleTypeStandard;
  PositionSample s;
  StagePoint at;
  ASSERT_TRUE(DigitizeNewSample(digitize, automate, s, at));
  ASSERT_EQ(sampleCount(), 1);
  const PositionSample made = stored(1);
  EXPECT_EQ(made.Type, SampleTypeStandard);
  EXPECT_EQ(made.Number, 3);
  EXPECT_EQ(made.Name, QStringLiteral("Albite"));
  EXPECT_EQ(made.Description, QStringLiteral("NaAlSi3O8"));
  EXPECT_EQ(made.FiducialSet, 2);
  EXPECT_EQ(made.SetupNumber, 4);
  EXPECT_EQ(made.KiloVolts, settings().KiloVolts);
  EXPECT_EQ(made.Magnification, 250.0f);
  EXPECT_EQ(made.BeamCenter, (std::array<float, 4>{100.0f, -200.0f, 10.5f, 0.0f}));
  EXPECT_EQ(automate.Option, SampleTypeStandard);
  ASSERT_EQ(automate.List.Selected.size(), 1u);
  EXPECT_EQ(automate.List.Entries[static_cast<size_t>(automate.List.Selected[0])].Data, 1);
  // The Grain box is reset to 1 for the new sample, replacing the 6 set above.
  EXPECT_EQ(digitize.Grain, QStringLiteral("1"));
  // With no file setup and no multiple setups, both are named NONE in the label.
  EXPECT_EQ(digitize.LabelFiducialSetup,
            QStringLiteral("Referenced To Fiducial Set: 2, Setup Number: 4 and File Setup: NONE "
                           "and Multiple Setups: NONE"));
  EXPECT_TRUE(positionState().PositionWindowRefresh);
}

TEST_F(DigitizeTest, AStandardNeedsASelectedStandard) {
  standardState().RunStandards = {{12, "Quartz", "SiO2"}};
  digitize.Type = SampleTypeStandard;
  // The list is filled, but no entry is selected.
  digitize.Standards = StandardRunList();
  PositionSample s;
  StagePoint at;
  EXPECT_FALSE(DigitizeNewSample(digitize, automate, s, at));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeNewSample"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No standard was selected, please select a standard "
                                             "from the standard list and try again"));
  EXPECT_EQ(sampleCount(), 0);
}

// A description, the numbers of the unknowns already stored, and the number the new unknown should
// get.
struct NumberingCase {
  const char* what;
  std::vector<int16_t> unknowns;
  int16_t expected;
};

class UnknownNumbering : public DigitizeTest,
                         public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(UnknownNumbering, NextIsTheHighestUnknownPlusOne) {
  const NumberingCase& c = GetParam();
  for (int16_t n : c.unknowns) addSample(SampleTypeUnknown, n, QStringLiteral("U"));
  addSample(SampleTypeWavescan, 30, QStringLiteral("W"));  // another type's numbers do not count
  const int16_t row = newUnknown(QStringLiteral("Basalt 2"));
  const PositionSample made = stored(row);
  // The description is streamed so a failure names its case.
  EXPECT_EQ(made.Number, c.expected) << c.what;
  EXPECT_EQ(made.Type, SampleTypeUnknown);
  EXPECT_EQ(made.Name, QStringLiteral("Basalt 2"));
  EXPECT_EQ(automate.Option, SampleTypeUnknown);
  EXPECT_EQ(automate.SampleRow, row);
  ASSERT_EQ(automate.List.Selected.size(), 1u);
  EXPECT_EQ(automate.List.Entries[static_cast<size_t>(automate.List.Selected[0])].Data, row);
  EXPECT_TRUE(op.boxes.empty());
}

// An empty database gives 1. With 1, 2 and 7 stored the next is 7 + 1 = 8, and the gaps 3 to 6 are
// not filled. The wavescan numbered 30 is ignored in both cases.
INSTANTIATE_TEST_SUITE_P(Cases, UnknownNumbering,
                         ::testing::Values(NumberingCase{"empty database", {}, 1},
                                           NumberingCase{"gaps", {1, 2, 7}, 8}));

// ---- the selected sample ----

const QString kNoneSelected = QStringLiteral(
    "No position sample selected yet. Please select a sample to digitize or create a new "
    "standard, unknown or wavescan sample.");
// Warning for an empty database when the Standard option is chosen: it points to the standard
// list.
const QString kClickAStandard = QStringLiteral(
    "No position samples exist yet. Please click a standard from the standard list. If no "
    "standards are listed, click the Standard | Add Standards To Run menu to add standards to "
    "the run.");
// Warning for an empty database under the Unknown or Wavescan option: it points to the New button.
const QString kCreateOne = QStringLiteral(
    "No position samples exist yet. Please click the New Unknown or Wavescan button to create a "
    "new unknown or wavescan sample.");

struct CheckCase {
  const char* what;
  bool listed;      // the list holds a sample
  bool selected;    // and it is selected
  int16_t type;     // the type option chosen
  QString warning;  // empty: the sample's row comes back
};

class CheckSample : public DigitizeTest, public ::testing::WithParamInterface<CheckCase> {};

// With listed set, one unknown is stored and selected through PositionSelectOption. The unselected
// variant then clears the selection and sets the current index to -1.
TEST_P(CheckSample, WarnsByListStateAndTypeOption) {
  const CheckCase& c = GetParam();
  int16_t row = 0;
  if (c.listed) {
    row = addSample(SampleTypeUnknown, 1, QStringLiteral("A"));
    ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
    if (!c.selected) {
      automate.List.Selected.clear();
      automate.List.Current = -1;
    }
  }
  digitize.Type = c.type;
  // The selected sample's row comes back, or no value with one warning box.
  const std::optional<int16_t> got = DigitizeCheckSample(digitize, automate);
  if (c.warning.isEmpty()) {
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(*got, row);
    EXPECT_TRUE(op.boxes.empty());
    return;
  }
  EXPECT_FALSE(got.has_value()) << c.what;
  ASSERT_EQ(op.boxes.size(), 1u) << c.what;
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCheckSample"));
  EXPECT_EQ(op.boxes[0].text, c.warning) << c.what;
  EXPECT_EQ(op.boxes[0].flags, 48);
}

// The listed-but-unselected warning is tried only under the Standard option. An empty database is
// tried under all three types, and Unknown and Wavescan share one message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSample,
    ::testing::Values(
        CheckCase{"selected", true, true, SampleTypeUnknown, {}},
        CheckCase{"listed, none selected", true, false, SampleTypeStandard, kNoneSelected},
        CheckCase{"empty, Standard", false, false, SampleTypeStandard, kClickAStandard},
        CheckCase{"empty, Unknown", false, false, SampleTypeUnknown, kCreateOne},
        CheckCase{"empty, Wavescan", false, false, SampleTypeWavescan, kCreateOne}));

TEST_F(DigitizeTest, AppendingToASampleWithPointsIsAskedNoFailsYesGoesOn) {
  const int16_t row = addSample(SampleTypeUnknown, 1, "A", {stagePoint(1, 2, 3)});
  ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
  // Answers are used in order: the first call gets No and the second Yes.
  op.answers = {Answer::No, Answer::Yes};
  EXPECT_FALSE(DigitizeCheckPositions(digitize, automate).has_value());
  const std::optional<int16_t> yes = DigitizeCheckPositions(digitize, automate);
  ASSERT_TRUE(yes.has_value());
  EXPECT_EQ(*yes, row);
  // Both calls asked the question, so two boxes were shown.
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCheckPositions"));
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("The currently selected position sample already contains position "
                           "data. Are you sure that you want to append new position data to the "
                           "current position sample?"));
  EXPECT_EQ(op.boxes[0].flags, 4 + 32 + 256);
}

TEST_F(DigitizeTest, AnEmptySampleIsNotAskedAbout) {
  const int16_t row = newUnknown(QStringLiteral("Fresh"));
  // Boxes from creating the sample are dropped, so the check below sees only
  // DigitizeCheckPositions.
  op.boxes.clear();
  const std::optional<int16_t> got = DigitizeCheckPositions(digitize, automate);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, row);
  EXPECT_TRUE(op.boxes.empty());
}

// ---- Random Point ----

TEST_F(DigitizeTest, RandomPointsAreNumberedInTurnAndCentreTheBeamOnTheirExtent) {
  // Each point below is taken at the current stage position.
  const int16_t row = newUnknown(QStringLiteral("Basalt"));
  digitize.Grain = QStringLiteral("2.5");  // halves go to the even neighbour
  // A true auto-focus flag is stored on the point as -1, as checked below.
  digitize.AutoFocus = true;
  // A stage position and the beam centre expected once a point has been taken there.
  struct Step {
    float x, y, z;
    std::array<float, 4> centre;
  };
  // The X and Y centre is the middle of the points' extent. After (10, 20) and (30, -20), X spans
  // 10..30 giving 20 and Y spans -20..20 giving 0. Adding (-10, 40) gives X -10..30 and Y -20..40,
  // both centres 10. Z is the latest point's Z (6, not 5.5), and W is 0.
  const Step steps[] = {{10.0f, 20.0f, 5.0f, {10.0f, 20.0f, 5.0f, 0.0f}},
                        {30.0f, -20.0f, 6.0f, {20.0f, 0.0f, 6.0f, 0.0f}},
                        {-10.0f, 40.0f, 7.0f, {10.0f, 10.0f, 7.0f, 0.0f}}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    placeStage(driver, steps[i].x, steps[i].y, steps[i].z);
    ASSERT_TRUE(DigitizeRandomPosition(digitize, automate)) << i;
    // The stored sample and the Automate model must hold the same centre after every point.
    EXPECT_EQ(stored(row).BeamCenter, steps[i].centre) << i;
    EXPECT_EQ(automate.BeamCenter, steps[i].centre) << i;
  }
  EXPECT_EQ(gridNumbers(), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(storedNumbers(row), (std::vector<int16_t>{1, 2, 3}));
  const PointGridRow& last = automate.Grid.Rows.back();
  EXPECT_EQ(last.Point.X, -10.0f);
  EXPECT_EQ(last.Point.Y, 40.0f);
  EXPECT_EQ(last.Point.Z, 7.0f);
  EXPECT_EQ(last.Point.GrainNumber, 2);
  EXPECT_EQ(last.Point.AutoFocus, -1);
  EXPECT_EQ(stored(row).Magnification, 250.0f);
  EXPECT_TRUE(op.boxes.empty());
}

// With its header, a grid of 13 rows or more scrolls so that the last 12
// stay in view.
TEST(DigitizeLoadPosition, KeepsTheLastTwelveRowsInView) {
  struct Case {
    int points;  // after the append
    int top;     // point row at the top, -1 for the grid's own top
  };
  // Up to 11 points the grid stays at its own top (-1). From 12 points on, the top row is points -
  // 12: 12 gives 0, 13 gives 1 and 40 gives 28.
  for (const Case& c : {Case{1, -1}, Case{11, -1}, Case{12, 0}, Case{13, 1}, Case{40, 28}}) {
    PointGridModel grid;
    for (int n = 1; n <= c.points; ++n)
      DigitizeLoadPosition(static_cast<int16_t>(n), StagePoint{}, grid);
    EXPECT_EQ(grid.TopRow, c.top) << c.points;
    EXPECT_EQ(grid.Rows.back().Number, c.points);
    // The selected row stays 0 however many points are appended.
    EXPECT_EQ(grid.SelectedRow, 0);
  }
}

TEST_F(DigitizeTest, ARefusedPointLeavesTheGridTheNumberingAndTheCentre) {
  const int16_t row = newUnknown(QStringLiteral("Basalt"));
  placeStage(driver, 10.0f, 20.0f, 5.0f);
  ASSERT_TRUE(DigitizeRandomPosition(digitize, automate));
  // The centre after one accepted point, kept to show that the refused point leaves it unchanged.
  const std::array<float, 4> centre = stored(row).BeamCenter;

  placeStage(driver, 50.0f, 60.0f, 5.0f);
  digitize.Grain = QStringLiteral("0.4");  // rounds to grain 0: refused
  EXPECT_FALSE(DigitizeRandomPosition(digitize, automate));
  ASSERT_EQ(op.boxes.size(), 1u);
  // The refusal comes from PositionAddPosition, not from the digitize routine.
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionAddPosition"));
  EXPECT_EQ(gridNumbers(), (std::vector<int16_t>{1}));
  EXPECT_EQ(stored(row).BeamCenter, centre);

  digitize.Grain = QStringLiteral("3");
  // The next accepted point is numbered 2, so the refused one used up no number.
  ASSERT_TRUE(DigitizeRandomPosition(digitize, automate));
  EXPECT_EQ(gridNumbers(), (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(storedNumbers(row), (std::vector<int16_t>{1, 2}));
}

// The grid shows B, with one point, but the new point goes to A, which stores two. So it is
// numbered 3, not 2.
TEST_F(DigitizeTest, PointsAreNumberedAfterTheStoredOnesWhateverTheGridShows) {
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "A", {stagePoint(1, 2, 3), stagePoint(4, 5, 6)});
  const int16_t b = addSample(SampleTypeUnknown, 2, "B", {stagePoint(7, 8, 9)});
  ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
  ASSERT_EQ(automate.SampleRow, b);  // the grid shows B
  // DigitizeAddPosition returns the number given to the new point.
  const std::optional<int16_t> number = DigitizeAddPosition(stagePoint(10, 11, 12), a, automate);
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(*number, 3);
  EXPECT_EQ(automate.SampleRow, a);  // the grid now shows A with its new point
  EXPECT_EQ(gridNumbers(), (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(DigitizeTest, TheBeamCentreOfASampleWithoutPointsStaysWhereItIs) {
  const int16_t row = addSample(SampleTypeUnknown, 1, "Empty");
  placeStage(driver, 500.0f, 600.0f, 7.0f);
  // Without points there is no extent to centre on, so the centre set by addSample stays.
  ASSERT_TRUE(DigitizeUpdateForBeamDeflection(row, automate));
  EXPECT_EQ(stored(row).BeamCenter, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(stored(row).Magnification, 250.0f);
}

TEST_F(DigitizeTest, WithATwoMotorStageZAndWAreStoredAsZeroAndPolygonGridIsOff) {
  settings().NumberOfStageMotors = 2;
  PositionSample shown;
  // Loading on a 2-motor stage leaves the polygon grid disabled.
  ASSERT_TRUE(DigitizeLoad(digitize, automate, shown));
  EXPECT_FALSE(digitize.PolygonGridEnabled);
  const int16_t row = newUnknown(QStringLiteral("Flat"));
  // The stage reports a Z of 99, yet the stored point and the centre take 0 for Z.
  placeStage(driver, 10.0f, 20.0f, 99.0f);
  ASSERT_TRUE(DigitizeRandomPosition(digitize, automate));
  const std::optional<SamplePoints> p = PositionGetSampleDataOnly(row);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->count(), 1);
  EXPECT_EQ(p->Z[0], 0.0f);
  EXPECT_EQ(p->W[0], 0.0f);
  EXPECT_EQ(stored(row).BeamCenter, (std::array<float, 4>{10.0f, 20.0f, 0.0f, 0.0f}));
}

// ---- opening the window ----

TEST_F(DigitizeTest, LoadFollowsTheAutomateTypeAndTakesTheSelectedSamplesLastPoint) {
  standardState().RunStandards = {{12, "Quartz", ""}, {3, "Albite", ""}};
  // With auto-focus present, loading enables the auto-focus option.
  settings().AutoFocusPresent = true;
  const int16_t row = addSample(SampleTypeUnknown, 4, "Gabbro",
                                {stagePoint(1, 2, 3, 0, 2), stagePoint(4, 5, 6, 0, 5)});
  // Loading follows the Automate option: Unknown here, so the standard list is disabled and
  // creation is enabled.
  ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
  PositionSample s;
  ASSERT_TRUE(DigitizeLoad(digitize, automate, s));
  EXPECT_EQ(digitize.Type, SampleTypeUnknown);
  EXPECT_FALSE(digitize.StandardListEnabled);
  EXPECT_TRUE(digitize.CreateEnabled);
  EXPECT_TRUE(digitize.PolygonGridEnabled);
  EXPECT_TRUE(digitize.AutoFocusEnabled);
  EXPECT_EQ(s.Row, row);
  EXPECT_EQ(digitize.SampleName, QStringLiteral("Gabbro"));
  // The grain of the selected sample's last point, 5, fills the Grain box.
  EXPECT_EQ(digitize.Grain, QStringLiteral("5"));
  ASSERT_EQ(digitize.Standards.size(), 2u);
  // Entries are ordered by standard number, 3 before 12, and their text right-aligns the number in
  // four characters before the name. Data 2 is Albite's 1-based place in RunStandards.
  EXPECT_EQ(digitize.Standards[0].Text, QStringLiteral("   3 Albite"));
  EXPECT_EQ(digitize.Standards[0].Data, 2);
  EXPECT_EQ(digitize.Standards[1].Text, QStringLiteral("  12 Quartz"));
}

// The grain box read as a number: halves to the even neighbour, limited to
// the 16-bit range, and text that is no number (not a number, infinity) 0.
TEST(DigitizeGrain, TypedTextBecomesAGrainNumber) {
  // Surrounding spaces are ignored (" 2.5 " gives 2), 3.5 goes up to the even 4, and 1e9 and -1e9
  // clamp to 32767 and -32768. Trailing letters make the whole text 0, and so does empty text.
  const std::pair<const char*, int16_t> cases[] = {
      {"7", 7},         {" 2.5 ", 2}, {"3.5", 4}, {"-4", -4}, {"1e9", 32767},
      {"-1e9", -32768}, {"12abc", 0}, {"", 0},    {"nan", 0}, {"inf", 0},
  };
  for (const auto& [text, grain] : cases) {
    SCOPED_TRACE(text);
    DigitizeModel digitize;
    digitize.Grain = QString::fromLatin1(text);
    EXPECT_EQ(digitizeGrainNumber(digitize), grain);
  }
}

TEST_F(DigitizeTest, TheLabelNamesTheFileAndMultipleSetups) {
  PositionState& state = positionState();
  state.CurrentSampleSetupNumber = 7;
  state.CurrentFileSetupName = QStringLiteral("Olivine run");
  state.CurrentFileSetupNumber = 3;
  // Multiple setups are listed comma-separated, and the file setup is shown as its name with its
  // number in brackets.
  state.CurrentMultipleSetups = {2, 5};
  digitize.FiducialSet = 1;
  DigitizeLoadFiducialSetupNumber(digitize);
  EXPECT_EQ(digitize.LabelFiducialSetup,
            QStringLiteral("Referenced To Fiducial Set: 1, Setup Number: 7 and File Setup: "
                           "Olivine run (3) and Multiple Setups: 2, 5"));
}

}  // namespace
}  // namespace zalto::test
