// The stage map window, offscreen, over the kit's instrument (X, Y, Z) with
// a recording driver, showing the demo's two holder pictures: the round
// holder over -25,000 to 25,000 on both axes, the thin-section holder over
// -25,000 to 25,000 by -20,000 to 20,000.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "app/ui/windowwiring.h"
#include "app/wiring.h"
#include "appdir/kitmetafile.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/generatorwindows.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/metafilesvg.h"
#include "motion/moveengine.h"
#include "motion/stagemap.h"
#include "motion/ui/stagemapwindow.h"
#include "positiondb/ui/positionwindow.h"
#include "recordingdriver.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// A pixel of the pen (black, anti-aliased at its edges) or of a fill.
bool dark(QRgb c) { return qGray(c) < 100; }
bool white(QRgb c) { return qGray(c) > 245; }

QByteArray metafileToSvgBytes(const QByteArray& metafile) {
  const MetafileSvg svg = metafileToSvg(
      reinterpret_cast<const unsigned char*>(metafile.constData()), size_t(metafile.size()));
  EXPECT_TRUE(svg.ok) << svg.error;
  return QByteArray(svg.svg.data(), qsizetype(svg.svg.size()));
}

class StageMapWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    ASSERT_TRUE(loadKitOnDemoInterface(dir->path()));
    Settings& s = settings();
    runFlags().BeamOn = true;
    writeFile(appPath(KitRoundHolderFile), kitRoundHolderMetafile());
    writeFile(appPath(KitThinSectionHolderFile), kitThinSectionHolderMetafile());
    s.StageBitMapCount = 2;
    s.StageBitMapFile = {KitRoundHolderFile, KitThinSectionHolderFile};
    s.StageBitMapXmin = {-25000.0f, -25000.0f};
    s.StageBitMapXmax = {25000.0f, 25000.0f};
    s.StageBitMapYmin = {-25000.0f, -20000.0f};
    s.StageBitMapYmax = {25000.0f, 20000.0f};
    instrumentState().CurrentStageBitMap = 1;
    placeStage(driver, 0.0f, 0.0f, 10.0f);
    followMoves(driver);
    enableInstrument(driver);
    window = showStageMapWindow(nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    PositionWindow::stageMapOpener() = {};
    DigitizeWindow::stageMapOpener() = {};
    PolygonGridWindow::stageMapOpener() = {};
    delete stageMapWindow();
    resetMoveEngine();
    ShellFixture::TearDown();
  }
  template <typename T>
  T* child(const char* name) {
    T* w = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The window point of a stage point on the shown map.
  QPoint at(float x, float y) {
    const QRect area = window->pictureRect();
    const auto p = MoveStageMapConvert(StageMapMode::StageToWindow, {x, y},
                                       *MoveStageMapRect(instrumentState().CurrentStageBitMap),
                                       float(area.width()), float(area.height()));
    return area.topLeft() + QPoint(qRound(p->x), qRound(p->y));
  }

  RecordingDriver driver;
  StageMapWindow* window = nullptr;
};

