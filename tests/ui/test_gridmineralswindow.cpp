// The Grid Minerals window, offscreen, over the kit's instrument: where it
// opens, its controls and captions, the enabling by mode and by run, and a
// grid run and a scan run driven by key events as the operator types them.

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>

#include "automation/gridminerals.h"
#include "automation/gridmineralsrun.h"
#include "automation/ui/gridmineralswindow.h"
#include "base/log.h"
#include "base/runflags.h"
#include "capturelog.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "motion/moveengine.h"
#include "recordingdriver.h"
#include "shellfixture.h"
#include "transform/phasestatistics.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

using namespace std::chrono_literals;

// Every test here starts with the kit's motor tables loaded, moves followed, the instrument
// enabled and the stage read at X 100, Y 200, Z 0. That is why the opening test finds "100" in
// TextStartX and "200" in TextStopY.
class GridMineralsWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(loadKitInstrument(dir->path(), KitTables::Motors));
    followMoves(driver);
    enableInstrument(driver);
    placeStage(driver, 100.0f, 200.0f, 0.0f);
    // Where the position timer last saw the stage.
    ASSERT_TRUE(RealTimeGetAllPositions());
  }
  // The in-progress flag is cleared before the window is deleted, so a test that ends mid-run does
  // not leave the run standing for the next test or for the window's own teardown.
  void TearDown() override {
    runFlags().GridMineralsInProgress = false;
    delete gridMineralsWindow();
    ShellFixture::TearDown();
  }

  // The window is made the active one so that key presses reach it, and so that the keyboard-loss
  // test has an activation to take away.
  void open() {
    window = showGridMineralsWindow(nullptr);
    ASSERT_NE(window, nullptr);
    QApplication::setActiveWindow(window);
  }
  // A missing child is reported by its object name through a non-fatal EXPECT, and whatever
  // findChild returned is handed back to the caller.
  template <typename T>
  T* child(const QString& name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  void click(const QString& name) { child<QAbstractButton>(name)->click(); }
  void type(const QString& box, const QString& text) { child<QLineEdit>(box)->setText(text); }
  // Both the name and the hot key are filled in before Add is pressed, in the order the operator
  // would use. Each call adds one row to ListMinerals and one to ListHotKeys.
  void addPhase(const QString& name, const QString& key) {
    type("TextMineral", name);
    child<QComboBox>("ComboHotKey")->setEditText(key);
    click("CommandAddMineral");
  }
  // A key as the window system delivers it to the widget with the keyboard.
  void key(QEvent::Type type, int code, bool autoRepeat = false) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent event(type, code, Qt::NoModifier, QString(QChar(code).toLower()), autoRepeat);
    QApplication::sendEvent(target, &event);
  }
  // This helper runs at most 200 position ticks, each 200 ms of simulated time, which is 40 s in
  // all. It stops once the run waits for a phase key with the stage at rest, or once the run has
  // ended. In scan mode the moving flag is ignored, because the stage travels during the scan
  // itself.
  void ticksToWaiting() {
    for (int i = 0; i < 200 && runFlags().GridMineralsInProgress; ++i) {
      const bool moving = runFlags().MoveInProgress && !gridMineralsState().settings.UseScanMatrix;
      if (gridMineralsState().WaitingForPhaseKey && !moving) return;
      (void)MovePositionTick();
      pump.advance(200ms);
    }
  }
  // A cell with no item reads as an empty string, so comparing it with an expected figure fails
  // the test rather than crashing it.
  QString cell(int row, int column) {
    QTableWidgetItem* item = child<QTableWidget>("GridResults")->item(row, column);
    return item ? item->text() : QString();
  }

  // The driver records each instrument call as text in driver.calls, which the scan test searches
  // for the PauseMotor calls.
  RecordingDriver driver;
  GridMineralsWindow* window = nullptr;
  // This captures the log, so a test can tell whether a run wrote its "Grid Minerals Results:"
  // block.
  CapturedLog log;
};

