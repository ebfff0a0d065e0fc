// The Automate window's work over its model: loading, the selection rule,
// the three delete flows, Select Stds, beam centres after an import, the
// sample and file setups, the plot data and the closing rule. Samples are
// stored through the position operations; the operator is scripted.

#include <gtest/gtest.h>

#include <QFile>
#include <deque>

#include "appdir/appdirkit.h"
#include "automation/automate.h"
#include "base/runflags.h"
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
#include "positiondb/standards.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Drives the Automate window functions against a real position database and checks what they
// store, what the window model shows afterwards and which message boxes the scripted operator saw.
// The fixture sets up position work in a fresh directory and gives helpers that add samples, fill
// the list for one type and select list entries by database row. Each test seeds samples, queues
// operator answers in op.answers or op.inputs, calls one Automate or StagForm function and then
// reads back the stored samples, window.List, window.Grid and op.boxes. Answers are taken from the
// queue in the order the questions are asked, so each queue lists answers in the order the code
// under test asks.
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kCancel = 2;
constexpr int kYesToAll = 8;

// Expected warning text when the grid rows no longer match the stored rows of the selected sample;
// the two stale-grid delete tests compare against this one string so they check the same wording.
const QString kStaleGrid = QStringLiteral(
    "The number of position rows is the selected position sample from the position list does "
    "not match the number of rows in the digitize grid. To be sure that the correct position "
    "data is deleted, double click the position sample in the list to display the data.");

// Each test gets position work in a fresh temporary directory, the scripted operator op and a
// RecordingDriver, and checks that the settings have three stage motors.
class AutomateTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Run choices are global, so they are reset before set up as well as in TearDown; otherwise a
    // value such as UseAutoFocus set by one test would be seen by the next.
    resetAutomateRunChoices();
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    ASSERT_EQ(settings().NumberOfStageMotors, 3);
  }
  void TearDown() override {
    // Teardown resets the move engine, position work and run choices before the base fixture's own
    // teardown runs.
    resetMoveEngine();
    resetPositionWork();
    resetAutomateRunChoices();
    ShellFixture::TearDown();
  }

  // Every sample gets setup number 1 and a fixed beam centre before it is stored; the setup tests
  // rely on an unselected sample still reading setup number 1. Returns the database row that
  // storeSample gives back.
  int16_t addSample(int16_t type, int16_t number, const QString& name,
                    const std::vector<StagePoint>& points = {}, int16_t fiducialSet = 0) {
    PositionSample s = plainSample(type, number, name);
    s.SetupNumber = 1;
    s.FiducialSet = fiducialSet;
    s.BeamCenter = {1.0f, 2.0f, 3.0f, 4.0f};
    return storeSample(s, points);
  }
  // Clears the recorded boxes after the lookup, so any box the lookup records does not count in
  // the box checks that follow.
  bool exists(int16_t row) {
    PositionSample s;
    const bool found = PositionGetSample(row, s);
    op.boxes.clear();
    return found;
  }
  // Sets the window's option before PositionSelectOption fills the list; type 0 is used below for
  // the list of all samples.
  void list(int16_t type) {
    window.Option = type;
    ASSERT_TRUE(PositionSelectOption(type, window));
  }
  // The list index of the entry of row; -1 when not listed.
  int indexOf(int16_t row) const {
    const auto& e = window.List.Entries;
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i].Data == row) return static_cast<int>(i);
    return -1;
  }
  // Maps rows to list indices, sorts them ascending and makes the first one current. For example,
  // with A at index 0 and C at index 2, select({C, A}) gives Selected {0, 2} and Current 0. An
  // empty set gives Current -1, and a row that is not listed adds index -1.
  void select(std::initializer_list<int16_t> rows) {
    window.List.Selected.clear();
    for (int16_t r : rows) window.List.Selected.push_back(indexOf(r));
    std::sort(window.List.Selected.begin(), window.List.Selected.end());
    window.List.Current = window.List.Selected.empty() ? -1 : window.List.Selected.front();
  }
  std::vector<int16_t> listedRows() const {
    std::vector<int16_t> rows;
    for (const SampleListEntry& e : window.List.Entries) rows.push_back(e.Data);
    return rows;
  }
  // Counts recorded boxes of one kind; the delete tests use it to count the per-sample questions
  // of kind MsgAll.
  int boxesOf(RecordedBox::Kind kind) const {
    return static_cast<int>(std::count_if(op.boxes.begin(), op.boxes.end(),
                                          [kind](const RecordedBox& b) { return b.kind == kind; }));
  }

  // The recording driver is handed to setUpPositionWork, and the beam centre tests set its
  // positions and read its calls.
  RecordingDriver driver;
  SampleWindowModel window;
};