TEST_F(StageMapWindowTest, OpensCentredAndWholeWithTheFirstMap) {
  expectCentredAndWhole(*window);
  EXPECT_EQ(window->windowTitle(), "Stage Map (click to move)");
  auto* list = child<QComboBox>("ComboStageBitMap");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(1), KitThinSectionHolderFile);
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(child<QPushButton>("CommandFaraday")->text(), "Insert Faraday");
  EXPECT_EQ(window->clientSize().width(), window->clientSize().height());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StageMapWindowTest, TheDemoPicturesDrawTheirOutlinesWhereTheFilesPutThem) {
  // Round holder: a disc from 200 to 4,800 of 5,000 units, pen 30 units.
  const QImage round =
      MoveStageMapRender(metafileToSvgBytes(kitRoundHolderMetafile()), QSize(500, 500)).toImage();
  EXPECT_TRUE(white(round.pixel(5, 250)));   // outside the disc
  EXPECT_TRUE(dark(round.pixel(20, 250)));   // its outline at 200 units
  EXPECT_TRUE(dark(round.pixel(480, 250)));  // and at 4,800
  EXPECT_TRUE(dark(round.pixel(250, 20)));
  EXPECT_FALSE(white(round.pixel(40, 250)));  // the holder's grey body
  EXPECT_TRUE(white(round.pixel(2, 2)));

  // Thin-section holder: a plate from 100 to 4,900 by 100 to 3,900 of
  // 5,000 by 4,000 units; the first section from y 400 to 1,900.
  const QImage thin =
      MoveStageMapRender(metafileToSvgBytes(kitThinSectionHolderMetafile()), QSize(500, 400))
          .toImage();
  EXPECT_TRUE(white(thin.pixel(4, 200)));
  EXPECT_TRUE(dark(thin.pixel(10, 200)));
  EXPECT_TRUE(dark(thin.pixel(490, 200)));
  EXPECT_TRUE(dark(thin.pixel(100, 40)));    // the section's top edge
  EXPECT_TRUE(white(thin.pixel(100, 80)));   // inside the section
  EXPECT_FALSE(white(thin.pixel(100, 20)));  // the plate between
}

TEST_F(StageMapWindowTest, ThePictureIsRenderedOncePerMapAndSize) {
  const int before = window->pictureRenders();
  (void)window->grab();
  (void)window->grab();
  EXPECT_LE(window->pictureRenders() - before, 1);
  EXPECT_EQ(window->picture().size(), window->clientSize());
  const int rendered = window->pictureRenders();
  window->resize(window->pictureRect().left() + 400, 400);
  (void)window->grab();
  (void)window->grab();
  EXPECT_EQ(window->pictureRenders(), rendered + 1);
  EXPECT_EQ(window->picture().size(), QSize(400, 400));
}

TEST_F(StageMapWindowTest, TheMarkerFollowsAResize) {
  ASSERT_TRUE(window->marker());
  window->resize(window->pictureRect().left() + 300, 300);
  QApplication::processEvents();
  ASSERT_EQ(window->clientSize(), QSize(300, 300));
  ASSERT_TRUE(window->marker());
  EXPECT_FLOAT_EQ(window->marker()->x, 150.0f);
  EXPECT_FLOAT_EQ(window->marker()->y, 150.0f);
  // The marker timer converts the last known position; nothing is read.
  instrumentState().MotorPosition[kStageX] = 12500.0f;
  instrumentState().MotorPosition[kStageY] = 12500.0f;
  driver.calls.clear();
  window->markerTick();
  EXPECT_FLOAT_EQ(window->marker()->x, 225.0f);
  EXPECT_FLOAT_EQ(window->marker()->y, 75.0f);
  EXPECT_TRUE(driver.calls.isEmpty());
}

TEST_F(StageMapWindowTest, AClickMovesXAndYThere) {
  const QPoint click = at(10000.0f, -5000.0f);
  QTest::mouseClick(window, Qt::LeftButton, {}, click);
  ASSERT_TRUE(runFlags().MoveInProgress);
  const MoveRequest& r = moveRequest();
  const QRect area = window->pictureRect();
  const QPoint inside = click - area.topLeft();
  const auto expected =
      MoveStageMapConvert(StageMapMode::WindowToStage, {float(inside.x()), float(inside.y())},
                          *MoveStageMapRect(1), float(area.width()), float(area.height()));
  EXPECT_TRUE(r.MoveFlag[kStageX]);
  EXPECT_TRUE(r.MoveFlag[kStageY]);
  EXPECT_FALSE(r.MoveFlag[kStageZ]);
  EXPECT_FLOAT_EQ(r.MoveTarget[kStageX], expected->x);
  EXPECT_FLOAT_EQ(r.MoveTarget[kStageY], expected->y);
  EXPECT_NEAR(r.MoveTarget[kStageX], 10000.0f, 100.0f);
  EXPECT_NEAR(r.MoveTarget[kStageY], -5000.0f, 100.0f);
}

