// The Automate window, offscreen, over the kit's instrument: its controls
// and captions, what it lists and shows, the delete and select flows through
// its buttons with a scripted operator, the enables during a run and the
// closing rule.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "automation/automate.h"
#include "automation/confirmhooks.h"
#include "automation/confirmrun.h"
#include "automation/ui/automatewindow.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/positionplotwindow.h"
#include "fiducial/fiducial.h"
#include "instrument/driver.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "motion/ui/movewindow.h"
#include "positiondb/correctionjournal.h"
#include "positiondb/databasefile.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "positiondb/ui/positionwindow.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// Answer codes for the scripted operator, queued in op.answers and taken in the order the window's
// message boxes come up.
constexpr int kYes = 6;
constexpr int kYesToAll = 8;

class AutomateWindowTest : public ShellFixture {
 protected:
  // Resets the move engine, the position work and the run choices so that no test sees state left
  // by another, then loads the kit instrument with its motor tables and enables it on the
  // recording driver. A fatal failure in SetUp stops gtest from running the test body.
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    resetPositionWork();
    resetAutomateRunChoices();
    ASSERT_TRUE(loadKitInstrument(dir->path(), KitTables::Motors));
    enableInstrument(driver);
  }
  // Clears any run flag a test left set, then deletes the registered Automate window if there is
  // one (deleting null does nothing). It then repeats SetUp's resets before the base teardown.
  void TearDown() override {
    runFlags().AutomateInProgress = false;
    delete automateWindow();
    resetMoveEngine();
    resetPositionWork();
    resetAutomateRunChoices();
    ShellFixture::TearDown();
  }

  // Makes sure POSITION.MDB exists, telling the operator if it has to be made, then stores a plain
  // sample with the given stage points. It returns storeSample's result, which the tests pass back
  // to the position lookups as the sample's row.
  int16_t addSample(int16_t type, int16_t number, const char* name,
                    const std::vector<StagePoint>& points = {}) {
    ensurePositionFile(appPath("POSITION.MDB"), op);
    return storeSample(plainSample(type, number, QString::fromUtf8(name)), points);
  }

  // Shows the window without a parent and keeps it in window for the child lookups below.
  void open() {
    window = showAutomateWindow(nullptr);
    ASSERT_NE(window, nullptr);
  }
  // Finds a descendant by object name. A missing one is a non-fatal failure that names it, and the
  // null still goes back to the caller.
  template <typename T>
  T* child(const QString& name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QListWidget* list() { return child<QListWidget>("ListDigitize"); }
  QTableWidget* grid() { return child<QTableWidget>("GridDigitize"); }
  // QAbstractButton::click emits the same signals as a real press and toggles checkable buttons,
  // so radio and check boxes go through their handlers too.
  void click(const QString& name) { child<QAbstractButton>(name)->click(); }
  // The text of every list row, top to bottom.
  QStringList listLines() {
    QStringList lines;
    for (int i = 0; i < list()->count(); ++i) lines << list()->item(i)->text();
    return lines;
  }
  // The text of the selected rows only, still in list order.
  QStringList selectedLines() {
    QStringList lines;
    for (int i = 0; i < list()->count(); ++i)
      if (list()->item(i)->isSelected()) lines << list()->item(i)->text();
    return lines;
  }
  // Replaces the selection with the given rows and makes the first one current with NoUpdate, so
  // the selection stays exactly as given. rows must hold at least one entry, because *rows.begin()
  // is read.
  void selectLines(std::initializer_list<int> rows) {
    list()->clearSelection();
    for (int r : rows) list()->item(r)->setSelected(true);
    list()->setCurrentRow(*rows.begin(), QItemSelectionModel::NoUpdate);
  }

  // Driver under the kit instrument; placeStage sets where its stage reads, and followMoves makes
  // it follow moves.
  RecordingDriver driver;
  // Null until open(). TearDown deletes whatever automateWindow() returns, so a test that deletes
  // window itself must open again before using it.
  AutomateWindow* window = nullptr;
};

TEST_F(AutomateWindowTest, OpensCentredAndWhole) {
  open();
  expectCentredAndWhole(*window);
}