// ---- loading and activation ----

TEST_F(AutomateTest, LoadListsTheTypeOfTheLastSampleAddedAndShowsItsLastEntry) {
  // The standard is added first and the unknown last, so the load has to follow the last sample
  // added and not the first.
  addSample(SampleTypeStandard, 5, "Std five", {{1, 2, 3, 0}});
  const int16_t u = addSample(SampleTypeUnknown, 2, "Grain", {{5, 6, 7, 0}, {8, 9, 10, 0}});
  settings().AutoFocusPresent = true;
  settings().AutoFocusStyle = 3;
  settings().AutoFocusInterval = 7;
  automateRunChoices().UseAutoFocus = true;
  AutomateOptions options;
  // Auto focus options come from the settings (present, style, interval) and from the run choices
  // (use); nothing enables beam deflection, so it stays false.
  ASSERT_TRUE(StagFormLoadForm(window, options));
  EXPECT_EQ(window.Option, SampleTypeUnknown);
  ASSERT_EQ(window.List.Entries.size(), 1u);
  // Only the unknown is listed, with its type, its number padded to a fixed width, its fiducial
  // set 0 and its name; its two stored points fill the grid.
  EXPECT_EQ(window.List.Entries[0].Text, QStringLiteral("Un    2 Fid 0 Grain"));
  EXPECT_EQ(window.SampleRow, u);
  EXPECT_EQ(window.Grid.Rows.size(), 2u);
  EXPECT_TRUE(options.AutoFocusEnabled);
  EXPECT_TRUE(options.UseAutoFocus);
  EXPECT_EQ(options.AutoFocusStyle, 3);
  EXPECT_EQ(options.AutoFocusInterval, 7);
  EXPECT_FALSE(options.BeamDeflectionEnabled);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(AutomateTest, ActivationReloadsOnlyAfterAnEditAndClearsTheFlag) {
  addSample(SampleTypeUnknown, 1, "One");
  // The list is filled before the second sample exists, so it shows one entry until a refresh is
  // asked for.
  list(SampleTypeUnknown);
  addSample(SampleTypeUnknown, 2, "Two");
  EXPECT_FALSE(AutomateActivate(window));
  EXPECT_EQ(window.List.Entries.size(), 1u);
  // Activation reloads only while this flag is set, and it clears the flag, so a second activation
  // without a new edit would not reload again.
  positionState().AutomateWindowRefresh = true;
  EXPECT_TRUE(AutomateActivate(window));
  EXPECT_EQ(window.List.Entries.size(), 2u);
  EXPECT_FALSE(positionState().AutomateWindowRefresh);
}

TEST_F(AutomateTest, ClosingIsRefusedDuringARun) {
  // With no run in progress closing is allowed and no box is shown, so the only box recorded is
  // the refusal after the flag is set.
  EXPECT_TRUE(AutomateCanClose());
  runFlags().AutomateInProgress = true;
  EXPECT_FALSE(AutomateCanClose());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Automate"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Please cancel the sample automation before closing "
                                             "the Automate window"));
  EXPECT_EQ(op.boxes[0].flags, 48);
}

// ---- the single selected entry ----

struct SelectionCase {
  const char* what;
  std::vector<int> selected;
  int current;
  int expectedIndex;  // -1: refused
};

class SelectionRule : public AutomateTest, public ::testing::WithParamInterface<SelectionCase> {};

// Samples A, B and C fill list indices 0, 1 and 2 in that order, so expectedIndex selects the row
// from rows[].
TEST_P(SelectionRule, CurrentWhenSelectedElseFirstSelected) {
  const int16_t rows[3] = {addSample(SampleTypeUnknown, 1, "A"),
                           addSample(SampleTypeUnknown, 2, "B"),
                           addSample(SampleTypeUnknown, 3, "C")};
  list(SampleTypeUnknown);
  const SelectionCase& c = GetParam();
  window.List.Selected = c.selected;
  window.List.Current = c.current;
  const std::optional<int16_t> row = AutomateCheckSample(window);
  if (c.expectedIndex < 0) {
    EXPECT_FALSE(row.has_value());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCheckSample"));
  } else {
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, rows[c.expectedIndex]) << c.what;
    EXPECT_TRUE(op.boxes.empty());
  }
}

