// The Position Plot window, offscreen: caption and title, the labels and the
// outline where the conversion puts them, the mouse readout, rubber-band zoom
// and Zoom Full, printing through the test operator, and the modal entry point.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "base/numberforms.h"
#include "base/operator.h"
#include "digitize/positionplot.h"
#include "digitize/ui/positionplotwindow.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// Looks up a named descendant widget and adds the name to the failure message when none matches;
// the pointer is returned either way.
template <typename T>
T* child(QWidget* parent, const QString& name) {
  T* w = parent->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

// A sample of five positions inside a square outline; X spans 100, Y 40.
PositionPlotData sampleData() {
  PositionPlotData d;
  d.Title = QStringLiteral("Olivine Mount 3");
  // The labels are not in numeric order and include "17", so the drawn labels are compared with
  // this list by index, not by value.
  d.Points = {{1000, 2000, "1"},
              {1100, 2040, "2"},
              {1050, 2020, "17"},
              {1020, 2010, "4"},
              {1080, 2030, "5"}};
  // The outline runs from 1005 to 1095 in X and from 1995 to 2045 in Y, which lies inside the
  // padded ranges of 1000..1100 and 1970..2070.
  d.Outline = {{1005, 1995, "1"}, {1095, 1995, "2"}, {1095, 2045, "3"}, {1005, 2045, "4"}};
  return d;
}

// Builds a mouse event at a widget-local point, with a global position mapped to match, and
// delivers it with sendEvent, so the widget has handled it before send returns.
void send(QWidget* w, QEvent::Type type, const QPointF& at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// A rubber-band drag as the widget sees it: a press, a move halfway, a move to the end with the
// left button still held, then the release.
void drag(QWidget* w, const QPointF& from, const QPointF& to) {
  send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class PositionPlotWindowTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    window = std::make_unique<PositionPlotWindow>(sampleData());
    // A fixed size keeps the plot area, and so every device position below, the same from run to
    // run.
    window->resize(820, 600);
    window->show();
    // The widget is owned by the window; the pointer is valid for as long as the fixture's window
    // exists.
    plot = window->plot();
  }

  // The device point of a data point under the current ranges.
  QPointF deviceOf(double x, double y) const {
    // The conversion uses the plot's current ranges, so after a zoom deviceOf returns positions
    // under the zoomed ranges; an empty result fails the test and gives the origin.
    const auto d = XrayPlotConvert(plot->ranges(), plot->plotArea(), x, y);
    EXPECT_TRUE(d);
    return d ? QPointF(d->X, d->Y) : QPointF();
  }

  std::unique_ptr<PositionPlotWindow> window;
  PositionPlotWidget* plot = nullptr;
};

TEST_F(PositionPlotWindowTest, OpensCentredAndWhole) { expectCentredAndWhole(*window); }

TEST_F(PositionPlotWindowTest, ShowsCaptionTitleAndEqualSpans) {
  EXPECT_EQ(window->windowTitle(), "Position Plot");
  EXPECT_EQ(window->property("helpKey").toString(), "FormPOLYGON");
  EXPECT_EQ(plot->data().Title, "Olivine Mount 3");
  EXPECT_EQ(plot->data().XTitle, "X Stage");
  EXPECT_EQ(plot->data().YTitle, "Y Stage");
  // X spans 100 about 1050; Y 40 about 2020, widened to 100.
  EXPECT_EQ(plot->ranges(), (PlotRanges{1000, 1100, 1970, 2070}));
  for (const char* name : {"CommandZoomFull", "CommandPrint", "CommandClose"})
    EXPECT_TRUE(child<QPushButton>(window.get(), name)->isVisible()) << name;
}

TEST_F(PositionPlotWindowTest, DrawsEveryLabelAtItsPointAndTheOutline) {
  // grab paints the widget; drawnLabels is read after that paint so it holds what was just drawn.
  const QImage image = plot->grab().toImage();
  const auto& drawn = plot->drawnLabels();
  const std::vector<PlotPoint> points = sampleData().Points;
  // There is one drawn label per point, in the order of Points, so the two lists are compared
  // index by index.
  ASSERT_EQ(drawn.size(), points.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const PlotPoint& p = points[i];
    EXPECT_EQ(drawn[i].Text, p.Label);
    const QPointF expected = deviceOf(p.X, p.Y);
    EXPECT_NEAR(drawn[i].At.x(), expected.x(), 1e-9);
    EXPECT_NEAR(drawn[i].At.y(), expected.y(), 1e-9);
    // The marker is painted there.
    const QColor c = image.pixelColor(expected.toPoint());
    // A marker pixel is bluish, with blue above red, at the point's exact device position.
    EXPECT_GT(c.blue(), c.red()) << p.Label.toStdString();
  }
  // An edge of the outline and its closing segment, from the last point back
  // to the first, are drawn in the outline colour.
  for (const QPointF on : {deviceOf(1050, 2045), deviceOf(1005, 2020)}) {
    // Each outline pixel check also looks one pixel up, down, left and right to allow for
    // rounding; red here means a red channel above 150 and green below 120.
    bool red = false;
    for (int d = -1; d <= 1 && !red; ++d)
      for (const QPoint step : {QPoint(0, d), QPoint(d, 0)}) {
        const QColor c = image.pixelColor(on.toPoint() + step);
        red = red || (c.red() > 150 && c.green() < 120);
      }
    EXPECT_TRUE(red) << on.x() << "," << on.y();
  }
}

TEST_F(PositionPlotWindowTest, ReadoutShowsTheMousePositionInStageUnits) {
  // 1062.5 and 2001.25 are exact in float, so the readout can be compared with MiscAutoFormat of
  // the same float values.
  send(plot, QEvent::MouseMove, deviceOf(1062.5, 2001.25), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(window->readoutX(), MiscAutoFormat(1062.5f));
  EXPECT_EQ(window->readoutY(), MiscAutoFormat(2001.25f));
  EXPECT_EQ(child<QLabel>(window.get(), "LabelX")->text(), MiscAutoFormat(1062.5f));
  // Outside the plot area the readout stays.
  send(plot, QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(window->readoutX(), MiscAutoFormat(1062.5f));
}

TEST_F(PositionPlotWindowTest, RubberBandZoomsAndZoomFullRestores) {
  const PlotRanges full = plot->ranges();
  // The drag runs from the point (1015, 2040) down to (1060, 2000); whichever way it is drawn, the
  // box becomes X 1015..1060 and Y 2000..2040.
  drag(plot, deviceOf(1015, 2040), deviceOf(1060, 2000));
  EXPECT_NEAR(plot->ranges().XMin, 1015, 1e-9);
  EXPECT_NEAR(plot->ranges().XMax, 1060, 1e-9);
  EXPECT_NEAR(plot->ranges().YMin, 2000, 1e-9);
  EXPECT_NEAR(plot->ranges().YMax, 2040, 1e-9);
  // Only points inside the zoomed area keep their labels.
  (void)plot->grab();
  std::vector<QString> labels;
  for (const auto& l : plot->drawnLabels()) labels.push_back(l.Text);
  // Inside X 1015..1060 and Y 2000..2040 lie only "17" (1050, 2020) and "4" (1020, 2010); "1" is
  // at X 1000, while "2" and "5" are at 1100 and 1080.
  EXPECT_EQ(labels, (std::vector<QString>{"17", "4"}));

  // A box one device column wide: X keeps its range, Y zooms.
  const PlotRanges before = plot->ranges();
  const QPointF a = deviceOf(1040, 2030);
  // Both ends of this drag share one device x, and it runs from Y 2030 down to Y 2010, so Y
  // becomes 2010..2030 while X stays at 1015..1060.
  drag(plot, a, QPointF(a.x(), deviceOf(1040, 2010).y()));
  EXPECT_EQ(plot->ranges().XMin, before.XMin);
  EXPECT_EQ(plot->ranges().XMax, before.XMax);
  EXPECT_NEAR(plot->ranges().YMin, 2010, 1e-9);
  EXPECT_NEAR(plot->ranges().YMax, 2030, 1e-9);

  // Zoom Full brings back the ranges computed when the window opened, saved in full before the
  // first drag.
  child<QPushButton>(window.get(), "CommandZoomFull")->click();
  EXPECT_EQ(plot->ranges(), full);
}

TEST_F(PositionPlotWindowTest, ABoxEndsAtThePlotArea) {
  // plotRect is the plot area in device coordinates; the drag ends 200 pixels beyond its
  // bottom-right corner.
  const QRectF area = plot->plotRect();
  drag(plot, deviceOf(1050, 2020), area.bottomRight() + QPointF(200, 200));
  // The end point is held to the plot area's corner, which maps to XMax 1100 and YMin 1970 of the
  // full ranges; the start point at (1050, 2020) gives XMin and YMax.
  EXPECT_NEAR(plot->ranges().XMin, 1050, 1e-9);
  EXPECT_NEAR(plot->ranges().XMax, 1100, 1e-9);
  EXPECT_NEAR(plot->ranges().YMin, 1970, 1e-9);
  EXPECT_NEAR(plot->ranges().YMax, 2020, 1e-9);
}

TEST_F(PositionPlotWindowTest, PrintsThePlotAsAPicture) {
  // op is the fixture's recording operator; the queued outcome answers the next print request.
  op.prints.push_back(PrintOutcome::Printed);
  child<QPushButton>(window.get(), "CommandPrint")->click();
  ASSERT_EQ(op.printed.size(), 1u);
  // A successful print shows no message box and leaves the busy pointer balanced at zero depth.
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(op.busyDepth, 0);
  const QString html = op.printed[0];
  // The printed HTML starts with an img tag whose src is a base64 PNG data URL; the PNG is the
  // text between that header and the closing quote.
  const QString head = QStringLiteral("<img src=\"data:image/png;base64,");
  ASSERT_TRUE(html.startsWith(head));
  const QByteArray png = QByteArray::fromBase64(
      html.mid(head.size(), html.indexOf('"', head.size()) - head.size()).toLatin1());
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(png, "PNG"));
  // The printed picture is 1600 by 1200, whatever the size of the 820 by 600 window.
  EXPECT_EQ(picture.size(), QSize(1600, 1200));
  int blue = 0;
  // Every second pixel in both directions is sampled, so a quarter of the picture is counted.
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2) {
      const QColor c = picture.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 80) ++blue;
    }
  EXPECT_GT(blue, 5 * 4);  // five markers of several pixels each
}