TEST_F(AutomateWindowTest, EveryControlHasItsCaption) {
  open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Digitize!"));
  EXPECT_EQ(window->objectName(), QStringLiteral("FormAUTOMATE"));
  EXPECT_EQ(window->property("helpKey").toString(), QStringLiteral("FormAUTOMATE"));
  EXPECT_EQ(child<QGroupBox>("FramePositionList")->title(),
            QStringLiteral("Position List (multi-select) (double-click to see data)"));
  // Object name and expected caption for each button, check box and option.
  const std::pair<const char*, const char*> captions[] = {
      {"OptionStandard", "Standards"},
      {"OptionUnknown", "Unknowns"},
      {"OptionWavescan", "Wavescans"},
      {"OptionAllSamples", "All Samples"},
      {"CommandSelectStandards", "Select Stds"},
      {"CommandSelectAll", "Select All"},
      {"CommandDeleteAll", "Delete All"},
      {"CommandDeleteSelected", "Delete Selected Samples"},
      {"CommandImport", "Import from ASCII File"},
      {"CommandDeletePositions", "Delete Selected Positions"},
      {"CommandExport", "Export Selected Samples"},
      {"CommandMove", "Move"},
      {"CommandDigitize", "Digitize"},
      {"CommandPlot", "Plot"},
      {"CommandFiducials", "Fiducials"},
      {"CommandSampleSetups", "Sample Setups"},
      {"CommandFileSetups", "File Setups"},
      {"CommandConfirm", "Confirm"},
      {"CommandUndoLastRun", "Undo Last Run"},
      {"CheckBeamDeflection", "Use Beam Deflection"},
      {"CheckConfirmAllPositions", "Confirm All Positions"},
      {"CheckAutoFocus", "Auto Focus"},
      {"OptionAutoFocus1", "New Sample"},
      {"OptionAutoFocus2", "Every Point"},
      {"OptionAutoFocus3", "Digitized"},
      {"OptionAutoFocus4", "Interval"},
  };
  // A name that child cannot find has already failed there; the null check only keeps the loop
  // from dereferencing it.
  for (const auto& [name, caption] : captions) {
    QAbstractButton* b = child<QAbstractButton>(QLatin1String(name));
    if (b) {
      EXPECT_EQ(b->text(), QLatin1String(caption)) << name;
    }
  }
  EXPECT_TRUE(child<QPushButton>("CommandDigitize")->isDefault());
  EXPECT_EQ(list()->selectionMode(), QAbstractItemView::ExtendedSelection);
  QStringList headers;
  for (int c = 0; c < grid()->columnCount(); ++c)
    headers << grid()->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, (QStringList{"Row", "X", "Y", "Z", "W", "Grain #", "Focus"}));
  // Opening the window is enough to leave the position database in the app directory, with no
  // sample stored in this test.
  EXPECT_TRUE(QFile::exists(appPath("POSITION.MDB")));
}

// First pass, with no autofocus and no image interface: the autofocus controls and beam deflection
// are disabled, while Confirm All Positions stays usable.
TEST_F(AutomateWindowTest, OptionsFollowTheSettings) {
  settings().AutoFocusPresent = false;
  settings().ImageInterfacePresent = false;
  open();
  EXPECT_FALSE(child<QCheckBox>("CheckAutoFocus")->isEnabled());
  EXPECT_FALSE(child<QRadioButton>("OptionAutoFocus2")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>("TextAutoFocusInterval")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("CheckBeamDeflection")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>("CheckConfirmAllPositions")->isEnabled());
  // Deleted here so that the next open() builds a window that reads the changed settings.
  delete window;

  settings().AutoFocusPresent = true;
  // Style 4 must check the fourth option, Interval, and the interval 3 must appear in its text
  // box.
  settings().AutoFocusStyle = 4;
  settings().AutoFocusInterval = 3;
  settings().ImageInterfacePresent = true;
  open();
  EXPECT_TRUE(child<QCheckBox>("CheckAutoFocus")->isEnabled());
  EXPECT_TRUE(child<QRadioButton>("OptionAutoFocus4")->isChecked());
  EXPECT_EQ(child<QLineEdit>("TextAutoFocusInterval")->text(), QStringLiteral("3"));
  EXPECT_TRUE(child<QCheckBox>("CheckBeamDeflection")->isEnabled());
  // The check box writes straight through to the run choices that SetUp reset to their defaults.
  child<QCheckBox>("CheckConfirmAllPositions")->click();
  EXPECT_TRUE(automateRunChoices().ConfirmAllPositions);
}