// Traced: {0, 2} with current 1 gives index 0, because the current entry is not selected; {1, 2}
// with no current gives the first selected entry, 1; an empty selection is refused with a
// DigitizeCheckSample box.
INSTANTIATE_TEST_SUITE_P(Automate, SelectionRule,
                         ::testing::Values(SelectionCase{"one selected", {1}, 1, 1},
                                           SelectionCase{"current among several", {0, 1, 2}, 2, 2},
                                           SelectionCase{"current not selected", {0, 2}, 1, 0},
                                           SelectionCase{"no current", {1, 2}, -1, 1},
                                           SelectionCase{"nothing selected", {}, 1, -1}));

// Both lists are empty; the warning text depends on the type being shown, standards first and
// unknowns second, so the order of the two boxes follows the order of the calls.
TEST_F(AutomateTest, AnEmptyListWarnsByTheTypeShown) {
  list(SampleTypeStandard);
  EXPECT_FALSE(AutomateCheckSample(window).has_value());
  list(SampleTypeUnknown);
  EXPECT_FALSE(AutomateCheckSample(window).has_value());
  ASSERT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("No position samples exist yet. Please click a standard from the "
                           "standard list. If no standards are listed, click the Standard | Add "
                           "Standards To Run menu to add standards to the run."));
  EXPECT_EQ(op.boxes[1].text,
            QStringLiteral("No position samples exist yet. Please click the New Unknown or "
                           "Wavescan button to create a new unknown or wavescan sample."));
}

// ---- display ----

TEST_F(AutomateTest, DisplayDataReloadsTheGridAndWarnsForASampleWithoutPoints) {
  // A has one point and B none, so B loads as the selected sample but the call fails and shows the
  // no-data warning.
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {{1, 2, 3, 0}});
  const int16_t b = addSample(SampleTypeUnknown, 2, "B");
  list(SampleTypeUnknown);
  select({a});
  ASSERT_TRUE(AutomateDisplayData(window));
  EXPECT_EQ(window.SampleRow, a);
  EXPECT_EQ(window.Grid.Rows.size(), 1u);
  select({b});
  EXPECT_FALSE(AutomateDisplayData(window));
  EXPECT_EQ(window.SampleRow, b);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateDisplayData"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No position data for this sample"));
}

// ---- Delete All ----

TEST_F(AutomateTest, DeleteAllOnAnEmptyListWarns) {
  // An empty list fails at once with a warning and asks no question.
  list(SampleTypeUnknown);
  EXPECT_FALSE(AutomateDeleteAll(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateDeleteAll"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No position samples are listed"));
  EXPECT_EQ(op.boxes[0].flags, 48);
}

TEST_F(AutomateTest, DeleteAllAsksOnceAndDeletesOnlyTheListedSamplesOnYes) {
  const int16_t std5 = addSample(SampleTypeStandard, 5, "Std");
  const int16_t u1 = addSample(SampleTypeUnknown, 1, "A", {{1, 2, 3, 0}});
  const int16_t u2 = addSample(SampleTypeUnknown, 2, "B");
  list(SampleTypeUnknown);

  // No is answered first: one question is asked and nothing is deleted.
  op.answers = {kNo};
  EXPECT_FALSE(AutomateDeleteAll(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Delete all position samples currently listed in "
                                             "position list from the position database?"));
  // The question flags are compared as the sum written here; the sample setup question uses the
  // same value.
  EXPECT_EQ(op.boxes[0].flags, 4 + 32 + 256);
  EXPECT_TRUE(exists(u1));
  EXPECT_TRUE(exists(u2));

  // Yes deletes both listed unknowns while the standard, which is not listed, stays, and the
  // refilled list is empty.
  op.answers = {kYes};
  EXPECT_TRUE(AutomateDeleteAll(window));
  EXPECT_FALSE(exists(u1));
  EXPECT_FALSE(exists(u2));
  EXPECT_TRUE(exists(std5));
  EXPECT_TRUE(window.List.Entries.empty());
}

