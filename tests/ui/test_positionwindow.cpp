// The Position Database and Edit Position Sample windows, offscreen, over the
// kit's instrument (X, Y, Z stage) with a recording driver. The application
// directory starts without POSITION.MDB; the window's load creates it, and the
// samples are stored through the position operations themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "appdir/appdirkit.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "config/elements.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "fiducial/fiducialtable.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "kitfixture.h"
#include "motion/moveengine.h"
#include "positiondb/databasefile.h"
#include "positiondb/dbengine.h"
#include "positiondb/positions.h"
#include "positiondb/ui/editsampledialog.h"
#include "positiondb/ui/positionwindow.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// One sample to store: its type, number and name, and its stage points, which may be empty.
struct Fixture {
  int16_t type;
  int16_t number;
  const char* name;
  std::vector<StagePoint> points;
};

class PositionWindowTest : public KitInstrumentTest {
 protected:
  void SetUp() override {
    KitInstrumentTest::SetUp();
    Settings& s = settings();
    // One stage bitmap enables the Stage button; the three column flags control which condition
    // boxes the edit dialog enables.
    s.StageBitMapCount = 1;
    s.OperatingVoltagePresent = true;
    s.BeamCurrentPresent = true;
    s.BeamSizePresent = true;
    driver.positions[1] = 40000.0f;
    driver.positions[2] = 50000.0f;
    // The stage stands at 100, -200, 10, which matches the beam centre given to each stored
    // sample.
    placeStage(driver, 100.0f, -200.0f, 10.0f);
  }
  void TearDown() override {
    // The window outlives the test's own pointer, so it is deleted here to keep the next test from
    // finding it.
    delete positionWindow();
    KitInstrumentTest::TearDown();
  }

  // Stores a sample with its points; the file is created first when missing.
  int16_t addSample(const Fixture& f) {
    // The file is made only by this helper or by opening the window; the fresh-directory test
    // calls neither before it checks that the file is absent.
    ensurePositionFile(appPath("POSITION.MDB"), op);
    PositionSample s = plainSample(f.type, f.number, QString::fromUtf8(f.name));
    s.TakeOff = 40.0f;
    s.BeamCurrent = 30.0f;
    s.Magnification = 400.0f;
    s.SetupNumber = 2;
    s.BeamCenter = {100.0f, -200.0f, 10.0f, 0.0f};
    // The setups 4 and 7 later appear in the edit dialog as "4, 7" and must survive a save
    // unchanged.
    s.MultipleSetups = {4, 7};
    // storeSample returns the row the sample was given; addThree keeps these rows to compare with
    // the list's data and the model.
    return storeSample(s, f.points);
  }

  // A standard, then two unknowns numbered out of row order, the last one
  // added holding three points at full precision.
  void addThree() {
    // The unknowns are numbered 12 and then 3, so the list, which is sorted by text, shows the
    // sample added last first.
    standardRow = addSample({SampleTypeStandard, 5, "Std five", {{1.0f, 2.0f, 3.0f, 0.0f}}});
    unknownRow = addSample({SampleTypeUnknown, 12, "Grain b", {{10.0f, 20.0f, 1.0f, 0.0f}}});
    lastRow = addSample({SampleTypeUnknown,
                         3,
                         "Grain a",
                         {{1234.5678f, -987.65432f, 12.345678f, 0.0f},
                          {1500.125f, -1000.0625f, 13.5f, 0.0f},
                          {1600.0f, -1100.0f, 14.0f, 0.0f}}});
  }

  void open() {
    window = showPositionWindow(nullptr);
    ASSERT_NE(window, nullptr);
  }