TEST_F(AutomateWindowTest, ListsTheLastTypeAndShowsAnEntryOnDoubleClick) {
  addSample(SampleTypeUnknown, 2, "B", {{1.5f, 2.5f, 3.0f, 0.0f}});
  addSample(SampleTypeUnknown, 1, "A", {{10.0f, 20.0f, 0.0f, 0.0f}, {11.0f, 21.0f, 0.0f, 0.0f}});
  open();
  EXPECT_TRUE(child<QRadioButton>("OptionUnknown")->isChecked());
  // Sorted by sample number, not by storing order: B (number 2) was stored before A (number 1).
  // The Unknowns option is checked because unknowns were the last type stored.
  EXPECT_EQ(listLines(), (QStringList{"Un    1 Fid 0 A", "Un    2 Fid 0 B"}));
  // The last entry is shown first.
  EXPECT_EQ(grid()->rowCount(), 1);
  // Double-clicking row 0 loads A's two points. Column 0 numbers the points from 1, so the second
  // grid row reads 2.
  selectLines({0});
  emit list()->itemDoubleClicked(list()->item(0));
  ASSERT_EQ(grid()->rowCount(), 2);
  EXPECT_EQ(grid()->item(1, 0)->text(), QStringLiteral("2"));
  EXPECT_FALSE(child<QLabel>("LabelConditions")->text().isEmpty());
  // Showing an entry raises no message box.
  EXPECT_TRUE(op.boxes.empty());
}

// Rows 0–2 are selected out of four samples. The first box, answered Yes, deletes one sample; Yes
// To All then deletes the other two without asking. That gives two boxes for three deletions and
// leaves only sample 4.
TEST_F(AutomateWindowTest, DeleteSelectedSamplesYesThenYesToAll) {
  for (int n = 1; n <= 4; ++n) addSample(SampleTypeUnknown, static_cast<int16_t>(n), "S");
  open();
  selectLines({0, 1, 2});
  op.answers = {kYes, kYesToAll};
  click("CommandDeleteSelected");
  EXPECT_EQ(op.boxes.size(), 2u);
  EXPECT_EQ(listLines(), QStringList{"Un    4 Fid 0 S"});
}

TEST_F(AutomateWindowTest, SelectAllAndSelectStds) {
  addSample(SampleTypeStandard, 5, "Five");
  addSample(SampleTypeStandard, 7, "Seven");
  addSample(SampleTypeStandard, 9, "Nine");
  addSample(SampleTypeUnknown, 1, "U");
  open();
  // The list shows the last stored type, Unknowns, so Select All selects only the one unknown.
  click("CommandSelectAll");
  EXPECT_EQ(selectedLines().size(), 1);
  // The run standards are given as 9 then 5. Select Stds switches to Standards and selects just
  // those two, reported in list order (5, 9), and leaves Seven unselected.
  standardState().RunStandards = {{9, "Nine", ""}, {5, "Five", ""}};
  click("CommandSelectStandards");
  EXPECT_TRUE(child<QRadioButton>("OptionStandard")->isChecked());
  EXPECT_EQ(selectedLines(), (QStringList{"St    5 Fid 0 Five", "St    9 Fid 0 Nine"}));
  // On the Standards list, Select All takes all three standards.
  click("CommandSelectAll");
  EXPECT_EQ(selectedLines().size(), 3);
}