// ---- Delete Selected Samples ----

TEST_F(AutomateTest, DeleteSelectedYesThenYesToAllDeletesThreeWithTwoQuestions) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  const int16_t b = addSample(SampleTypeUnknown, 2, "B");
  const int16_t c = addSample(SampleTypeUnknown, 3, "C");
  const int16_t kept = addSample(SampleTypeUnknown, 4, "D");
  list(SampleTypeUnknown);
  select({a, b, c});
  // Yes deletes A, and Yes To All on B's question covers B and C, so only two questions are asked
  // and D, which is not selected, is kept.
  op.answers = {kYes, kYesToAll};
  EXPECT_TRUE(AutomateDeleteSelected(window));
  EXPECT_EQ(boxesOf(RecordedBox::Kind::MsgAll), 2);
  ASSERT_GE(op.boxes.size(), 2u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateDeleteSelected"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Delete position sample Un    1 Fid 0 A?"));
  EXPECT_EQ(op.boxes[1].text, QStringLiteral("Delete position sample Un    2 Fid 0 B?"));
  EXPECT_FALSE(exists(a));
  EXPECT_FALSE(exists(b));
  EXPECT_FALSE(exists(c));
  EXPECT_EQ(listedRows(), std::vector<int16_t>{kept});
}

TEST_F(AutomateTest, DeleteSelectedNoSkipsOne) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  const int16_t b = addSample(SampleTypeUnknown, 2, "B");
  list(SampleTypeUnknown);
  select({a, b});
  // Answers follow the selection order: No keeps A and Yes deletes B, and the refill lists A only.
  op.answers = {kNo, kYes};
  EXPECT_TRUE(AutomateDeleteSelected(window));
  EXPECT_TRUE(exists(a));
  EXPECT_FALSE(exists(b));
  EXPECT_EQ(listedRows(), std::vector<int16_t>{a});
}

TEST_F(AutomateTest, DeleteSelectedCancelAfterTheFirstStillRefillsAndRemovesUnreferencedSets) {
  FiducialPoints marks{};
  // Fiducial set 1 is written with default marks, and only A refers to it.
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount"), marks));
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {}, 1);
  const int16_t b = addSample(SampleTypeUnknown, 2, "B");
  const int16_t c = addSample(SampleTypeUnknown, 3, "C");
  list(SampleTypeUnknown);
  select({a, b, c});
  // Yes deletes A (the only user of set 1), Cancel ends the loop; the set
  // left without a sample is offered for deletion.
  op.answers = {kYes, kCancel, kYes};
  EXPECT_TRUE(AutomateDeleteSelected(window));
  EXPECT_EQ(boxesOf(RecordedBox::Kind::MsgAll), 2);
  ASSERT_EQ(op.boxes.size(), 3u);
  EXPECT_EQ(op.boxes[2].title, QStringLiteral("FiducialDeleteUnreferenced"));
  EXPECT_FALSE(exists(a));
  EXPECT_TRUE(exists(b));
  EXPECT_TRUE(exists(c));
  EXPECT_EQ(listedRows(), (std::vector<int16_t>{b, c}));
  const auto sets = PositionFiducialSets();
  ASSERT_TRUE(sets.has_value());
  // Set 1 must be gone from the stored sets once the Yes to the unreferenced-set question has been
  // given.
  for (const FiducialSetEntry& e : *sets) EXPECT_NE(e.Set, 1);
}

