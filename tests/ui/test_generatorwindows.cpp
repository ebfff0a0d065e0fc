// The generators' parameter windows, offscreen over the kit's instrument:
// captions, frames and remembered values, the step-box check on leaving the
// box, the polygon boundary from the stage and from typed rows, the traverse
// readouts, the cluster's range checks, Preview storing nothing, and the
// Digitize window's buttons storing a grid with the Automate window hidden.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <memory>

#include "app/ui/windowwiring.h"
#include "automation/ui/automatewindow.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/generators.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/generatorwindows.h"
#include "fiducial/fiducial.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "positiondb/positions.h"
#include "positiondb/standards.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// A status view that records each shown text and whether it is visible. onShow lets a test look at
// other windows at the moment a status appears.
class RecordingStatus final : public StatusView {
 public:
  void showStatus(const QString& text) override {
    texts.push_back(text);
    visible = true;
    if (onShow) onShow();
  }
  void hideStatus() override { visible = false; }
  bool statusVisible() const override { return visible; }
  std::vector<QString> texts;
  bool visible = false;
  std::function<void()> onShow;
};

class GeneratorWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    const MotorLayout layout = MotorLayout::current();
    // With one micron per unit on X and Y, stage units and the step sizes in the windows are the
    // same number.
    tables().MotMicronsPerUnit[static_cast<size_t>(layout.stageMotor(Axis::X))] = 1.0f;
    tables().MotMicronsPerUnit[static_cast<size_t>(layout.stageMotor(Axis::Y))] = 1.0f;
    setStatusView(&status);
    // Every window here generates points for this stored Basalt sample's row.
    row = storeSample(plainSample(SampleTypeUnknown, 1, QStringLiteral("Basalt")));
  }
  void TearDown() override {
    setStatusView(nullptr);
    delete automateWindow();
    ShellFixture::TearDown();
  }
  template <typename T>
  static T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // setText clears the modified flag of a QLineEdit, so it is set again to mimic an operator
  // typing.
  static void type(QWidget* w, const char* name, const QString& text) {
    auto* box = child<QLineEdit>(w, name);
    box->setText(text);
    box->setModified(true);
  }
  // Readouts may be labels or line edits that share an object name, so labels are tried first.
  static QString text(QWidget* w, const char* name) {
    if (auto* label = w->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    return child<QLineEdit>(w, name)->text();
  }
  static QStringList frames(QWidget* w) {
    QStringList titles;
    for (const QGroupBox* g : w->findChildren<QGroupBox*>()) titles << g->title();
    return titles;
  }
  int storedCount() {
    // The number of positions stored for the sample row. A failure reports -1.
    const std::optional<int> n = PositionGetNumberOfRows(row);
    EXPECT_TRUE(n.has_value());
    return n.value_or(-1);
  }

  RecordingDriver driver;
  RecordingStatus status;
  int16_t row = 0;
};

struct WindowCase {
  Generator generator;
  const char* form;
  const char* caption;
  QStringList frames;
};