TEST_F(AutomateWindowTest, DeleteSelectedPositionsDeletesTheSelectedGridRows) {
  const int16_t a =
      addSample(SampleTypeUnknown, 1, "A",
                {{1.0f, 1.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f, 0.0f}, {3.0f, 3.0f, 0.0f, 0.0f}});
  open();
  selectLines({0});
  grid()->clearSelection();
  grid()->selectRow(0);
  // MultiSelection lets the second selectRow add row 2 instead of replacing row 0; the mode is
  // then restored.
  grid()->setSelectionMode(QAbstractItemView::MultiSelection);
  grid()->selectRow(2);
  grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The selected rows come back in ascending order.
  EXPECT_EQ(window->selectedGridRows(), (std::vector<int>{0, 2}));
  click("CommandDeletePositions");
  // Of the three stored points only the middle one is left. Its Row column still reads 2, so the
  // remaining row keeps its label rather than being renumbered.
  EXPECT_EQ(PositionGetNumberOfRows(a), 1);
  ASSERT_EQ(grid()->rowCount(), 1);
  EXPECT_EQ(grid()->item(0, 0)->text(), QStringLiteral("2"));
}

TEST_F(AutomateWindowTest, FileSetupsThroughThePicker) {
  const int16_t a = addSample(SampleTypeUnknown, 1, "A");
  open();
  // The picker stands in for the file setup dialog and returns setup RUN, number 2, without
  // showing anything.
  window->setFileSetupPicker([] {
    return std::optional<FileSetupChoice>(FileSetupChoice{QStringLiteral("RUN"), 2});
  });
  selectLines({0});
  // One Yes answers the single question the command asks before it writes the setup to the
  // selected sample.
  op.answers = {kYes};
  click("CommandFileSetups");
  PositionSample s;
  ASSERT_TRUE(PositionGetSample(a, s));
  EXPECT_EQ(s.FileSetupName, QStringLiteral("RUN"));
  EXPECT_EQ(s.FileSetupNumber, 2);
}

TEST_F(AutomateWindowTest, PlotShowsTheSelectedSamplesPointsLabelledWithTheirRows) {
  addSample(SampleTypeUnknown, 1, "Olivine",
            {{0.0f, 0.0f, 0.0f, 0.0f}, {100.0f, 20.0f, 0.0f, 0.0f}});
  addSample(SampleTypeUnknown, 2, "Other", {{5.0f, 5.0f, 0.0f, 0.0f}});
  open();
  selectLines({0});
  bool seen = false;
  // The plot window is modal, so click does not return until it closes. This zero-delay timer runs
  // inside the plot's own event loop, checks the plot and closes it; seen shows that it actually
  // ran.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<PositionPlotWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    seen = true;
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Position Plot"));
    const PositionPlotData& data = shown->plot()->data();
    EXPECT_EQ(data.Title, QStringLiteral("Olivine"));
    ASSERT_EQ(data.Points.size(), 2u);
    // Each point is labelled with its row number, so the second point reads 2.
    EXPECT_EQ(data.Points[1].Label, QStringLiteral("2"));
    // Spans 100 and 20: Y is widened about its middle to span 100 too.
    const PlotRanges r = shown->plot()->ranges();
    // The Y values 0 and 20 have their middle at 10. Widened to the X span of 100 about that
    // middle, Y runs from -40 to 60.
    EXPECT_DOUBLE_EQ(r.YMax - r.YMin, 100.0);
    EXPECT_DOUBLE_EQ((r.YMax + r.YMin) / 2.0, 10.0);
    shown->close();
  });
  click("CommandPlot");
  EXPECT_TRUE(seen);
  // Any busy state the window entered for the plot has ended once the dialog closes.
  EXPECT_EQ(op.busyDepth, 0);
}

TEST_F(AutomateWindowTest, PlotOfASampleWithoutPointsSaysSo) {
  // With no points the command shows this message box instead of a plot, and again leaves no busy
  // state behind.
  addSample(SampleTypeUnknown, 1, "Empty");
  open();
  selectLines({0});
  click("CommandPlot");
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No position data for this sample"));
  EXPECT_EQ(op.busyDepth, 0);
}

TEST_F(AutomateWindowTest, ActivationAfterAnEditReloadsTheList) {
  addSample(SampleTypeUnknown, 1, "A");
  open();
  addSample(SampleTypeUnknown, 2, "B");
  // A sample stored behind the window's back does not appear on activation alone. Only when
  // AutomateWindowRefresh is set does activate reload the list, and the reload clears the flag.
  window->activate();
  EXPECT_EQ(list()->count(), 1);
  positionState().AutomateWindowRefresh = true;
  window->activate();
  EXPECT_EQ(list()->count(), 2);
  EXPECT_FALSE(positionState().AutomateWindowRefresh);
}