// After a delete the selection is what the operator chose and is still
// stored, never the entry the refill selects; a repeat acts on that alone.
TEST_F(AutomateTest, DeleteSelectedKeepsTheChosenSelectionAndARepeatDeletesOnlyThat) {
  // Each case deletes A and B with the given answers and then names, as indices into {A, B}, the
  // entries that must still be selected.
  struct Case {
    const char* name;
    std::deque<int> answers;         // for the first delete of A and B
    std::vector<int> selectedAfter;  // indices into {A, B}
  };
  // Traced: Yes then No deletes A and keeps B selected; No then Yes keeps A selected; Yes To All
  // deletes both and leaves nothing selected, so the repeat then has nothing to delete.
  const std::vector<Case> cases = {
      {"No then Cancel", {kNo, kCancel}, {0, 1}},
      {"Cancel at once", {kCancel}, {0, 1}},
      {"No then Yes", {kNo, kYes}, {0}},
      {"Yes then No", {kYes, kNo}, {1}},
      {"Yes To All", {kYesToAll}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list(SampleTypeUnknown);
    // The fixture is not reset between cases, so samples left by the previous case are deleted
    // before new ones are added.
    for (int16_t row : listedRows()) ASSERT_TRUE(PositionDeleteSample(row));
    const std::array<int16_t, 3> rows = {
        addSample(SampleTypeUnknown, 1, "A", {{1, 2, 3, 0}}),
        addSample(SampleTypeUnknown, 2, "B", {{1, 2, 3, 0}}),
        addSample(SampleTypeUnknown, 3, "Image A", {{1, 2, 3, 0}, {4, 5, 6, 0}})};
    list(SampleTypeUnknown);
    // Image A is never selected; it is the only sample that must remain once both deletes are
    // done.
    select({rows[0], rows[1]});
    op.boxes.clear();
    op.answers = c.answers;
    EXPECT_TRUE(AutomateDeleteSelected(window));
    std::vector<int16_t> selected;
    for (int index : window.List.Selected)
      selected.push_back(window.List.Entries[static_cast<size_t>(index)].Data);
    std::vector<int16_t> expected;
    for (int i : c.selectedAfter) expected.push_back(rows[static_cast<size_t>(i)]);
    EXPECT_EQ(selected, expected);
    // Current must be the first selected index, or -1 when nothing is selected, the same rule that
    // select() follows.
    EXPECT_EQ(window.List.Current, window.List.Selected.empty() ? -1 : window.List.Selected[0]);

    // The repeat: Yes To All to its first question.
    op.boxes.clear();
    op.answers = {kYesToAll};
    const bool repeated = AutomateDeleteSelected(window);
    // The repeat succeeds only when something is still selected; with nothing selected it is
    // refused, as the next test shows.
    EXPECT_EQ(repeated, !expected.empty());
    // Only "Image A", never chosen, is left.
    EXPECT_EQ(listedRows(), std::vector<int16_t>{rows[2]});
    op.answers.clear();
    op.boxes.clear();
  }
}

// With nothing selected the selection check refuses before any delete question is asked.
TEST_F(AutomateTest, DeleteSelectedWithNothingSelectedAsksNothing) {
  addSample(SampleTypeUnknown, 1, "A");
  list(SampleTypeUnknown);
  select({});
  EXPECT_FALSE(AutomateDeleteSelected(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCheckSample"));
}

// ---- Delete Selected Positions ----

TEST_F(AutomateTest, DeletePositionsDeletesTheSelectedRowsAndShowsTheSampleAgain) {
  // The only listed sample is shown when the list is filled, so the grid holds its three points
  // before any delete.
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "A", {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}});
  list(SampleTypeUnknown);
  select({a});
  ASSERT_EQ(window.Grid.Rows.size(), 3u);
  const std::vector<int> rows = {0, 2};
  // Grid rows 0 and 2 hold point numbers 1 and 3, so point 2 is left and the sample is shown again
  // with its setup labels filled.
  EXPECT_TRUE(AutomateDeletePositions(window, rows));
  ASSERT_EQ(window.Grid.Rows.size(), 1u);
  EXPECT_EQ(window.Grid.Rows[0].Number, 2);
  EXPECT_EQ(PositionGetNumberOfRows(a), 1);
  EXPECT_FALSE(window.LabelSetups.isEmpty());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(AutomateTest, DeletePositionsAfterAnImportChangedTheSampleWarnsAndDeletesNothing) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {{1, 1, 0, 0}, {2, 2, 0, 0}});
  list(SampleTypeUnknown);
  select({a});
  // An import appends a point without the grid being reloaded.
  ASSERT_TRUE(PositionAddPosition(a, 3, StagePoint{3, 3, 0, 0}));
  const std::vector<int> rows = {0};
  EXPECT_FALSE(AutomateDeletePositions(window, rows));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateDeletePositions"));
  EXPECT_EQ(op.boxes[0].text, kStaleGrid);
  EXPECT_EQ(PositionGetNumberOfRows(a), 3);
}