TEST_F(StageMapWindowTest, AClickDuringAMoveOrARunIsIgnored) {
  bool RunFlags::*const flags[] = {&RunFlags::MoveInProgress, &RunFlags::AutomateInProgress,
                                   &RunFlags::GridMineralsInProgress};
  for (bool RunFlags::*flag : flags) {
    resetMoveEngine();
    resetRunFlags();
    runFlags().*flag = true;
    driver.calls.clear();
    QTest::mouseClick(window, Qt::LeftButton, {}, at(10000.0f, 10000.0f));
    for (int m = 1; m <= MaxMotors; ++m) EXPECT_FALSE(moveRequest().MoveFlag[m]) << m;
    EXPECT_TRUE(driver.calls.isEmpty());
  }
}

TEST_F(StageMapWindowTest, ThePointerShowsTheStageCoordinates) {
  const QRectF area = window->pictureRect();
  window->pointerAt(area.topLeft() + QPointF(area.width() / 2.0, area.height() / 4.0));
  EXPECT_EQ(child<QLabel>("LabelX")->text(), signBlank(0.0f));
  EXPECT_EQ(child<QLabel>("LabelY")->text(), signBlank(12500.0f));
  // Over the controls the labels keep what they show, and a click there
  // moves nothing.
  const QPoint controls = child<QWidget>("FrameStageBitMap")->geometry().bottomLeft();
  window->pointerAt(QPointF(controls) + QPointF(1, -1));
  EXPECT_EQ(child<QLabel>("LabelY")->text(), signBlank(12500.0f));
  window->clickAt(QPointF(controls) + QPointF(1, -1));
  EXPECT_FALSE(runFlags().MoveInProgress);
}

TEST_F(StageMapWindowTest, TheSecondMapSizesTheClientToItsAspect) {
  child<QComboBox>("ComboStageBitMap")->setCurrentIndex(1);
  EXPECT_EQ(instrumentState().CurrentStageBitMap, 1 + 1);
  EXPECT_EQ(window->clientSize().height(),
            MoveStageMapHeight(*MoveStageMapRect(2), window->clientSize().width()));
  EXPECT_NE(window->clientSize().width(), window->clientSize().height());
  EXPECT_TRUE(op.boxes.empty());
}

// Back and forth between the maps: each is shown at the same sensible size
// every time, in its aspect, and the window stays centred and whole.
TEST_F(StageMapWindowTest, AMapChangeKeepsTheSizeAndTheWindowCentred) {
  auto* list = child<QComboBox>("ComboStageBitMap");
  QSize first = window->clientSize();
  QSize second;
  for (const int index : {1, 0, 1, 0}) {
    SCOPED_TRACE(index);
    list->setCurrentIndex(index);
    QApplication::processEvents();
    ASSERT_EQ(instrumentState().CurrentStageBitMap, index + 1);
    const QSize shown = window->clientSize();
    EXPECT_EQ(shown.height(), MoveStageMapHeight(*MoveStageMapRect(index + 1), shown.width()));
    EXPECT_GE(std::max(shown.width(), shown.height()), StageMapMinimumSide);
    QSize& earlier = index == 0 ? first : second;
    if (earlier.isValid()) {
      EXPECT_EQ(shown, earlier);
    }
    earlier = shown;
    expectCentredAndWhole(*window);
  }
  EXPECT_TRUE(op.boxes.empty());
}

// The controls stand beside the map: no part of the picture lies under them,
// and the picture's corner shows the picture.
TEST_F(StageMapWindowTest, TheControlsDoNotCoverThePicture) {
  auto* frame = child<QWidget>("FrameStageBitMap");
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    child<QComboBox>("ComboStageBitMap")->setCurrentIndex(index);
    QApplication::processEvents();
    const QRect area = window->pictureRect();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_TRUE(window->rect().contains(area));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(window->rect().contains(frame->geometry()));
    EXPECT_FALSE(frame->geometry().intersects(area));
    for (const QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->isVisible()) {
        EXPECT_FALSE(w->geometry().intersects(area)) << w->objectName().toStdString();
      }
    }
    // Both demo pictures are white at their top-left corner.
    const QImage shown = window->grab().toImage();
    EXPECT_TRUE(white(shown.pixel(area.topLeft() + QPoint(1, 1))));
  }
}