TEST_F(AutomateWindowTest, DuringARunTheButtonsWaitAndClosingIsRefused) {
  open();
  runFlags().AutomateInProgress = true;
  // setEnables reads the run flag; with a run in progress, the delete, confirm, undo and type
  // controls are disabled.
  window->setEnables();
  EXPECT_FALSE(child<QPushButton>("CommandDeleteAll")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("CommandConfirm")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("CommandUndoLastRun")->isEnabled());
  EXPECT_FALSE(child<QRadioButton>("OptionStandard")->isEnabled());
  op.boxes.clear();  // the new file's notice
  // close() returns false because the close is refused while the run flag is set, and exactly one
  // box explains why.
  EXPECT_FALSE(window->close());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Automate"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Please cancel the sample automation before "
                                             "closing the Automate window"));
  // The refused window stays registered as the Automate window.
  EXPECT_NE(automateWindow(), nullptr);

  runFlags().AutomateInProgress = false;
  window->setEnables();
  EXPECT_TRUE(child<QPushButton>("CommandDeleteAll")->isEnabled());
}

TEST_F(AutomateWindowTest, ARunDisablesEveryButtonAndTheMoveAndPositionWindowsUntilItStops) {
  open();
  // A button added later (by another command) waits with the others.
  auto* added = new QPushButton(QStringLiteral("Added"), window);
  added->setObjectName(QStringLiteral("CommandAdded"));
  // QPointers let the test check that the Move and Position windows outlive the run, and delete
  // them at the end.
  QPointer<MoveWindow> move = showMoveWindow(nullptr);
  QPointer<PositionWindow> positions = showPositionWindow(nullptr);
  ASSERT_TRUE(move && positions);
  runFlags().AutomateInProgress = true;
  // StagFormUpdateForm applies the run flag to the Automate window and to the Move and Position
  // windows. The loop covers every push button, including the one added above.
  StagFormUpdateForm();
  for (QPushButton* b : window->findChildren<QPushButton*>())
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(child<QRadioButton>("OptionAllSamples")->isEnabled());
  EXPECT_FALSE(move->isEnabled());
  EXPECT_FALSE(positions->isEnabled());

  runFlags().AutomateInProgress = false;
  StagFormUpdateForm();
  EXPECT_TRUE(added->isEnabled());
  EXPECT_TRUE(child<QPushButton>("CommandConfirm")->isEnabled());
  EXPECT_TRUE(move->isEnabled());
  EXPECT_TRUE(positions->isEnabled());
  delete move;
  delete positions;
}