TEST_F(GridMineralsWindowTest, OpensCentredAndWholeWithEveryCaption) {
  open();
  expectCentredAndWhole(*window);
  EXPECT_EQ(window->windowTitle(), "Grid Minerals");
  EXPECT_EQ(window->objectName(), "FormGRIDMIN");
  EXPECT_EQ(window->property("helpKey").toString(), "FormGRIDMIN");
  EXPECT_EQ(child<QGroupBox>("FrameHotKeys")->title(), "Mineral Identification \"Hot Keys\"");
  EXPECT_EQ(child<QGroupBox>("FrameGridOptions")->title(), "Grid Options");
  EXPECT_EQ(child<QGroupBox>("FrameGridArea")->title(), "Grid Area");
  const std::pair<const char*, const char*> captions[] = {
      {"CommandAddMineral", "Add Mineral or Phase >>"},
      {"CommandClearAll", "Clear All"},
      {"CommandLoadHotKeys", "Load Hot Keys"},
      {"CommandSaveHotKeys", "Save Hot Keys"},
      {"OptionGridMatrix", "Use X and Y Grid Matrix"},
      {"OptionScanMatrix", "Use X or Y Scan Matrix"},
      {"OptionScanX", "Scan in X Direction"},
      {"OptionScanY", "Scan in Y Direction"},
      {"CheckSerpentine", "Serpentine Motion"},
      {"CheckUseConfirm", "Use Confirm"},
      {"CheckUseBeamBlank", "Use Beam Blank"},
      {"CommandUpdateStart", "Update Start"},
      {"CommandUpdateStop", "Update Stop"},
      {"CommandCopy", "Copy"},
      {"CommandSaveResults", "Save Results"},
      {"CommandRun", "Run"},
      {"CommandCancel", "Cancel"},
      {"CommandClose", "Close"},
  };
  // The button's object name goes into each failure message, so a wrong caption points at its
  // button.
  for (const auto& [name, caption] : captions)
    EXPECT_EQ(child<QAbstractButton>(QLatin1String(name))->text(), QLatin1String(caption)) << name;
  QComboBox* keys = child<QComboBox>("ComboHotKey");
  // There is one hot-key entry per letter, "a" through "z", 26 in all.
  ASSERT_EQ(keys->count(), 26);
  EXPECT_EQ(keys->itemText(0), "a");
  EXPECT_EQ(keys->itemText(25), "z");
  // The remembered defaults, the corners from the stage, the kit's phases.
  EXPECT_TRUE(child<QRadioButton>("OptionGridMatrix")->isChecked());
  EXPECT_TRUE(child<QRadioButton>("OptionScanY")->isChecked());
  EXPECT_EQ(child<QLineEdit>("TextSpeed")->text(), "50");
  EXPECT_EQ(child<QLineEdit>("TextScanLines")->text(), "50");
  EXPECT_EQ(child<QLineEdit>("TextStartX")->text(), "100");
  EXPECT_EQ(child<QLineEdit>("TextStopY")->text(), "200");
  // The Ready label stays greyed while no run is going. The grid test below shows it enabled
  // during a run and greyed again afterwards.
  EXPECT_FALSE(child<QLabel>("LabelReady")->isEnabled());
  EXPECT_EQ(child<QLabel>("LabelReady")->text(), "Ready");
}

// Grid mode counts points, so speed and serpentine are off and points per line is on. Scan mode
// counts grains along lines, so the column heading changes and the enabling flips.
TEST_F(GridMineralsWindowTest, TheModeChoosesControlsAndHeadings) {
  open();
  QTableWidget* results = child<QTableWidget>("GridResults");
  EXPECT_EQ(results->horizontalHeaderItem(1)->text(), "Points");
  EXPECT_FALSE(child<QLineEdit>("TextSpeed")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("CheckSerpentine")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>("TextScanPoints")->isEnabled());
  click("OptionScanMatrix");
  EXPECT_EQ(results->horizontalHeaderItem(1)->text(), "Grains");
  EXPECT_EQ(results->horizontalHeaderItem(5)->text(), "Average");
  EXPECT_TRUE(child<QLineEdit>("TextSpeed")->isEnabled());
  EXPECT_TRUE(child<QToolButton>("UpDownSpeedUp")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>("CheckSerpentine")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>("TextScanPoints")->isEnabled());
  // From 95, one press of the up arrow leaves the speed at 100.
  type("TextSpeed", "95");
  click("UpDownSpeedUp");
  EXPECT_EQ(child<QLineEdit>("TextSpeed")->text(), "100");
  // The total is stop minus start, 70 − 10 = 60, shown with two decimals. The micron field reads
  // the same 60.00 here.
  type("TextStartX", "10");
  type("TextStopX", "70");
  EXPECT_EQ(child<QLineEdit>("TextTotalX")->text(), "60.00");
  EXPECT_EQ(child<QLineEdit>("TextMicronsX")->text(), "60.00");
}