TEST_F(AutomateTest, DeletePositionsOfAnotherSampleThanTheGridShowsIsRefused) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A", {{1, 1, 0, 0}});
  const int16_t b = addSample(SampleTypeUnknown, 2, "B", {{5, 5, 0, 0}});
  list(SampleTypeUnknown);
  select({a});
  ASSERT_TRUE(AutomateDisplayData(window));
  // The stored row count of B equals the grid's one row, so only the row of the sample the grid
  // shows tells the two apart; both samples keep their point.
  select({b});  // selected, not double-clicked: the grid still shows A
  const std::vector<int> rows = {0};
  EXPECT_FALSE(AutomateDeletePositions(window, rows));
  EXPECT_EQ(op.boxes.back().text, kStaleGrid);
  EXPECT_EQ(PositionGetNumberOfRows(a), 1);
  EXPECT_EQ(PositionGetNumberOfRows(b), 1);
}

TEST_F(AutomateTest, DeletePositionsNeverPassesPointNumberZero) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  // Old files may hold a point numbered 0, which as a delete argument means
  // every point of the sample.
  ASSERT_TRUE(PositionAddPosition(a, 0, StagePoint{1, 1, 0, 0}));
  ASSERT_TRUE(PositionAddPosition(a, 1, StagePoint{2, 2, 0, 0}));
  ASSERT_TRUE(PositionAddPosition(a, 2, StagePoint{3, 3, 0, 0}));
  list(SampleTypeUnknown);
  select({a});
  ASSERT_EQ(window.Grid.Rows.size(), 3u);
  ASSERT_EQ(window.Grid.Rows[0].Number, 0);
  const std::vector<int> rows = {0, 1};
  // Grid rows 0 and 1 hold point numbers 0 and 1: number 0 is skipped and number 1 is deleted, so
  // numbers 0 and 2 are left rather than every point being removed.
  EXPECT_TRUE(AutomateDeletePositions(window, rows));
  EXPECT_EQ(PositionGetNumberOfRows(a), 2);
  ASSERT_EQ(window.Grid.Rows.size(), 2u);
  EXPECT_EQ(window.Grid.Rows[0].Number, 0);
  EXPECT_EQ(window.Grid.Rows[1].Number, 2);
}

// ---- Select Stds ----

TEST_F(AutomateTest, SelectStandardsSelectsExactlyTheRunsStandards) {
  const int16_t s5 = addSample(SampleTypeStandard, 5, "Five");
  addSample(SampleTypeStandard, 7, "Seven");
  const int16_t s9 = addSample(SampleTypeStandard, 9, "Nine");
  addSample(SampleTypeUnknown, 5, "Unknown five");
  // Standard 11 has no sample and standard 7 is not in the run; the unknown numbered 5 must not be
  // taken for standard 5.
  standardState().RunStandards = {{5, "Five", ""}, {9, "Nine", ""}, {11, "Eleven", ""}};
  list(SampleTypeUnknown);
  // Called from the unknown list, the list switches to standards and selects the samples of
  // numbers 5 and 9; a busy depth of 0 means every busy start was ended.
  EXPECT_TRUE(AutomateSelectStandards(window));
  EXPECT_EQ(window.Option, SampleTypeStandard);
  std::vector<int16_t> selected;
  for (int i : window.List.Selected) selected.push_back(window.List.Entries[i].Data);
  EXPECT_EQ(selected, (std::vector<int16_t>{s5, s9}));
  EXPECT_EQ(op.busyDepth, 0);

  // With all samples listed the list stays, and an unknown numbered like a
  // run standard is not a standard.
  list(0);
  EXPECT_TRUE(AutomateSelectStandards(window));
  EXPECT_EQ(window.Option, 0);
  selected.clear();
  for (int i : window.List.Selected) selected.push_back(window.List.Entries[i].Data);
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<int16_t>{s5, s9}));
}

TEST_F(AutomateTest, SelectStandardsWithoutStandardsWarns) {
  addSample(SampleTypeUnknown, 1, "A");
  list(SampleTypeUnknown);
  EXPECT_FALSE(AutomateSelectStandards(window));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomateSelectStandards"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No position samples are listed"));
}

// ---- beam centre after an import ----