TEST_F(AutomateWindowTest, ConfirmStartsARunOverTheSelectionThatTheWindowFollows) {
  addSample(SampleTypeUnknown, 1, "First", {stagePoint(10, 20), stagePoint(30, 40)});
  addSample(SampleTypeUnknown, 2, "Second", {stagePoint(50, 60), stagePoint(70, 80)});
  followMoves(driver);
  installSubsystemHooks();  // the run's step in the position tick
  open();
  // With every position confirmed, the hook runs at each point: two samples with two points each
  // gives four calls.
  child<QCheckBox>("CheckConfirmAllPositions")->setChecked(true);
  selectLines({0, 1});
  struct Seen {
    QString line, current;
    int gridRows = 0, selectedRow = -1;
  };
  std::vector<Seen> seen;
  // Records what the window shows at each confirmation and returns Ok without any dialog.
  confirmHooks().ConfirmPosition = [&](const QString& line) {
    const QList<QTableWidgetItem*> selected = grid()->selectedItems();
    seen.push_back({line, list()->currentItem() ? list()->currentItem()->text() : QString(),
                    grid()->rowCount(), selected.isEmpty() ? -1 : selected.first()->row()});
    return ConfirmOutcome::Ok;
  };
  op.boxes.clear();
  // One Yes answers the question asked before the run starts.
  op.answers.push_back(kYes);
  click(QStringLiteral("CommandConfirm"));
  // The click only starts the run and returns at once; the run advances in MovePositionTick,
  // pumped below.
  ASSERT_TRUE(runFlags().AutomateInProgress);
  EXPECT_FALSE(child<QPushButton>("CommandConfirm")->isEnabled());
  // The run took its snapshot: a later selection does not change it.
  selectLines({0});
  // Up to 1000 ticks, stopping as soon as the run clears its flag.
  for (int i = 0; i < 1000 && runFlags().AutomateInProgress; ++i) (void)MovePositionTick();
  ASSERT_FALSE(runFlags().AutomateInProgress);
  ASSERT_EQ(seen.size(), 4u);
  const QStringList lines = listLines();
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    // Calls come two per sample: for example, i = 3 is the second sample's second point, so grid
    // row 1 is selected and the current list line is lines[1]. The line passed to the hook has no
    // "Fid 0".
    const int sample = static_cast<int>(i / 2);
    EXPECT_EQ(seen[i].line,
              sample == 0 ? QStringLiteral("Un    1 First") : QStringLiteral("Un    2 Second"));
    // The window moves its current list row to the sample being run, even though the selection was
    // narrowed to row 0 after the start.
    EXPECT_EQ(seen[i].current, lines[sample]);
    EXPECT_EQ(seen[i].gridRows, 2);
    EXPECT_EQ(seen[i].selectedRow, static_cast<int>(i % 2));
  }
  EXPECT_TRUE(child<QPushButton>("CommandConfirm")->isEnabled());
}

TEST_F(AutomateWindowTest, UndoLastRunRestoresTheRunAndShowsTheSampleAgain) {
  const int16_t row = addSample(SampleTypeUnknown, 1, "Basalt",
                                {stagePoint(10.5f, 20.5f, 1.0f), stagePoint(30.5f, 40.5f, 2.0f)});
  open();
  op.boxes.clear();
  // The journal holds no run yet, so Undo only reports that there is nothing to undo.
  click("CommandUndoLastRun");
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("There is no run to undo"));
  op.boxes.clear();

  // A run that corrected the first point, shown in the window.
  ASSERT_TRUE(JournalBeginRun(1));
  // This is the window's own model; changes made to it show in the grid only after render().
  SampleWindowModel& model = window->model();
  PositionSample sample;
  ASSERT_TRUE(PositionGetSampleData(ShowMode::Always, row, sample, model));
  model.Grid.SelectedRow = 0;
  // Sets the stage 2 away from the first point's X (12.5 against 10.5). PositionUpdatePosition
  // writes that stage position into selected row 0 inside the journal run, and JournalEndRun(true)
  // closes the run.
  placeStage(driver, 12.5f, 20.5f, 1.0f);
  StagePoint p;
  ASSERT_TRUE(PositionUpdatePosition(false, false, sample, p, model));
  JournalEndRun(true);
  window->render();
  // Grid text is formatted with MiscAutoFormat, so the search uses the same format.
  EXPECT_FALSE(grid()->findItems(MiscAutoFormat(12.5f), Qt::MatchExactly).isEmpty());

  op.answers = {Answer::Yes};
  // One Yes confirms the undo. The model's first point returns to X 10.5, and the grid shows 10.5
  // again with 12.5 gone.
  click("CommandUndoLastRun");
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral("Undo the run started ")));
  EXPECT_EQ(model.Grid.Rows[0].Point.X, 10.5f);
  EXPECT_FALSE(grid()->findItems(MiscAutoFormat(10.5f), Qt::MatchExactly).isEmpty());
  EXPECT_TRUE(grid()->findItems(MiscAutoFormat(12.5f), Qt::MatchExactly).isEmpty());
}