TEST_F(PositionPlotWindowTest, PrintFailureIsAnErrorCancelIsSilent) {
  // The outcomes are used in order: the first print call gets Cancelled, the second Failed.
  op.prints = {PrintOutcome::Cancelled, PrintOutcome::Failed};
  EXPECT_FALSE(window->PlotPrintGraph());
  // A cancelled print returns false without any message box.
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_FALSE(window->PlotPrintGraph());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, "PlotPrintGraph");
  EXPECT_EQ(op.boxes[0].text, "printer failed");
  // Only the icon bits of the flags are compared, which must be the critical icon.
  EXPECT_EQ(op.boxes[0].flags & Mb::IconMask, Mb::Critical);
  // Neither outcome leaves anything recorded as printed.
  EXPECT_TRUE(op.printed.empty());
}

TEST_F(PositionPlotWindowTest, SinglePointIsPaddedAndDrawnInTheMiddle) {
  PositionPlotData d;
  d.Caption = QStringLiteral("Polygon Plot");
  d.Points = {{-250, 400, "9"}};
  // The outline is that same single point, so neither list has any extent of its own.
  d.Outline = d.Points;
  PositionPlotWindow single(d);
  single.resize(700, 500);
  single.show();
  EXPECT_EQ(single.windowTitle(), "Polygon Plot");
  const PlotRanges r = single.plot()->ranges();
  // The point (-250, 400) has zero span in both axes; here each axis is padded by 4 on either
  // side, giving -254..-246 and 396..404.
  EXPECT_EQ(r, (PlotRanges{-254, -246, 396, 404}));
  (void)single.plot()->grab();
  ASSERT_EQ(single.plot()->drawnLabels().size(), 1u);
  // The point is the midpoint of both ranges, so its label lands at the centre of the plot area.
  const QPointF centre = single.plot()->plotRect().center();
  EXPECT_NEAR(single.plot()->drawnLabels()[0].At.x(), centre.x(), 1e-9);
  EXPECT_NEAR(single.plot()->drawnLabels()[0].At.y(), centre.y(), 1e-9);
}