TEST_F(AutomateTest, BeamCentreOfASampleWithoutPointsIsTheLastKnownStagePosition) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "Imported");
  auto& motor = instrumentState().MotorPosition;
  motor[kStageX] = 1234.5f;
  motor[kStageY] = -987.25f;
  motor[kStageZ] = 12.5f;
  motor[kStageW] = 45.0f;
  // Z is set on the driver only to show that the driver is not asked: every coordinate comes from
  // the stored motor positions.
  driver.positions[kStageZ] = 999.0f;  // not asked
  driver.calls.clear();
  ASSERT_TRUE(AutomateUpdateBeamCenter(a));
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.BeamCenter, (std::array<float, 4>{1234.5f, -987.25f, 12.5f, 45.0f}));
  EXPECT_TRUE(driver.calls.isEmpty());
}

// Traced: X spans -10 to 30, middle 10; Y spans 5 to 40, middle 22.5; Z is 7.25 read from the
// driver, not the stored 1.0; W is the stored 45.
TEST_F(AutomateTest, BeamCentreOfASampleWithPointsIsTheMiddleOfItsExtentsAndTheCurrentZ) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "Imported",
                              {{-10.0f, 5.0f, 1, 0}, {30.0f, 15.0f, 2, 0}, {0.0f, 40.0f, 3, 0}});
  auto& motor = instrumentState().MotorPosition;
  motor[kStageZ] = 1.0f;
  motor[kStageW] = 45.0f;
  driver.positions[kStageZ] = 7.25f;
  ASSERT_TRUE(AutomateUpdateBeamCenter(a));
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.BeamCenter, (std::array<float, 4>{10.0f, 22.5f, 7.25f, 45.0f}));
}

// ---- sample and file setups ----

TEST_F(AutomateTest, SampleSetupEmptyAnswerIsACancel) {
  // An empty string and a missing input are both taken as a cancel: the current setup number stays
  // 3 and no question is shown.
  positionState().CurrentSampleSetupNumber = 3;
  op.inputs = {QString()};
  EXPECT_FALSE(StagFormGetSampleSetup(window));
  EXPECT_EQ(positionState().CurrentSampleSetupNumber, 3);
  EXPECT_TRUE(op.boxes.empty());
  op.inputs = {std::nullopt};
  EXPECT_FALSE(StagFormGetSampleSetup(window));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(AutomateTest, SampleSetupYesWritesItToTheSelectedSamples) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  const int16_t b = addSample(SampleTypeUnknown, 2, "B");
  const int16_t c = addSample(SampleTypeUnknown, 3, "C");
  list(SampleTypeUnknown);
  select({a, c});
  // Input 12.5 gives setup 12; A and C, which are selected, take it, and B keeps the 1 that
  // addSample stored.
  op.inputs = {QStringLiteral("12.5")};
  op.answers = {kYes};
  ASSERT_TRUE(StagFormGetSampleSetup(window));
  EXPECT_EQ(positionState().CurrentSampleSetupNumber, 12);  // halves go to the even neighbour
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StagFormGetSampleSetup"));
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Sample setup number  12 loaded.\r\n\r\nDo you want to apply this "
                           "sample setup number to the currently selected position sample(s)?"
                           "\r\n\r\nClick No to only apply this sample setup number to the next "
                           "position sample that is created."));
  EXPECT_EQ(op.boxes[0].flags, 4 + 32 + 256);
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.SetupNumber, 12);
  ASSERT_TRUE(PositionGetSample(b, s));
  EXPECT_EQ(s.SetupNumber, 1);
  ASSERT_TRUE(PositionGetSample(c, s));
  EXPECT_EQ(s.SetupNumber, 12);
}

TEST_F(AutomateTest, SampleSetupNoOnlyChangesTheCurrentSetup) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  list(SampleTypeUnknown);
  select({a});
  // No changes only the current setup number; the selected sample keeps setup 1.
  op.inputs = {QStringLiteral("4")};
  op.answers = {kNo};
  EXPECT_TRUE(StagFormGetSampleSetup(window));
  EXPECT_EQ(positionState().CurrentSampleSetupNumber, 4);
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.SetupNumber, 1);
}