TEST_F(AutomateWindowTest, StandardPositionFileNamesWindowListsTheNamedFiles) {
  settings().STDPOS = {};
  // Indices 1 and 9 appear as STDPOS2.POS and STDPOS10.POS: each file number is the index plus
  // one, and empty entries are left out of the text.
  settings().STDPOS[1] = QStringLiteral("Oxides");
  settings().STDPOS[9] = QStringLiteral("Sulfides");
  QDialog* names = showStdPosFileNamesWindow(nullptr);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->windowTitle(), QStringLiteral("Standard Position File Name Strings"));
  auto* text = names->findChild<QPlainTextEdit*>(QStringLiteral("TextStdPosNames"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_EQ(text->toPlainText(), QStringLiteral("STDPOS2.POS = Oxides\nSTDPOS10.POS = Sulfides\n"));
  delete names;
}

// ---- the Digitize window ----

TEST_F(AutomateWindowTest, DigitizeOpensItsWindowWhereRandomPointsReachTheGrid) {
  addSample(SampleTypeUnknown, 1, "Basalt");
  op.boxes.clear();
  open();
  click("CommandDigitize");
  DigitizeWindow* digitize = window->digitizeWindow();
  ASSERT_NE(digitize, nullptr);
  EXPECT_TRUE(digitize->isVisible());
  expectCentredAndWhole(*digitize);
  EXPECT_EQ(digitize->windowTitle(), QStringLiteral("Digitize Sample Positions"));
  EXPECT_EQ(digitize->property("helpKey").toString(), QStringLiteral("FormDIGITIZE"));
  EXPECT_TRUE(digitize->findChild<QRadioButton*>("OptionUnknown")->isChecked());
  // The name box starts with the sample in the list, Basalt, since it is the only one stored.
  EXPECT_EQ(digitize->findChild<QLineEdit*>("TextSampleName")->text(), QStringLiteral("Basalt"));

  // Each Random Point click records where the stage is as a new point, with no box, so two clicks
  // give two grid rows.
  placeStage(driver, 10.0f, 20.0f, 5.0f);
  digitize->findChild<QPushButton*>("CommandRandomPoint")->click();
  placeStage(driver, 30.0f, 40.0f, 5.0f);
  digitize->findChild<QPushButton*>("CommandRandomPoint")->click();
  EXPECT_TRUE(op.boxes.empty());
  ASSERT_EQ(grid()->rowCount(), 2);
  EXPECT_EQ(grid()->item(1, 0)->text(), QStringLiteral("2"));
  EXPECT_EQ(window->model().BeamCenter[0], 20.0f);
  EXPECT_EQ(window->model().BeamCenter[1], 30.0f);

  // The guard allows for the Digitize window being deleted when the Automate window closes; the
  // check passes if it is gone or only hidden. processEvents lets any queued work from the close
  // run first.
  QPointer<DigitizeWindow> guard(digitize);
  window->close();
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

TEST_F(AutomateWindowTest, DigitizeWindowCreatesAStandardOnAClickAndSelectsTheWholeName) {
  // With no samples but two run standards, the Digitize window opens on Standards and New Sample
  // is disabled.
  standardState().RunStandards = {{12, "Quartz", "SiO2"}, {3, "Albite", "NaAlSi3O8"}};
  ensurePositionFile(appPath("POSITION.MDB"), op);
  open();
  click("CommandDigitize");
  DigitizeWindow* digitize = window->digitizeWindow();
  ASSERT_NE(digitize, nullptr);
  EXPECT_TRUE(digitize->findChild<QRadioButton*>("OptionStandard")->isChecked());
  EXPECT_FALSE(digitize->findChild<QPushButton*>("CommandNewSample")->isEnabled());
  auto* standards = digitize->findChild<QListWidget*>("ListStandard");
  ASSERT_EQ(standards->count(), 2);
  // Standards are listed by number, so 3 comes before 12, with the number right-aligned ahead of
  // the name.
  EXPECT_EQ(standards->item(0)->text(), QStringLiteral("   3 Albite"));
  standards->setCurrentRow(0);
  // Clicking a standard creates it as a sample without any box, and the Automate window lists it
  // and selects it.
  emit standards->itemClicked(standards->item(0));
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(listLines(), (QStringList{"St    3 Fid 0 Albite"}));
  EXPECT_EQ(selectedLines(), (QStringList{"St    3 Fid 0 Albite"}));

  // Switching to Unknown enables the name box and fills it with the default name.
  digitize->findChild<QRadioButton*>("OptionUnknown")->click();
  auto* name = digitize->findChild<QLineEdit*>("TextSampleName");
  EXPECT_TRUE(name->isEnabled());
  EXPECT_EQ(name->text(), QStringLiteral("unknown sample"));
  QFocusEvent focusIn(QEvent::FocusIn);
  // A focus-in on the name box selects the whole name. processEvents lets any queued handling of
  // the focus event run before the check.
  QApplication::sendEvent(name, &focusIn);
  QApplication::processEvents();
  EXPECT_EQ(name->selectedText(), QStringLiteral("unknown sample"));
}

}  // namespace
}  // namespace zalto::test