TEST_F(PositionPlotWindowTest, EntryPointShowsTheWindowModally) {
  bool seen = false;
  // showPositionPlot shows the window modally and does not return until it closes, so the checks
  // are queued to run from inside its event loop.
  QTimer::singleShot(0, [&] {
    auto* shown = qobject_cast<PositionPlotWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    seen = true;
    EXPECT_EQ(shown->windowTitle(), "Position Plot");
    EXPECT_EQ(shown->plot()->data().Title, "Olivine Mount 3");
    // The busy pointer covered the set-up only.
    EXPECT_EQ(op.busyPushes, 1);
    EXPECT_EQ(op.busyDepth, 0);
    // Closing ends the modal loop, so showPositionPlot can return.
    child<QPushButton>(shown, "CommandClose")->click();
  });
  EXPECT_TRUE(showPositionPlot(sampleData(), nullptr));
  EXPECT_TRUE(seen);
}

TEST_F(PositionPlotWindowTest, EntryPointWithoutPointsShowsNothing) {
  PositionPlotData d;
  // An outline without any points: nothing is shown, the busy pointer is never pushed, and no box
  // appears.
  d.Outline = {{0, 0, "1"}, {1, 0, "2"}, {1, 1, "3"}};
  EXPECT_FALSE(showPositionPlot(d, nullptr));
  EXPECT_EQ(op.busyPushes, 0);
  EXPECT_TRUE(op.boxes.empty());
}

}  // namespace
}  // namespace zalto::test