TEST_F(StageMapWindowTest, ARefusedMapLeavesTheCurrentOne) {
  settings().StageBitMapFile[1] = QStringLiteral("../THINSECT.WMF");
  child<QComboBox>("ComboStageBitMap")->setCurrentIndex(1);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "MoveLoadStageMap");
  EXPECT_EQ(instrumentState().CurrentStageBitMap, 1);
  EXPECT_EQ(child<QComboBox>("ComboStageBitMap")->currentIndex(), 0);
}

TEST_F(StageMapWindowTest, SelectedSamplesAndFiducialMarksAreShownUnlessHidden) {
  stageMapHooks().SelectedSamplePoints = [] {
    return std::vector<StageMapMark>{{1000.0f, 2000.0f, StageMapMarkKind::SamplePoint},
                                     {-3000.0f, 500.0f, StageMapMarkKind::ShownSamplePoint}};
  };
  window->refreshMarks();
  ASSERT_EQ(window->marks().size(), 2u);
  EXPECT_EQ(window->marks()[1].Kind, StageMapMarkKind::ShownSamplePoint);
  // The shown sample's dot is drawn where its point lies.
  const QImage shown = window->grab().toImage();
  const QPoint dot = at(-3000.0f, 500.0f);
  EXPECT_EQ(QColor(shown.pixel(dot)).green(), 170);
  child<QCheckBox>("CheckShowMarks")->setChecked(false);
  EXPECT_TRUE(window->marks().empty());
  const QImage hidden = window->grab().toImage();
  EXPECT_NE(QColor(hidden.pixel(dot)).green(), 170);
}

TEST_F(StageMapWindowTest, TheStageButtonsBelowOpenTheOneMap) {
  EXPECT_FALSE(PositionWindow::stageMapOpener());
  installWindowHooks();
  for (const auto& open : {PositionWindow::stageMapOpener(), DigitizeWindow::stageMapOpener()}) {
    ASSERT_TRUE(open);
    window->hide();
    open(nullptr);
    EXPECT_EQ(stageMapWindow(), window);
    EXPECT_TRUE(window->isVisible());
  }
  // Without a map nothing opens.
  delete stageMapWindow();
  settings().StageBitMapCount = 0;
  PositionWindow::stageMapOpener()(nullptr);
  EXPECT_EQ(stageMapWindow(), nullptr);
}

// The polygon window is modal, yet the operator drives the stage to each
// corner: a map already open, or the one its Stage Map button opens, becomes
// a window of the polygon window's (so it takes clicks while that one
// waits) and goes back where it was after.
TEST_F(StageMapWindowTest, TheMapIsThePolygonWindowsOwnWhileItWaits) {
  installWindowHooks();
  QWidget main;
  QDialog digitize(&main);
  for (const bool alreadyOpen : {true, false}) {
    SCOPED_TRACE(alreadyOpen);
    if (!alreadyOpen) delete stageMapWindow();
    resetMoveEngine();
    PolygonGridWindow polygon(1, &digitize);
    QTimer::singleShot(0, [&] {
      ASSERT_EQ(QApplication::activeModalWidget(), &polygon);
      if (!alreadyOpen) {
        EXPECT_EQ(stageMapWindow(), nullptr);
        auto* open = polygon.findChild<QPushButton*>(QStringLiteral("CommandStageMap"));
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(open->isEnabled());
        open->click();
      }
      window = stageMapWindow();
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isWindow());
      // A window of the modal one's own is the one kind it never blocks.
      EXPECT_EQ(window->parentWidget(), &polygon);
      polygon.reject();
    });
    polygon.exec();
    ASSERT_EQ(stageMapWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), alreadyOpen ? nullptr : &main);
  }
  delete stageMapWindow();
}

}  // namespace
}  // namespace zalto::test