// Three quartz points and one feldspar point on a 2 x 2 grid, counted by the
// operator's key presses; the run's enabling, the results, intervals and
// chart after each key, and the closing rule while the run goes on.
TEST_F(GridMineralsWindowTest, AGridRunIsCountedByKeys) {
  open();
  // The single Yes answers Clear All's confirmation, which empties the kit's phases so that only
  // the two added below remain.
  op.answers.push_back(Answer::Yes);
  click("CommandClearAll");
  addPhase("quartz", "q");
  addPhase("feldspar", "f");
  EXPECT_EQ(child<QListWidget>("ListMinerals")->count(), 2);
  EXPECT_EQ(child<QListWidget>("ListHotKeys")->item(1)->text(), "f");
  type("TextStartX", "0");
  type("TextStartY", "0");
  type("TextStopX", "100");
  type("TextStopY", "100");
  // Two lines of two points on a 0–100 square make four points, one key each.
  type("TextScanLines", "2");
  type("TextScanPoints", "2");
  // Run asks where the disk log goes: a cancel starts nothing.
  op.files.push_back(std::nullopt);
  click("CommandRun");
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  op.files.push_back(appPath("GRID.OUT"));
  click("CommandRun");
  ASSERT_TRUE(runFlags().GridMineralsInProgress);
  EXPECT_TRUE(logState().DiskLogOn);
  EXPECT_FALSE(child<QPushButton>("CommandRun")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("CommandClose")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("CommandCancel")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>("TextStartX")->isEnabled());
  EXPECT_TRUE(child<QLabel>("LabelReady")->isEnabled());

  // A close during a run is refused: the window stays visible and a message box tells the operator
  // to cancel first.
  window->close();
  EXPECT_TRUE(window->isVisible());
  ASSERT_FALSE(op.boxes.empty());
  EXPECT_EQ(op.boxes.back().text,
            "Please cancel the grid minerals before closing the Grid Minerals window");

  // This is one pass per grid point: wait until the run asks for a key, then press and hold it.
  // The final tally (quartz 3, feldspar 1) shows each held key counted once.
  for (int code : {Qt::Key_Q, Qt::Key_Q, Qt::Key_F, Qt::Key_Q}) {
    ticksToWaiting();
    EXPECT_EQ(child<QLabel>("LabelReady")->text(), "Ready");
    key(QEvent::KeyPress, code);
    // Held long enough to repeat, the repeats marked or (as some window
    // systems send them) not: nothing more is counted.
    key(QEvent::KeyRelease, code, true);
    // This is an auto-repeat press with no matching release yet.
    key(QEvent::KeyPress, code, true);
    // The unmarked release and press that follow stand for repeats that some window systems
    // deliver without the flag.
    key(QEvent::KeyRelease, code);
    key(QEvent::KeyPress, code);
    // Nothing has been taken while the key is still down, so the label still reads Ready.
    EXPECT_EQ(child<QLabel>("LabelReady")->text(), "Ready");
    key(QEvent::KeyRelease, code);
    // The label turns to Wait only after the final release. Because that may come through the
    // event loop, the test polls for up to a second.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>("LabelReady")->text(), QStringLiteral("Wait"), 1000);
  }
  // After the fourth point no further point remains, so the run ends.
  ticksToWaiting();
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  // Quartz is 3 of 4 points, 75.00 percent, and feldspar 1 of 4, 25.00 percent. Both are
  // right-aligned to eight characters.
  EXPECT_EQ(cell(0, 1), "3");
  EXPECT_EQ(cell(0, 2), "   75.00");
  EXPECT_EQ(cell(1, 2), "   25.00");
  // The interval column for quartz is the figure computed from 3 points out of 4.
  EXPECT_EQ(child<QTableWidget>("GridIntervals")->item(0, 1)->text(), "30.06 - 95.44");
  QChart* chart = child<QChartView>("ChartFractions")->chart();
  ASSERT_NE(chart, nullptr);
  auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().at(0));
  ASSERT_NE(bars, nullptr);
  // The first bar of the first set shows quartz's 75 percent.
  EXPECT_DOUBLE_EQ(bars->barSets().at(0)->at(0), 75.0);
  EXPECT_TRUE(log.all().contains("Grid Minerals Results:"));
  EXPECT_TRUE(child<QPushButton>("CommandRun")->isEnabled());
  EXPECT_FALSE(child<QLabel>("LabelReady")->isEnabled());

  click("CommandCopy");
  // The copy is tab-separated, with a tab after each field and CRLF after each row, and a heading
  // row first.
  EXPECT_EQ(op.clipboard,
            "Mineral\tPoints\t%Points\t\r\nquartz\t3\t   75.00\t\r\nfeldspar\t1\t   25.00\t\r\n");
  const QString csv = appPath("RESULTS.CSV");
  op.files.push_back(csv);
  click("CommandSaveResults");
  EXPECT_EQ(readFile(csv), GridMineralsResultsCsv());
}