TEST_F(AutomateTest, FileSetupYesWritesTheFileSetupToTheSelectedSamples) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  list(SampleTypeUnknown);
  select({a});
  op.answers = {kYes};
  // The callable supplies the file setup dialog's result; a name and number make the question ask,
  // and Yes writes both to the selected sample.
  ASSERT_TRUE(StagFormGetFileSetup(window, [] {
    return std::optional<FileSetupChoice>(FileSetupChoice{QStringLiteral("RUN.MDB"), 3});
  }));
  EXPECT_EQ(positionState().CurrentFileSetupName, QStringLiteral("RUN.MDB"));
  EXPECT_EQ(positionState().CurrentFileSetupNumber, 3);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("StagFormGetFileSetup"));
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral("File setup RUN.MDB ( 3), loaded.\r\n")));
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.FileSetupName, QStringLiteral("RUN.MDB"));
  EXPECT_EQ(s.FileSetupNumber, 3);
}

TEST_F(AutomateTest, FileSetupCancelledInTheDialogAsksNothing) {
  positionState().CurrentFileSetupName = QStringLiteral("OLD.MDB");
  // An empty optional from the dialog leaves the current file setup as it was and shows no box.
  EXPECT_FALSE(StagFormGetFileSetup(window, [] { return std::optional<FileSetupChoice>(); }));
  EXPECT_EQ(positionState().CurrentFileSetupName, QStringLiteral("OLD.MDB"));
  EXPECT_TRUE(op.boxes.empty());
}

// ---- plot and standard position file names ----

TEST_F(AutomateTest, PlotLabelsEachPointWithItsRowNumberAndOutlinesTheBoundary) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "Grain 7");
  // Points are numbered 4 and 9, and the plot labels them with those numbers, not with their list
  // positions.
  ASSERT_TRUE(PositionAddPosition(a, 4, StagePoint{10.5f, 20.25f, 0, 0}));
  ASSERT_TRUE(PositionAddPosition(a, 9, StagePoint{-3.0f, 8.0f, 0, 0}));
  BoundaryPoints boundary;
  boundary.X = {0, 10, 10};
  boundary.Y = {0, 0, 10};
  boundary.Z = {0, 0, 0};
  boundary.W = {0, 0, 0};
  // The boundary has three corners, so the outline has three points, the last at (10, 10).
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Replace, a, boundary));
  const std::optional<PositionPlotData> data = AutomatePlotGraph(a);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->Caption, QStringLiteral("Position Plot"));
  EXPECT_EQ(data->Title, QStringLiteral("Grain 7"));
  EXPECT_EQ(data->XTitle, QStringLiteral("X Stage"));
  EXPECT_EQ(data->YTitle, QStringLiteral("Y Stage"));
  ASSERT_EQ(data->Points.size(), 2u);
  EXPECT_EQ(data->Points[0].Label, QStringLiteral("4"));
  // Stored coordinates are floats, so the expected values are the same floats widened to double
  // and compared exactly.
  EXPECT_EQ(data->Points[0].X, double(10.5f));
  EXPECT_EQ(data->Points[0].Y, double(20.25f));
  EXPECT_EQ(data->Points[1].Label, QStringLiteral("9"));
  ASSERT_EQ(data->Outline.size(), 3u);
  EXPECT_EQ(data->Outline[2].X, 10.0);
  EXPECT_EQ(data->Outline[2].Y, 10.0);
}

TEST_F(AutomateTest, ASampleWithoutPointsCannotBePlotted) {
  // The sample has no points, so no plot data is returned and the same no-data text as the display
  // warning is shown.
  const int16_t a = addSample(SampleTypeUnknown, 1, "Empty");
  EXPECT_FALSE(AutomatePlotGraph(a).has_value());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("AutomatePlotGraph"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No position data for this sample"));
}

TEST_F(AutomateTest, StandardPositionFileNamesListEveryNamedFile) {
  // Slot i names the file STDPOS{i+1}.POS, so slots 0, 11 and 98 give 1, 12 and 99. Empty slots
  // are left out, and each line ends with CR LF.
  settings().STDPOS = {};
  settings().STDPOS[0] = QStringLiteral("Silicates");
  settings().STDPOS[11] = QStringLiteral("Oxides mount");
  settings().STDPOS[98] = QStringLiteral("Last");
  EXPECT_EQ(AutomateStdPosFileNames(),
            QStringLiteral("STDPOS1.POS = Silicates\r\nSTDPOS12.POS = Oxides mount\r\n"
                           "STDPOS99.POS = Last\r\n"));
}

}  // namespace
}  // namespace zalto::test