namespace zalto::test {
namespace {

// Export and Import through the window's buttons: the standard position file
// names come up beside each file dialog and go again; the samples come back
// with their points.
TEST_F(AutomateWindowTest, ExportedSamplesComeBackThroughImport) {
  // Type 2 samples are listed as Un, as the check after the import shows.
  addSample(2, 1, "Rim", {{10.5f, -20.25f, 1, 0}, {11.5f, -21.25f, 2, 0}});
  addSample(2, 2, "Core", {{30, 40, 3, 0}});
  open();
  window->activateWindow();
  click("OptionUnknown");
  selectLines({0, 1});
  const QString path = appPath("BOTH.POS");
  // Counts the names windows still visible; it is checked after each file dialog to show that none
  // is left behind.
  auto namesShown = [] {
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "FormSTDPOSNAMES" && w->isVisible()) ++shown;
    return shown;
  };
  // op.files supplies the path the file dialog would return.
  op.files = {path};
  click("CommandExport");
  EXPECT_EQ(namesShown(), 0);
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(op.boxes.back().text, "Position coordinate data exported to " + path);
  ASSERT_EQ(op.fileRequests.size(), 1u);
  EXPECT_TRUE(op.fileRequests[0].filter.contains("*.CSV"));

  // Import with the list emptied first, the file's coordinates as they are.
  op.files = {path};
  // Yes and then the code 7 answer the import's two questions, matching the comment above: the
  // list is emptied first and the coordinates are taken as they are.
  op.answers = {kYes, 7};
  click("CommandImport");
  // 3 is the total number of points read back: two for Rim and one for Core.
  EXPECT_EQ(op.boxes.back().text, "Sample positions imported from " + path + ":  3");
  // The emptied list holds just the two imported samples, both still unknowns.
  EXPECT_EQ(listLines().size(), 2);
  for (const QString& line : listLines()) EXPECT_TRUE(line.startsWith("Un")) << line.toStdString();
  EXPECT_EQ(namesShown(), 0);
}

// The names window beside the file dialogs: none when no standard position
// file is named (an empty window only puzzled), the named files when some
// are, clear of the middle of the screen where the file dialog opens.
TEST_F(AutomateWindowTest, TheStandardNamesWindowShowsOnlyWhenThereAreNames) {
  settings().STDPOS = {};
  // With no name set, no window is made and null comes back.
  EXPECT_EQ(showStdPosFileNamesWindow(nullptr), nullptr);
  settings().STDPOS[1] = QStringLiteral("Silicates");
  settings().STDPOS[3] = QStringLiteral("Oxides");
  // A QPointer, so that the pointer becomes null if the window is deleted on close.
  QPointer<QDialog> names = showStdPosFileNamesWindow(nullptr);
  ASSERT_NE(names, nullptr);
  auto* text = names->findChild<QPlainTextEdit*>(QStringLiteral("TextStdPosNames"));
  ASSERT_NE(text, nullptr);
  // Index 1 becomes STDPOS2.POS and index 3 becomes STDPOS4.POS, the same index-plus-one numbering
  // as above.
  EXPECT_EQ(text->toPlainText(), QStringLiteral("STDPOS2.POS = Silicates\nSTDPOS4.POS = Oxides\n"));
  // The window's frame must not cover the centre of the screen's available area, where the file
  // dialog opens.
  EXPECT_FALSE(names->frameGeometry().contains(names->screen()->availableGeometry().center()));
  names->close();
}

}  // namespace
}  // namespace zalto::test