// The file buttons ask through the common dialogs: the hot keys as a data
// file, the results as a CSV file; a save asks before replacing a file and
// writes the new one whole.
TEST_F(GridMineralsWindowTest, TheFileButtonsAskThroughTheCommonDialogs) {
  open();
  addPhase("quartz", "q");
  const QString keys = GridMineralsDefaultHotKeyFile();
  const QString results = appPath("RESULTS.CSV");
  // The dialog answers are used up in click order: the hot-key file for the save, the same file
  // for the load, and the CSV path for the results.
  op.files = {keys, keys, results};
  click("CommandSaveHotKeys");
  click("CommandLoadHotKeys");
  click("CommandSaveResults");
  ASSERT_EQ(op.fileRequests.size(), 3u);
  const struct {
    FileDialogRequest::Kind kind;
    const char* title;
    const char* extension;
    QString proposed;
  } asked[] = {
      {FileDialogRequest::Kind::Save, "Open File To Save ASCII Data To", "DAT", keys},
      {FileDialogRequest::Kind::Open, "Open File To Read ASCII Data From", "DAT", keys},
      {FileDialogRequest::Kind::Save, "Open File To Save CSV Data To", "CSV", "untitled.csv"},
  };
  for (size_t i = 0; i < std::size(asked); ++i) {
    SCOPED_TRACE(asked[i].title);
    const FileDialogRequest& r = op.fileRequests[i];
    EXPECT_EQ(r.kind, asked[i].kind);
    EXPECT_EQ(r.title, asked[i].title);
    EXPECT_EQ(r.defaultExtension, asked[i].extension);
    EXPECT_EQ(r.proposedName, asked[i].proposed);
    // Only the save dialogs ask before replacing a file.
    EXPECT_EQ(r.overwritePrompt, asked[i].kind == FileDialogRequest::Kind::Save);
  }
  // With no boxes shown, loading the file just saved gives back the single quartz phase.
  EXPECT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  ASSERT_EQ(gridMineralsState().phases.size(), 1u);
  EXPECT_EQ(gridMineralsState().phases[0].Name, "quartz");
  EXPECT_EQ(readFile(results), GridMineralsResultsCsv());
}