  template <typename T>
  T* child(QWidget* parent, const QString& name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  template <typename T>
  T* child(const QString& name) {
    return child<T>(window, name);
  }
  QListWidget* list() { return child<QListWidget>("ListDigitize"); }
  QTableWidget* grid() { return child<QTableWidget>("GridDigitize"); }
  QPushButton* button(const QString& name) { return child<QPushButton>(name); }
  QStringList listLines() {
    QStringList lines;
    for (int i = 0; i < list()->count(); ++i) lines << list()->item(i)->text();
    return lines;
  }
  // Returns -1 when no entry, or more than one, is selected.
  int selectedListRow() {
    const QList<QListWidgetItem*> items = list()->selectedItems();
    return items.size() == 1 ? list()->row(items.front()) : -1;
  }
  QStringList gridRow(int r) {
    QStringList cells;
    for (int c = 0; c < grid()->columnCount(); ++c)
      cells << (grid()->item(r, c) ? grid()->item(r, c)->text() : QString());
    return cells;
  }
  // The signal is emitted directly instead of simulating a mouse double click, so only the
  // window's double-click handler runs.
  void doubleClickEntry(int index) { emit list()->itemDoubleClicked(list()->item(index)); }
  void selectGridRow(int r) { grid()->selectRow(r); }
  // Joins the title and text of each recorded box, for use in failure messages.
  std::string boxesText() const {
    QString all;
    for (const RecordedBox& b : op.boxes) all += b.title + QStringLiteral(": ") + b.text + '\n';
    return all.toStdString();
  }
  // Gives an empty string when no box was recorded.
  QString lastBoxText() const { return op.boxes.empty() ? QString() : op.boxes.back().text; }

  PositionWindow* window = nullptr;
  int16_t standardRow = 0;
  int16_t unknownRow = 0;
  int16_t lastRow = 0;
};

TEST_F(PositionWindowTest, OpensOnAFreshDirectoryCreatingTheFile) {
  // The directory starts without the file; opening the window must create it.
  ASSERT_FALSE(QFile::exists(appPath("POSITION.MDB")));
  open();
  EXPECT_TRUE(QFile::exists(appPath("POSITION.MDB")));
  EXPECT_EQ(window->windowTitle(), "Position Database");
  EXPECT_EQ(window->property("helpKey").toString(), "FormPOSITION");
  EXPECT_FALSE(window->isModal());
  EXPECT_TRUE(child<QRadioButton>("OptionAllSamples")->isChecked());
  EXPECT_EQ(list()->count(), 0);
  EXPECT_EQ(grid()->rowCount(), 0);
  QStringList header;
  for (int c = 0; c < grid()->columnCount(); ++c) header << grid()->horizontalHeaderItem(c)->text();
  // Seven columns, with the first one stretching to take up the spare width.
  EXPECT_EQ(header, QStringList({"Row", "X", "Y", "Z", "W", "Grain #", "Focus"}));
  EXPECT_EQ(grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
  EXPECT_EQ(child<QLineEdit>("TextNumberOfPositions")->text(), "0");
  EXPECT_TRUE(child<QLineEdit>("TextNumberOfPositions")->isReadOnly());
  EXPECT_TRUE(button("CommandGo")->isDefault());
  // The only box is the one raised when the new file is created.
  ASSERT_EQ(op.boxes.size(), 1u) << boxesText();
  EXPECT_EQ(op.boxes[0].title, "PositionOpenNewFile");
}

TEST_F(PositionWindowTest, OpensCentredAndWholeWithItsSamples) {
  addThree();
  open();
  expectCentredAndWhole(*window);
}

TEST_F(PositionWindowTest, ListsTheTypeOfTheLastSampleAddedSortedByTextAndShowsItsLastEntry) {
  addThree();
  open();
  // The sample added last is an unknown, so the Unknown option is checked on open.
  EXPECT_TRUE(child<QRadioButton>("OptionUnknown")->isChecked());
  // The numbers are right-aligned, and a space sorts before "1", so "Un    3" comes before "Un
  // 12".
  EXPECT_EQ(listLines(), QStringList({"Un    3 Fid 0 Grain a", "Un   12 Fid 0 Grain b"}));
  // Each entry keeps its sample row under Qt::UserRole; this is how list entries are tied to
  // stored samples.
  EXPECT_EQ(list()->item(0)->data(Qt::UserRole).toInt(), lastRow);
  EXPECT_EQ(list()->item(1)->data(Qt::UserRole).toInt(), unknownRow);
  // The last entry is selected and its sample shown.
  EXPECT_EQ(selectedListRow(), 1);
  EXPECT_EQ(window->model().SampleRow, unknownRow);
  EXPECT_EQ(grid()->rowCount(), 1);
  // Four points among the unknowns.
  EXPECT_EQ(child<QLineEdit>("TextNumberOfPositions")->text(), "4");
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, EachOptionReloadsTheListAndTheSpinFollowsTheType) {
  addThree();
  open();
  struct Case {
    const char* option;
    QStringList lines;
    const char* count;
    bool spin;
  };
  // Counts: the standard has 1 point, all samples 1 + 1 + 3 = 5, wavescans 0, unknowns 4; the
  // order buttons are enabled only for Wavescan and Unknown.
  const Case cases[] = {
      {"OptionStandard", {"St    5 Fid 0 Std five"}, "1", false},
      {"OptionAllSamples",
       {"St    5 Fid 0 Std five", "Un    3 Fid 0 Grain a", "Un   12 Fid 0 Grain b"},
       "5",
       false},
      {"OptionWavescan", {}, "0", true},
      {"OptionUnknown", {"Un    3 Fid 0 Grain a", "Un   12 Fid 0 Grain b"}, "4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    child<QRadioButton>(c.option)->click();
    EXPECT_TRUE(child<QRadioButton>(c.option)->isChecked());
    EXPECT_EQ(listLines(), c.lines);
    EXPECT_EQ(child<QLineEdit>("TextNumberOfPositions")->text(), c.count);
    EXPECT_EQ(child<QToolButton>("UpDownOrderUp")->isEnabled(), c.spin);
    EXPECT_EQ(child<QToolButton>("UpDownOrderDown")->isEnabled(), c.spin);
    // An empty list leaves the grid without rows and the conditions label blank.
    if (c.lines.isEmpty()) {
      EXPECT_EQ(grid()->rowCount(), 0);
      EXPECT_TRUE(child<QLabel>("LabelConditions")->text().isEmpty());
    } else {
      // Otherwise the last entry ends up selected after each reload.
      EXPECT_EQ(selectedListRow(), c.lines.size() - 1);
    }
  }
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, DoubleClickOnAnEntryShowsItsPointsAndSetups) {
  addThree();
  open();
  doubleClickEntry(0);
  EXPECT_EQ(window->model().SampleRow, lastRow);
  ASSERT_EQ(grid()->rowCount(), 3);
  const SampleWindowModel& m = window->model();
  // pointGridCells formats a model row the same way the grid does, so the two are compared cell by
  // cell.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(gridRow(r), pointGridCells(m.Grid.Rows[r])) << r;
  // The first column holds the 1-based row number, with padding, so the second row reads "2" once
  // trimmed.
  EXPECT_EQ(gridRow(1)[0].trimmed(), "2");
  // The model keeps what was stored, not the digits the grid shows.
  EXPECT_EQ(m.Grid.Rows[0].Point.X, 1234.5678f);
  EXPECT_EQ(m.Grid.Rows[0].Point.Y, -987.65432f);
  EXPECT_TRUE(child<QLabel>("LabelConditions")->text().startsWith("KiloVolts = "));
  EXPECT_EQ(child<QLabel>("LabelConditions")->text(), m.LabelConditions);
  EXPECT_TRUE(child<QLabel>("LabelSetups")->text().startsWith("Sample Setup Number = "));
  // The sample was stored without a setup file, so the label reads NONE.
  EXPECT_EQ(child<QLabel>("LabelFileSetups")->text(), " File Setup = NONE");
  EXPECT_TRUE(child<QLabel>("LabelMultipleSetups")->text().startsWith("Multiple Setups = "));
  EXPECT_EQ(child<QLabel>("LabelMultipleSetups")->text(), m.LabelMultipleSetups);
  EXPECT_EQ(selectedListRow(), 0);
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, GoSendsTheStoredPointOfTheSelectedRowAtFullPrecision) {
  addThree();
  open();
  doubleClickEntry(0);
  selectGridRow(0);
  button("CommandGo")->click();
  ASSERT_TRUE(runFlags().MoveInProgress);
  const MoveRequest& r = moveRequest();
  // Exact float comparison: the target comes from the stored point, not from the rounded digits
  // the grid shows.
  EXPECT_EQ(r.MoveTarget[kStageX], 1234.5678f);
  EXPECT_EQ(r.MoveTarget[kStageY], -987.65432f);
  EXPECT_EQ(r.MoveTarget[kStageZ], 12.345678f);
  EXPECT_TRUE(r.MoveFlag[kStageX]);
  // While the stage moves, neither Go nor Update starts anything.
  window->setEnables();
  EXPECT_FALSE(button("CommandGo")->isEnabled());
  EXPECT_FALSE(button("CommandUpdate")->isEnabled());
  EXPECT_TRUE(button("CommandEdit")->isEnabled());
}

TEST_F(PositionWindowTest, GoRefusesWhenTheSelectedSampleIsNotTheOneShown) {
  addThree();
  open();
  doubleClickEntry(0);
  selectGridRow(0);
  // A single click selects the other sample; the grid still shows the first.
  list()->setCurrentRow(1);
  ASSERT_EQ(selectedListRow(), 1);
  ASSERT_EQ(window->model().SampleRow, lastRow);
  button("CommandGo")->click();
  EXPECT_FALSE(runFlags().MoveInProgress);
  ASSERT_EQ(op.boxes.size(), 1u) << boxesText();
  EXPECT_EQ(op.boxes[0].title, "PositionGotoPosition");
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  // The refusal raises an exclamation box and starts no move.
  EXPECT_TRUE(op.boxes[0].text.startsWith("The positions shown are not those of the selected"));

  // Shown again, the selected sample's point goes.
  op.boxes.clear();
  // A double click loads the selected sample into the grid, after which Go goes ahead without a
  // box.
  doubleClickEntry(1);
  selectGridRow(0);
  button("CommandGo")->click();
  EXPECT_TRUE(runFlags().MoveInProgress);
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, DoubleClickOnAGridRowSendsThatPoint) {
  addThree();
  open();
  doubleClickEntry(0);
  selectGridRow(1);
  // The double-clicked cell's row picks the point; the column does not matter, so row 1 sends the
  // second point.
  emit grid()->cellDoubleClicked(1, 2);
  ASSERT_TRUE(runFlags().MoveInProgress);
  EXPECT_EQ(moveRequest().MoveTarget[kStageX], 1500.125f);
  EXPECT_EQ(moveRequest().MoveTarget[kStageY], -1000.0625f);
  EXPECT_EQ(moveRequest().MoveTarget[kStageZ], 13.5f);
}

TEST_F(PositionWindowTest, GoOnASampleWithoutPointsDoesNothing) {
  // A wavescan with no points, added last, so the window opens on the Wavescan option with an
  // empty grid.
  addSample({SampleTypeWavescan, 1, "Empty", {}});
  open();
  EXPECT_TRUE(child<QRadioButton>("OptionWavescan")->isChecked());
  EXPECT_EQ(grid()->rowCount(), 0);
  // Go with an empty grid starts no move and raises no box.
  button("CommandGo")->click();
  EXPECT_FALSE(runFlags().MoveInProgress);
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, UpdateAsksThenShiftsTheSampleByTheSelectedPointsOffset) {
  addThree();
  open();
  doubleClickEntry(0);
  selectGridRow(1);
  // The stage stands 10, -5, 0.5 away from the second point.
  driver.positions[kStageX] = 1510.125f;
  driver.positions[kStageY] = -1005.0625f;
  driver.positions[kStageZ] = 14.0f;
  struct Case {
    int answer;
    float dx, dy, dz;
  };
  // The No case runs first and must leave the stored points as they were; the Yes case then shifts
  // every point by the same offset.
  const Case cases[] = {{Answer::No, 0.0f, 0.0f, 0.0f}, {Answer::Yes, 10.0f, -5.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    op.boxes.clear();
    // The queued answer is used by the question box raised by Update.
    op.answers.push_back(c.answer);
    button("CommandUpdate")->click();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              "Are you sure that you want to update digitized position sample Grain a?");
    EXPECT_EQ(op.boxes[0].title, "PositionUpdatePositions");
    const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(lastRow);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->count(), 3);
    // The expected X is the stored float plus the offset added in double, then rounded back to
    // float.
    EXPECT_EQ(stored->X[0], static_cast<float>(1234.5678f + static_cast<double>(c.dx)));
    EXPECT_EQ(stored->Y[2], -1100.0f + c.dy);
    EXPECT_EQ(stored->Z[1], 13.5f + c.dz);
    // The list keeps its entry, the grid its row, both showing the result.
    EXPECT_EQ(selectedListRow(), 0);
    EXPECT_EQ(grid()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid()->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_EQ(window->model().Grid.Rows[2].Point.Y, stored->Y[2]);
    EXPECT_EQ(gridRow(2), pointGridCells(window->model().Grid.Rows[2]));
  }
}

TEST_F(PositionWindowTest, UpdateOfASampleWithoutPointsIsRefusedAfterTheQuestion) {
  addSample({SampleTypeWavescan, 1, "Empty", {}});
  open();
  op.answers.push_back(Answer::Yes);
  button("CommandUpdate")->click();
  // Yes is given to the question first; the refusal comes after it as a second box.
  ASSERT_EQ(op.boxes.size(), 2u) << boxesText();
  EXPECT_EQ(op.boxes[1].text, "Position sample has no position data");
  EXPECT_EQ(op.boxes[1].title, "PositionUpdatePositions");
  EXPECT_EQ(selectedListRow(), 0);
}

TEST_F(PositionWindowTest, UpdateKeepsAPreviouslySelectedRowWithinThePoints) {
  addThree();
  open();
  doubleClickEntry(0);
  selectGridRow(2);
  // A sample shown afresh has fewer points than the row selected before.
  window->model().Grid.SelectedRow = 7;
  window->model().Grid.CurrentRow = 7;
  op.answers.push_back(Answer::No);
  button("CommandUpdate")->click();
  EXPECT_EQ(grid()->selectionModel()->selectedRows().front().row(), 2);
}

TEST_F(PositionWindowTest, SpinDownSwapsTwoUnknownsAndTheSelectionFollows) {
  addThree();
  open();
  doubleClickEntry(0);
  // Down swaps the selected entry with the one below it: the sample numbers change places, so
  // Grain a now shows 12, stays the same stored row, and moves to list row 1 with the selection.
  child<QToolButton>("UpDownOrderDown")->click();
  EXPECT_EQ(listLines(), QStringList({"Un    3 Fid 0 Grain b", "Un   12 Fid 0 Grain a"}));
  EXPECT_EQ(selectedListRow(), 1);
  EXPECT_EQ(list()->item(1)->data(Qt::UserRole).toInt(), lastRow);
  // At the bottom there is nothing to swap with.
  child<QToolButton>("UpDownOrderDown")->click();
  EXPECT_EQ(listLines(), QStringList({"Un    3 Fid 0 Grain b", "Un   12 Fid 0 Grain a"}));
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(PositionWindowTest, CloseAndEscapeCloseTheWindow) {
  // Key 0 stands for a click on the Close button; the other pass presses Escape.
  for (int key : {0, int(Qt::Key_Escape)}) {
    open();
    ASSERT_TRUE(window->isVisible());
    if (key == 0)
      button("CommandClose")->click();
    else
      QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible()) << key;
    // Deleting the window lets the next pass open a new one.
    delete positionWindow();
  }
}

TEST_F(PositionWindowTest, StageNeedsAStageBitmap) {
  for (int bitmaps : {0, 1}) {
    settings().StageBitMapCount = static_cast<int16_t>(bitmaps);
    open();
    EXPECT_EQ(button("CommandStage")->isEnabled(), bitmaps > 0) << bitmaps;
  }
}

TEST_F(PositionWindowTest, ActivationAfterASampleWasAddedReloadsTheList) {
  addThree();
  open();
  addSample({SampleTypeUnknown, 20, "Grain c", {}});
  // Without the refresh flag, activation keeps the old list of two entries.
  window->activate();
  EXPECT_EQ(list()->count(), 2);  // nobody asked for a refresh
  positionState().PositionWindowRefresh = true;
  window->activate();
  // Activation with the flag set reloads the list and clears the flag; the new sample is last and
  // selected.
  EXPECT_FALSE(positionState().PositionWindowRefresh);
  EXPECT_EQ(listLines().last(), "Un   20 Fid 0 Grain c");
  EXPECT_EQ(selectedListRow(), 2);
}

TEST_F(PositionWindowTest, ReLoadSelectsTheTypeOfTheLastSampleAdded) {
  addThree();
  open();
  child<QRadioButton>("OptionStandard")->click();
  addSample({SampleTypeWavescan, 1, "Scan", {}});
  // ReLoad chooses the type of the sample added last, overriding the Standard choice made before.
  button("CommandReLoad")->click();
  EXPECT_TRUE(child<QRadioButton>("OptionWavescan")->isChecked());
  EXPECT_EQ(listLines(), QStringList({"Wa    1 Fid 0 Scan"}));
}

TEST_F(PositionWindowTest, EditShowsTheDialogSavesAndReloadsTheEntry) {
  addThree();
  open();
  doubleClickEntry(0);
  bool seen = false;
  // Edit shows the dialog modally inside the click, so the checks are queued to run from its event
  // loop, with the window as the context object.
  QTimer::singleShot(0, window, [&] {
    auto* dialog = qobject_cast<EditSampleDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(dialog->windowTitle(), "Edit Position Sample");
    EXPECT_EQ(child<QLineEdit>(dialog, "TextSampleRow")->text(), QString::number(lastRow));
    EXPECT_EQ(child<QLineEdit>(dialog, "TextSampleName")->text(), "Grain a");
    EXPECT_EQ(child<QLineEdit>(dialog, "TextMultipleSetupNumbers")->text(), "4, 7");
    child<QLineEdit>(dialog, "TextSampleName")->setText("Grain z");
    // The setup number is typed into the combo's edit text rather than picked from its items.
    child<QComboBox>(dialog, "ComboSampleSetupNumber")->setEditText("9");
    child<QPushButton>(dialog, "CommandOK")->click();
  });
  button("CommandEdit")->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(listLines(), QStringList({"Un    3 Fid 0 Grain z", "Un   12 Fid 0 Grain b"}));
  EXPECT_EQ(selectedListRow(), 0);
  EXPECT_EQ(window->model().SampleRow, lastRow);
  // The setup label is rebuilt from the saved sample, and the model keeps the same text.
  EXPECT_EQ(window->model().LabelSetups, child<QLabel>("LabelSetups")->text());
  PositionSample stored;
  ASSERT_TRUE(PositionGetSample(lastRow, stored));
  EXPECT_EQ(stored.Name, "Grain z");
  EXPECT_EQ(stored.SetupNumber, 9);
  // The setups not touched in the dialog are saved unchanged.
  EXPECT_EQ(stored.MultipleSetups, (std::vector<int16_t>{4, 7}));
  // A successful save sets the flag that asks the automation window to refresh.
  EXPECT_TRUE(positionState().AutomateWindowRefresh);
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

class EditSampleDialogTest : public PositionWindowTest {
 protected:
  void SetUp() override {
    PositionWindowTest::SetUp();
    // One unknown with a single point, read back so that each dialog is built from the stored
    // sample.
    row = addSample({SampleTypeUnknown, 3, "Grain a", {{1.0f, 2.0f, 3.0f, 0.0f}}});
    ASSERT_TRUE(PositionGetSample(row, sample));
  }
  int16_t row = 0;
  PositionSample sample;
};

TEST_F(EditSampleDialogTest, ShowsTheSampleWithTheFramesAndEnablesOfTheColumn) {
  // With beam size turned off, its box is disabled while kilovolts and beam current stay enabled.
  settings().BeamSizePresent = false;
  EditSampleDialog dialog(sample);
  EXPECT_EQ(dialog.property("helpKey").toString(), "FormPOSEDIT");
  EXPECT_TRUE(dialog.isModal());
  QStringList frames;
  for (QGroupBox* f : dialog.findChildren<QGroupBox*>()) frames << f->title();
  EXPECT_EQ(frames, QStringList({"Enter Position Sample Parameters", "Beam Deflection",
                                 "Sample and File Setup Parameters",
                                 "Analytical and Column Operating Conditions"}));
  QStringList captions;
  for (QLabel* l : dialog.findChildren<QLabel*>()) captions << l->text();
  for (const char* caption : {"Sample Row",
                              "Sample Type",
                              "Sample Number",
                              "Sample Name",
                              "Sample Description",
                              "Fiducial Set",
                              "Beam Center X",
                              "Beam Center Y",
                              "Beam Center Z",
                              "Beam Center W",
                              "Magnification",
                              "Sample Setup Number",
                              "Multiple Setup Numbers",
                              "Setup File Name",
                              "Setup File (Sample) Number",
                              "TakeOff",
                              "KiloVolts",
                              "Beam Current",
                              "Beam Size",
                              "Column Condition String"})
    EXPECT_TRUE(captions.contains(caption)) << caption;
  EXPECT_EQ(child<QRadioButton>(&dialog, "OptionColumnConditionMethod0")->text(),
            "Use AnalyticalConditions");
  EXPECT_TRUE(child<QRadioButton>(&dialog, "OptionColumnConditionMethod0")->isChecked());
  EXPECT_EQ(child<QRadioButton>(&dialog, "OptionColumnConditionMethod1")->text(),
            "Use Column Condition String");

  // PositionEditLoad gives the texts the dialog should show, so the boxes are compared with it
  // rather than with fixed strings.
  const EditSampleForm loaded = PositionEditLoad(sample);
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextKiloVolts")->text(), loaded.KiloVolts);
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextBeamCenter0")->text(), loaded.BeamCenter[0]);
  EXPECT_EQ(child<QComboBox>(&dialog, "ComboSampleSetupNumber")->currentText(),
            loaded.SetupNumberText);
  EXPECT_TRUE(child<QLineEdit>(&dialog, "TextSampleRow")->isReadOnly());
  EXPECT_FALSE(child<QLineEdit>(&dialog, "TextTakeOff")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>(&dialog, "TextKiloVolts")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>(&dialog, "TextBeamCurrent")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(&dialog, "TextBeamSize")->isEnabled());
  // Three stage motors: no W to deflect to.
  EXPECT_TRUE(child<QLineEdit>(&dialog, "TextBeamCenter2")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(&dialog, "TextBeamCenter3")->isEnabled());
  auto* fiducial = child<QComboBox>(&dialog, "ComboFiducialSet");
  // The sample has no fiducial set, so entry 0 is current and its data is 0.
  EXPECT_EQ(fiducial->currentText(), "Fid 0 No Fiducial Set");
  EXPECT_EQ(fiducial->currentData().toInt(), 0);
  // The form read back is the form loaded, untouched.
  const EditSampleForm read = dialog.form();
  EXPECT_EQ(read.KiloVolts, loaded.KiloVolts);
  EXPECT_EQ(read.Magnification, loaded.Magnification);
  EXPECT_EQ(read.SetupNumberText, loaded.SetupNumberText);
  // No setup is selected until an item of the setup combo is chosen, as the browse test shows.
  EXPECT_FALSE(read.SelectedSetup.has_value());
  EXPECT_EQ(read.Name, "Grain a");
}

TEST_F(EditSampleDialogTest, ARefusedBoxKeepsTheWindowOpenAndTheSampleAsStored) {
  struct Case {
    const char* box;
    const char* text;
    const char* message;
  };
  // Each case puts one box out of range; the name is changed too, so an unchanged stored name
  // shows that nothing at all was written.
  const Case cases[] = {
      {"TextKiloVolts", "75", "75 kilovolts is out of range!"},
      {"TextBeamCurrent", "0", "Beam current is out of range!"},
      {"TextMagnification", "5", "Magnification is out of range!"},
      {"TextBeamCenter1", "99999", "Beam Center Y position is out of range!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    op.boxes.clear();
    EditSampleDialog dialog(sample);
    child<QLineEdit>(&dialog, "TextSampleName")->setText("Changed");
    child<QLineEdit>(&dialog, c.box)->setText(c.text);
    dialog.show();
    child<QPushButton>(&dialog, "CommandOK")->click();
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, c.message);
    EXPECT_EQ(op.boxes[0].title, "PositionEditSave");
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
    // A refused save keeps the dialog open and does not accept it.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    PositionSample stored;
    ASSERT_TRUE(PositionGetSample(row, stored));
    EXPECT_EQ(stored.Name, "Grain a");
  }
  // Refused saves never set the refresh flag.
  EXPECT_FALSE(positionState().AutomateWindowRefresh);
}

TEST_F(EditSampleDialogTest, TheFiducialSetIsChosenAmongTheSetsOfTheFile) {
  const FiducialPoints marks{
      {{0.0f, 0.0f, 0.0f, 0.0f}, {1000.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1000.0f, 0.0f, 0.0f}}};
  // Both sets use the same three marks; only their numbers and names differ.
  ASSERT_TRUE(PositionFiducialWrite(1, QStringLiteral("Mount A"), marks));
  ASSERT_TRUE(PositionFiducialWrite(2, QStringLiteral("Mount B"), marks));
  EditSampleDialog dialog(sample);
  auto* fiducial = child<QComboBox>(&dialog, "ComboFiducialSet");
  QStringList entries;
  for (int i = 0; i < fiducial->count(); ++i) entries << fiducial->itemText(i);
  // Entry 0 stands for no set and is always listed first; the sets in the file follow it.
  EXPECT_EQ(entries, QStringList({"Fid 0 No Fiducial Set", "Fid 1 Mount A", "Fid 2 Mount B"}));
  EXPECT_EQ(fiducial->currentIndex(), 0);
  // Index 2 is set 2, Mount B, which is the value saved.
  fiducial->setCurrentIndex(2);
  child<QPushButton>(&dialog, "CommandOK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted) << boxesText();
  PositionSample stored;
  ASSERT_TRUE(PositionGetSample(row, stored));
  EXPECT_EQ(stored.FiducialSet, 2);
  // Opened again, the sample's set is the one chosen.
  EditSampleDialog again(stored);
  EXPECT_EQ(child<QComboBox>(&again, "ComboFiducialSet")->currentText(), "Fid 2 Mount B");
}

TEST_F(EditSampleDialogTest, ColumnConditionStringMustNotBeBlankWhenChosen) {
  EditSampleDialog dialog(sample);
  child<QRadioButton>(&dialog, "OptionColumnConditionMethod1")->setChecked(true);
  child<QLineEdit>(&dialog, "TextColumnConditionString")->setText("  ");
  child<QPushButton>(&dialog, "CommandOK")->click();
  // A string of spaces alone counts as blank, and the save is refused.
  EXPECT_EQ(lastBoxText(), "Column condition string is blank");
  child<QLineEdit>(&dialog, "TextColumnConditionString")->setText("15kV 20nA");
  child<QPushButton>(&dialog, "CommandOK")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The method chosen with the radio button is saved as 1.
  EXPECT_EQ(dialog.sample().ColumnConditionMethod, 1);
  PositionSample stored;
  ASSERT_TRUE(PositionGetSample(row, stored));
  EXPECT_EQ(stored.ColumnConditionString, "15kV 20nA");
}

TEST_F(EditSampleDialogTest, BrowseListsTheSetupsOfAnAcquisitionFileAndKeepsTheTypedNumber) {
  // An acquisition data file with two setups.
  const QString file = appPath("RUN1.MDB");
  {
    QString error;
    std::unique_ptr<db::Connection> c = db::Connection::create(file, error);
    ASSERT_TRUE(c) << error.toStdString();
    // Two setups, one with leading and trailing spaces in its description, which the combo shows
    // trimmed as "3 Olivine".
    ASSERT_TRUE(c->exec("CREATE TABLE SamSetup (SetupRowOrder INTEGER, SetupRowDescription TEXT)"));
    ASSERT_TRUE(c->exec("INSERT INTO SamSetup VALUES (3, ' Olivine  '), (8, 'Glass')"));
    ASSERT_TRUE(FileInfoMakeNewTable(*c, QString::fromLatin1(KindAcquisition)));
  }
  EditSampleDialog dialog(sample);
  auto* setups = child<QComboBox>(&dialog, "ComboSampleSetupNumber");
  setups->setEditText("6");
  // The queued file answers the file prompt that Browse opens.
  op.files.push_back(file);
  child<QPushButton>(&dialog, "CommandBrowse")->click();
  ASSERT_EQ(setups->count(), 2);
  EXPECT_EQ(setups->itemText(0), "3 Olivine");
  EXPECT_EQ(setups->itemData(1).toInt(), 8);
  // The number typed before Browse stays as the edit text after the items are loaded.
  EXPECT_EQ(setups->currentText(), "6");
  EXPECT_EQ(child<QLineEdit>(&dialog, "TextSetupFileName")->text(), file);
  EXPECT_FALSE(dialog.form().SelectedSetup.has_value());
  setups->setCurrentIndex(1);
  // Choosing an item gives its data, 8, as the selected setup.
  EXPECT_EQ(dialog.form().SelectedSetup, std::optional<int16_t>(8));
  EXPECT_TRUE(op.boxes.empty()) << boxesText();
}

TEST_F(EditSampleDialogTest, EnteringATextBoxSelectsItsWholeText) {
  EditSampleDialog dialog(sample);
  dialog.show();
  // The dialog must be the active window for setFocus to give it focus.
  QApplication::setActiveWindow(&dialog);
  auto* name = child<QLineEdit>(&dialog, "TextSampleName");
  name->setFocus();
  // Two passes let the focus change, and anything it posts, be handled before the selection is
  // read.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(name->selectedText(), "Grain a");
}

}  // namespace
}  // namespace zalto::test