class EachWindow : public GeneratorWindowTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EachWindow, OpensCentredWholeWithItsCaptionFramesAndHelpKey) {
  const WindowCase& c = GetParam();
  std::unique_ptr<GeneratorWindow> w;
  switch (c.generator) {
    case Generator::RectangularGrid: {
      auto* g = new RectangularGridWindow(row);
      // Each window is loaded before being shown.
      g->load();
      w.reset(g);
      break;
    }
    case Generator::PolygonGrid: {
      auto* g = new PolygonGridWindow(row);
      g->load();
      w.reset(g);
      break;
    }
    case Generator::Traverse: {
      auto* g = new TraverseWindow(row);
      g->load();
      w.reset(g);
      break;
    }
    case Generator::Cluster: {
      auto* g = new ClusterWindow(row);
      g->load();
      w.reset(g);
      break;
    }
  }
  w->show();
  QApplication::processEvents();
  expectCentredAndWhole(*w);
  EXPECT_EQ(w->objectName(), QString::fromLatin1(c.form));
  EXPECT_EQ(w->property("helpKey").toString(), QString::fromLatin1(c.form));
  EXPECT_EQ(w->windowTitle(), QString::fromLatin1(c.caption));
  for (const QString& f : c.frames) EXPECT_TRUE(frames(w.get()).contains(f)) << f.toStdString();
  EXPECT_EQ(child<QPushButton>(w.get(), "CommandPreview")->text(), QStringLiteral("Preview"));
  EXPECT_TRUE(op.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EachWindow,
    ::testing::Values(WindowCase{Generator::RectangularGrid,
                                 "FormGRID",
                                 "Rectangular Grid Parameters",
                                 {"Rectangular Grid Stage Coordinate Corner Points",
                                  "Grid Stage Step Sizes"}},
                      WindowCase{Generator::PolygonGrid,
                                 "FormGRIDP",
                                 "Polygon Grid Parameters",
                                 {"Polygon Grid Stage Coordinate Boundary Points",
                                  "Polygon Grid Options", "Grid Stage Step Sizes"}},
                      WindowCase{Generator::Traverse,
                                 "FormTRAVERSE",
                                 "Linear Traverse Parameters",
                                 {"Enter Stage Coordinates For Traverse End Points",
                                  "Traverse Interpolate Position Options"}},
                      WindowCase{Generator::Cluster,
                                 "FormCLUSTER",
                                 "Digitize Cluster (of Random Points)",
                                 {"Cluster Options", "Cluster Type"}}));

TEST_F(GeneratorWindowTest, TheGridWindowStartsAtTheStageAndRemembersItsSteps) {
  generatorState().Grid.StepX = 10.0f;
  generatorState().Grid.StepY = 20.0f;
  placeStage(driver, 100.0f, 200.0f, 5.0f);
  RectangularGridWindow w(row);
  w.load();
  // Start and stop are both filled from the stage position (100, 200). The steps come from
  // generatorState.
  for (const char* box : {"TextXStart", "TextXStop"}) EXPECT_EQ(text(&w, box), "100");
  for (const char* box : {"TextYStart", "TextYStop"}) EXPECT_EQ(text(&w, box), "200");
  EXPECT_EQ(text(&w, "TextXStep"), "10");
  EXPECT_EQ(text(&w, "TextYStep"), "20");
  placeStage(driver, 200.0f, 300.0f, 5.0f);
  child<QPushButton>(&w, "CommandUpdateStop")->click();
  // Stop moves to (200, 300). X: 100 / 10 + 1 = 11 points. Y: 100 / 20 + 1 = 6 points. Total 11 ×
  // 6 = 66.
  EXPECT_EQ(text(&w, "LabelXDistance"), "100");
  EXPECT_EQ(text(&w, "LabelXPoints"), "11");
  EXPECT_EQ(text(&w, "LabelYPoints"), "6");
  EXPECT_EQ(text(&w, "LabelTotalPoints"), "66");
}

TEST_F(GeneratorWindowTest, AStepBoxIsCheckedWhenLeftNotWhileTyping) {
  RectangularGridWindow w(row);
  w.load();
  // Y gets a valid step, so the only refusal comes from X.
  type(&w, "TextYStep", "1");
  for (const char* typing : {"0", "0.", "0.0", "0.00", "0.001"}) type(&w, "TextXStep", typing);
  EXPECT_TRUE(op.boxes.empty());
  // The check runs only when editing finishes. The intermediate "0" did not trigger it.
  emit child<QLineEdit>(&w, "TextXStep")->editingFinished();
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Grid step size in microns is too small")}));
  // OK checks again and keeps the window open.
  child<QPushButton>(&w, "CommandOK")->click();
  // OK repeats the check and adds a second box.
  EXPECT_EQ(op.boxes.size(), 2u);
  EXPECT_NE(w.result(), QDialog::Accepted);
}

TEST_F(GeneratorWindowTest, PreviewShowsTheGridNumberedOverTheSamplesPointsAndStoresNothing) {
  // This existing point at (-5, -5) should appear as the preview's background.
  ASSERT_TRUE(PositionAddPosition(row, 1, stagePoint(-5.0f, -5.0f)));
  placeStage(driver, 0.0f, 0.0f, 0.0f);
  RectangularGridWindow w(row);
  w.load();
  // Turning off the preview display still fills lastPreview.
  w.setShowPreview(false);
  type(&w, "TextXStop", "100");
  type(&w, "TextYStop", "100");
  type(&w, "TextXStep", "10");
  type(&w, "TextYStep", "10");
  w.previewButton()->click();
  ASSERT_TRUE(w.lastPreview().has_value());
  const PositionPlotData& plot = *w.lastPreview();
  // 0 to 100 in steps of 10 gives 11 × 11 = 121 points, numbered from "1".
  ASSERT_EQ(plot.Points.size(), 121u);
  EXPECT_EQ(plot.Points[0].Label, "1");
  EXPECT_EQ(plot.Points[11].Label, "12");
  EXPECT_EQ(plot.Points[11].X, 100.0);  // the second row walks back
  ASSERT_EQ(plot.Background.size(), 1u);
  EXPECT_EQ(plot.Background[0].X, -5.0);
  EXPECT_EQ(storedCount(), 1);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(GeneratorWindowTest, ThePolygonBoundaryComesFromTheStageAndFromTypedRows) {
  settings().InterfaceType = 0;
  PolygonGridWindow w(row);
  w.load();
  EXPECT_FALSE(child<QPushButton>(&w, "CommandTest")->isHidden());
  const float corners[3][2] = {{0, 0}, {40, 0}, {40, 40}};
  for (const auto& c : corners) {
    placeStage(driver, c[0], c[1], 1.0f);
    child<QPushButton>(&w, "CommandAddBoundary")->click();
  }
  // Each boundary point added from the stage beeps once.
  EXPECT_EQ(op.beeps, 3);
  QTableWidget* grid = w.boundaryGrid();
  ASSERT_EQ(grid->rowCount(), 4);  // three points and the row to type into
  EXPECT_EQ(grid->item(2, 0)->text(), "3");
  // Typing X, Y and Z into the empty last row adds a fourth point. Events are processed before
  // Boundary is read.
  grid->item(3, 1)->setText("0");
  grid->item(3, 2)->setText("40");
  grid->item(3, 3)->setText("1");
  QApplication::processEvents();
  const BoundaryPoints& b = generatorState().Boundary;
  ASSERT_EQ(b.count(), 4);
  EXPECT_EQ(b.Y[3], 40.0f);
  EXPECT_EQ(b.Z[3], 1.0f);

  type(&w, "TextXStep", "10");
  type(&w, "TextYStep", "10");
  child<QRadioButton>(&w, "OptionAveragedZ")->setChecked(true);
  child<QPushButton>(&w, "CommandCalculate")->click();
  GeneratorSink counting;
  const std::optional<int> counted = DigitizeCalculate(GridKind::Polygon, counting);
  ASSERT_TRUE(counted.has_value());
  // The 40 by 40 square stepped every 10 has 3 × 3 = 9 interior points, at 10, 20 and 30 on each
  // axis.
  EXPECT_GE(*counted, 9);  // the points well inside, and those of the outline that count
  EXPECT_EQ(text(&w, "LabelTotalPoints"), QString::number(*counted));
  EXPECT_TRUE(w.report().startsWith("Determinate: ")) << w.report().toStdString();
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(GeneratorWindowTest, TheTraverseWindowFollowsItsModeAndShowsWhatIsLeft) {
  generatorState().Traverse.Step = 30.0f;
  generatorState().Traverse.Points = 3;
  generatorState().Traverse.StepMode = true;
  placeStage(driver, 0.0f, 0.0f, 0.0f);
  TraverseWindow w(row);
  w.load();
  EXPECT_TRUE(child<QRadioButton>(&w, "OptionStep")->isChecked());
  type(&w, "TextXStop", "100");
  // Step mode: 100 / 30 gives 3 whole steps, so 4 points with 100 - 90 = 10 microns left over.
  w.recompute();
  EXPECT_EQ(text(&w, "LabelMicrons"), "100");
  EXPECT_EQ(text(&w, "TextPoints"), "4");
  EXPECT_FALSE(child<QLineEdit>(&w, "TextPoints")->isEnabled());
  EXPECT_NEAR(text(&w, "LabelMicronsRemaining").toDouble(), 10.0, 1e-3);
  // The window says what is stored: four points a third of the way apart.
  EXPECT_EQ(text(&w, "LabelStoredSpacing"),
            "Stores 4 points evenly spaced 33.33333 microns apart, end to end");
  // Points mode swaps which of the two boxes is editable.
  child<QRadioButton>(&w, "OptionPoints")->setChecked(true);
  EXPECT_TRUE(child<QLineEdit>(&w, "TextPoints")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(&w, "TextStep")->isEnabled());
}

TEST_F(GeneratorWindowTest, TheClusterWindowShowsItsDefaultsAndRefusesOutOfRange) {
  ClusterWindow w(row);
  w.load();
  EXPECT_EQ(text(&w, "TextPoints"), "50");
  EXPECT_EQ(text(&w, "TextMinimumDistance"), "5");
  EXPECT_EQ(text(&w, "TextBoundaryPoints"), "50");
  EXPECT_EQ(text(&w, "TextDiameter"), "200");
  EXPECT_EQ(text(&w, "TextWidth"), "200");
  EXPECT_TRUE(child<QRadioButton>(&w, "OptionRound")->isChecked());
  // 10001 is one above the 10000 limit, so OK refuses and the window stays open.
  type(&w, "TextPoints", "10001");
  w.okButton()->click();
  EXPECT_NE(w.result(), QDialog::Accepted);
  EXPECT_EQ(op.texts(), (std::vector<QString>{QStringLiteral(
                            "Number of Cluster Points are out of range (must be between 1 and "
                            "10000)")}));
}

TEST_F(GeneratorWindowTest, TheDigitizeWindowStoresAGridWithTheAutomateWindowHidden) {
  installWindowHooks();  // the generators hide the Automate window through these
  AutomateWindow* automate = showAutomateWindow(nullptr);
  ASSERT_NE(automate, nullptr);
  ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate->model()));
  automate->render();
  automate->findChild<QPushButton*>("CommandDigitize")->click();
  DigitizeWindow* digitize = automate->digitizeWindow();
  ASSERT_NE(digitize, nullptr);
  EXPECT_TRUE(child<QPushButton>(digitize, "CommandRectangularGrid")->isEnabled());
  placeStage(driver, 0.0f, 0.0f, 2.0f);
  // Replaces the modal grid window with one driven in place: 0 to 100 in steps of 10, OK, and
  // accepted when it is accepted.
  digitize->setGeneratorWindowOpener([](Generator g, int16_t sampleRow, QWidget* parent) {
    EXPECT_EQ(g, Generator::RectangularGrid);
    RectangularGridWindow w(sampleRow, parent);
    w.load();
    w.findChild<QLineEdit*>("TextXStop")->setText("100");
    w.findChild<QLineEdit*>("TextYStop")->setText("100");
    w.findChild<QLineEdit*>("TextXStep")->setText("10");
    w.findChild<QLineEdit*>("TextYStep")->setText("10");
    w.okButton()->click();
    return w.result() == QDialog::Accepted;
  });
  std::vector<bool> automateShown;
  // Records, each time a status appears, whether the Automate window is showing, and checks that
  // the Digitize window is disabled then.
  status.onShow = [&] {
    automateShown.push_back(automate->isVisible());
    EXPECT_FALSE(digitize->isEnabled());  // no second generation or point meanwhile
  };
  child<QPushButton>(digitize, "CommandRectangularGrid")->click();
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(storedCount(), 121);
  // With these 121 points, status appears for positions 1 and 101.
  EXPECT_EQ(status.texts, (std::vector<QString>{QStringLiteral("Digitizing position 1 of 121"),
                                                QStringLiteral("Digitizing position 101 of 121")}));
  EXPECT_EQ(automateShown, (std::vector<bool>{false, false}));
  // Afterwards the Automate window is shown again, Digitize is enabled and the status is hidden.
  EXPECT_TRUE(automate->isVisible());
  EXPECT_TRUE(digitize->isEnabled());
  EXPECT_FALSE(status.visible);
  EXPECT_EQ(automate->model().Grid.Rows.size(), 121u);
  // 50 is the middle of the 0 to 100 grid.
  EXPECT_EQ(automate->model().BeamCenter[0], 50.0f);
}

}  // namespace
}  // namespace zalto::test