// Long phase names, counted, in both modes: the chart names every phase in
// full on its upright axis, with the room each name needs beside the bars.
TEST_F(GridMineralsWindowTest, TheChartShowsWholePhaseNames) {
  open();
  op.answers.push_back(Answer::Yes);
  click("CommandClearAll");
  const QStringList names = {"plagioclase", "K-feldspar",   "clinopyroxene", "orthopyroxene",
                             "quartz",      "hornblende",   "magnetite",     "ilmenite",
                             "apatite",     "Fe-Ti oxides", "biotite",       "garnet"};
  // Each phase takes the letter at its own position in this string as its hot key, for example "q"
  // for quartz, the fifth name.
  const QString keys = QStringLiteral("pkcoqhmiafbg");
  for (int i = 0; i < names.size(); ++i) addPhase(names[i], keys.mid(i, 1));
  ASSERT_EQ(gridMineralsState().phases.size(), size_t(names.size()));
  // Counts run 1 to 12 and lengths 10 to 120, so every phase has a bar. The statistics are then
  // recomputed from these figures before the chart is drawn.
  int count = 1;
  for (GridPhase& phase : gridMineralsState().phases) {
    phase.Count = count;
    phase.Length = 10.0f * float(count++);
  }
  recomputePhaseStatistics(gridMineralsState().phases);
  for (const char* mode : {"OptionGridMatrix", "OptionScanMatrix"}) {
    SCOPED_TRACE(mode);
    click(mode);
    // The chart is rebuilt from the current phases in each mode, and processEvents lets the view
    // lay it out before it is measured.
    window->resultsChanged();
    auto* view = child<QChartView>("ChartFractions");
    QApplication::processEvents();
    QChart* chart = view->chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(qobject_cast<QHorizontalBarSeries*>(chart->series().at(0)), nullptr);
    // The last category axis among the vertical axes is kept; the test expects exactly this axis
    // to carry the phase names.
    QBarCategoryAxis* categories = nullptr;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
      if (auto* c = qobject_cast<QBarCategoryAxis*>(axis)) categories = c;
    ASSERT_NE(categories, nullptr) << "the names are not on the upright axis";
    EXPECT_EQ(categories->categories(), names);
    EXPECT_EQ(categories->alignment(), Qt::AlignLeft);
    // The names stand left of the bars, and the widest of them fits there.
    const QFontMetrics metrics(categories->labelsFont());
    int widest = 0;
    for (const QString& name : names) widest = std::max(widest, metrics.horizontalAdvance(name));
    // The gap between the chart's left edge and the plot area must be at least the pixel width of
    // the widest name, measured in the axis label font.
    EXPECT_GE(chart->plotArea().left() - chart->geometry().left(), double(widest));
    // Every name is drawn as it is, none elided.
    QStringList drawn;
    for (QGraphicsItem* item : view->scene()->items())
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
        if (text->isVisible()) drawn << text->toPlainText();
    for (const QString& name : names) EXPECT_TRUE(drawn.contains(name)) << name.toStdString();
    for (const QString& label : drawn) {
      // Both the three-dot form and the single ellipsis character (U+2026) count as an elided
      // label.
      EXPECT_FALSE(label.contains(QStringLiteral("...")) || label.contains(QChar(0x2026)))
          << label.toStdString();
    }
  }
}

// A scan line creeps while F is held; losing the keyboard releases it.
TEST_F(GridMineralsWindowTest, AScanInterceptEndsWhenTheWindowLosesTheKeyboard) {
  open();
  addPhase("feldspar", "f");
  // This is scan mode over the same 0–100 square in two lines; with one phase, F is the only key.
  click("OptionScanMatrix");
  type("TextStartX", "0");
  type("TextStartY", "0");
  type("TextStopX", "100");
  type("TextStopY", "100");
  type("TextScanLines", "2");
  op.files.push_back(appPath("SCAN.OUT"));
  click("CommandRun");
  ticksToWaiting();
  ASSERT_TRUE(gridMineralsState().WaitingForPhaseKey);
  // Clearing the recorded calls first means the calls checked below come only from the key press
  // and the deactivation.
  driver.calls.clear();
  key(QEvent::KeyPress, Qt::Key_F);
  EXPECT_TRUE(gridMineralsState().KeyHeld);
  const int x = MotorLayout::current().stageMotor(Axis::X);
  // Pressing F makes the driver record a PauseMotor call on the stage's X motor with false and 50
  // as arguments.
  EXPECT_TRUE(driver.calls.contains(QStringLiteral("PauseMotor(%1,false,50)").arg(x)));
  // This puts the stage at X 30 as if it had crept there while F was held.
  placeStage(driver, 30.0f, 0.0f, 0.0f);
  QEvent deactivate(QEvent::ActivationChange);
  QApplication::setActiveWindow(nullptr);
  // The activation change is sent with no active window, as when the operator switches away with F
  // still down.
  QApplication::sendEvent(window, &deactivate);
  EXPECT_FALSE(gridMineralsState().KeyHeld);
  EXPECT_TRUE(driver.calls.contains(QStringLiteral("PauseMotor(%1,true,50)").arg(x)));
  EXPECT_EQ(gridMineralsState().phases.at(0).Count, 1);
  // One grain is counted, and its length is the 30 the stage moved from the line's start at 0.
  EXPECT_FLOAT_EQ(gridMineralsState().phases.at(0).Length, 30.0f);
  // The results grid shows figures only; the keys a run takes never select it.
  auto* results = child<QTableWidget>("GridResults");
  // Select-all has no effect, so the results table keeps no selection even while run keys arrive.
  results->selectAll();
  EXPECT_TRUE(results->selectedItems().isEmpty());
  click("CommandCancel");
  EXPECT_FALSE(runFlags().GridMineralsInProgress);
  // A cancelled run writes no results block to the log.
  EXPECT_FALSE(log.all().contains("Grid Minerals Results:"));
}

}  // namespace
}  // namespace zalto::test
