// The position plot's pure parts: the axis ranges with equal spans and their
// padding, the data-to-device conversion and its inverse, the zoom rule and
// the axis ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "digitize/positionplot.h"

namespace zalto::test {
namespace {

std::vector<PlotPoint> pts(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<PlotPoint> out;
  int n = 0;
  for (const auto& [x, y] : xy) out.push_back({x, y, QString::number(++n)});
  return out;
}

struct RangesCase {
  const char* name;
  std::vector<PlotPoint> points;
  PlotRanges expected;
};

class PositionPlotRangesTest : public ::testing::TestWithParam<RangesCase> {};

TEST_P(PositionPlotRangesTest, EqualSpansAboutTheMiddle) {
  const RangesCase& c = GetParam();
  const auto r = positionPlotRanges(c.points);
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->XMin, c.expected.XMin);
  EXPECT_DOUBLE_EQ(r->XMax, c.expected.XMax);
  EXPECT_DOUBLE_EQ(r->YMin, c.expected.YMin);
  EXPECT_DOUBLE_EQ(r->YMax, c.expected.YMax);
  EXPECT_GT(r->XMax - r->XMin, 0.0);
  EXPECT_DOUBLE_EQ(r->XMax - r->XMin, r->YMax - r->YMin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionPlotRangesTest,
    ::testing::Values(
        // X spans 100, Y spans 20 about 20: Y becomes 20 - 50 to 20 + 50.
        RangesCase{"WideX", pts({{0, 10}, {100, 30}, {40, 25}}), {0, 100, -30, 70}},
        RangesCase{"WideY", pts({{5, 1000}, {25, 1100}}), {-35, 65, 1000, 1100}},
        // One point: no span to borrow; one stage unit each way near zero,
        RangesCase{"SinglePointNearZero", pts({{0.5, -0.25}}), {-0.5, 1.5, -1.25, 0.75}},
        // and 1% of the larger magnitude far from it.
        RangesCase{"SinglePointFar", pts({{30000, -50000}}), {29500, 30500, -50500, -49500}},
        RangesCase{"SamePlaceTwice", pts({{7, 7}, {7, 7}}), {6, 8, 6, 8}},
        // Points on one vertical line borrow the Y span for X.
        RangesCase{"VerticalLine", pts({{12, -5}, {12, 15}, {12, 0}}), {2, 22, -5, 15}},
        RangesCase{"HorizontalLine", pts({{-3, 4}, {5, 4}}), {-3, 5, 0, 8}},
        RangesCase{"Negative", pts({{-200, -50}, {-100, -45}}), {-200, -100, -97.5, 2.5}},
        // A point that is not a number takes no part.
        RangesCase{"NotANumberSkipped",
                   {{0, 0, "1"}, {std::numeric_limits<double>::quiet_NaN(), 5, "2"}, {10, 2, "3"}},
                   {0, 10, -4, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PositionPlotRanges, AnOutlineAroundThePointsIsInsideTheRanges) {
  PositionPlotData data;
  data.Points = pts({{0, 0}, {100, 20}});
  data.Outline = pts({{-50, -10}, {150, -10}, {150, 40}, {-50, 40}});
  const auto r = positionPlotRanges(data);
  ASSERT_TRUE(r.has_value());
  // X spans -50 to 150 (200); Y, spanning 50, is widened about its middle 15.
  EXPECT_EQ(*r, (PlotRanges{-50, 150, -85, 115}));
  data.Points.clear();
  EXPECT_FALSE(positionPlotRanges(data).has_value());  // an outline alone is no plot
}

TEST(PositionPlotRanges, NoPointsNoRanges) {
  EXPECT_FALSE(positionPlotRanges(std::vector<PlotPoint>{}));
  EXPECT_FALSE(positionPlotRanges({{std::numeric_limits<double>::infinity(), 0, "1"}}));
}

// A 400 x 200 device area at (50, 20): data X -100..300 and Y 0..100.
struct ConvertCase {
  const char* name;
  PlotRanges ranges;
  double x, y;
  double px, py;
};

class XrayPlotConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(XrayPlotConvertTest, FollowsTheOriginRule) {
  const ConvertCase& c = GetParam();
  const PlotArea area = plotAreaFor(c.ranges, 50, 20, 400, 200);
  const auto d = XrayPlotConvert(c.ranges, area, c.x, c.y);
  ASSERT_TRUE(d);
  EXPECT_NEAR(d->X, c.px, 1e-9);
  EXPECT_NEAR(d->Y, c.py, 1e-9);
  // The readout brings the device point back to the data point.
  const auto back = plotDeviceToData(c.ranges, area, d->X, d->Y);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->X, c.x, 1e-9);
  EXPECT_NEAR(back->Y, c.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XrayPlotConvertTest,
    ::testing::Values(
        // Ranges across zero: the origin is data 0, device (150, 220 - 0).
        ConvertCase{"AcrossZeroOrigin", {-100, 300, 0, 100}, 0, 0, 150, 220},
        ConvertCase{"AcrossZeroCorner", {-100, 300, 0, 100}, 300, 100, 450, 20},
        ConvertCase{"AcrossZeroLeft", {-100, 300, -50, 50}, -100, -50, 50, 220},
        // Wholly positive: x0 = xmin, y0 = ymin.
        ConvertCase{"Positive", {1000, 1400, 200, 300}, 1100, 250, 150, 120},
        // Wholly negative: x0 = xmax, y0 = ymax.
        ConvertCase{"Negative", {-500, -100, -300, -200}, -300, -250, 250, 120},
        ConvertCase{"NegativeTopRight", {-500, -100, -300, -200}, -100, -200, 450, 20},
        // Outside the range the conversion extrapolates.
        ConvertCase{"Outside", {0, 400, 0, 200}, 500, -100, 550, 320}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XrayPlotConvert, UsesTheGivenOriginAsTheAxisCrossing) {
  // Straight from the plot information: origin device (60, 300), 200 x 100,
  // X 10..30 (x0 = 10), Y -5..-1 (y0 = -1).
  const PlotArea area{200, 100, 60, 300};
  const auto d = XrayPlotConvert({10, 30, -5, -1}, area, 20, -3);
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->X, 60 + (20 - 10) * 10.0);
  EXPECT_DOUBLE_EQ(d->Y, 300 - (-3 - -1) * 25.0);
}

TEST(XrayPlotConvert, ZeroSpanGivesNoPoint) {
  const PlotArea area{400, 200, 0, 200};
  EXPECT_FALSE(XrayPlotConvert({5, 5, 0, 10}, area, 5, 3));
  EXPECT_FALSE(XrayPlotConvert({0, 10, 2, 2}, area, 5, 2));
  EXPECT_FALSE(plotDeviceToData({5, 5, 0, 10}, area, 10, 10));
  EXPECT_FALSE(plotDeviceToData({0, 10, 0, 10}, PlotArea{0, 200, 0, 200}, 10, 10));
}

struct ZoomCase {
  const char* name;
  DataPoint a, b;
  PlotRanges expected;
};

class PlotZoomTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(PlotZoomTest, NegligibleEdgesKeepTheAxis) {
  const ZoomCase& c = GetParam();
  EXPECT_EQ(plotZoomRanges({0, 1000, -500, 500}, c.a, c.b), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotZoomTest,
    ::testing::Values(ZoomCase{"Box", {100, 50}, {300, -150}, {100, 300, -150, 50}},
                      ZoomCase{"CornersReversed", {300, -150}, {100, 50}, {100, 300, -150, 50}},
                      // 500 and 500.004: relative difference 8e-6, negligible.
                      ZoomCase{"ThinInX", {500, 10}, {500.004, 90}, {0, 1000, 10, 90}},
                      // 500 and 500.006: 1.2e-5, zoomed.
                      ZoomCase{
                          "JustWideEnoughInX", {500, 10}, {500.006, 90}, {500, 500.006, 10, 90}},
                      ZoomCase{"FlatInY", {200, 0}, {400, 0}, {200, 400, -500, 500}},
                      ZoomCase{"Click", {200, 20}, {200, 20}, {0, 1000, -500, 500}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlotNegligibleSpan, IsRelativeToTheLargerMagnitude) {
  EXPECT_TRUE(plotNegligibleSpan(0, 0));
  EXPECT_FALSE(plotNegligibleSpan(0, 1e-12));
  EXPECT_TRUE(plotNegligibleSpan(-1e6, -1e6 + 9));
  EXPECT_FALSE(plotNegligibleSpan(-1e6, -1e6 + 11));
}

TEST(PlotClipSegment, KeepsThePartInsideTheRectangle) {
  // Rectangle x 0..100, y 0..50.
  DevicePoint a{-50, 25}, b{150, 25};
  ASSERT_TRUE(plotClipSegment(0, 0, 100, 50, a, b));
  EXPECT_DOUBLE_EQ(a.X, 0);
  EXPECT_DOUBLE_EQ(b.X, 100);
  EXPECT_DOUBLE_EQ(a.Y, 25);
  // A far end of a deep zoom comes back to the edge along the same line.
  a = {50, 25};
  b = {50 + 1e12, 25 + 1e12};
  ASSERT_TRUE(plotClipSegment(0, 0, 100, 50, a, b));
  EXPECT_DOUBLE_EQ(a.X, 50);
  EXPECT_NEAR(b.X, 75, 1e-3);
  EXPECT_NEAR(b.Y, 50, 1e-9);
  // Wholly inside: unchanged; wholly outside: nothing.
  a = {10, 10};
  b = {20, 40};
  ASSERT_TRUE(plotClipSegment(0, 0, 100, 50, a, b));
  EXPECT_DOUBLE_EQ(b.Y, 40);
  a = {-10, -10};
  b = {-10, 60};
  EXPECT_FALSE(plotClipSegment(0, 0, 100, 50, a, b));
  a = {110, -10};
  b = {200, 30};
  EXPECT_FALSE(plotClipSegment(0, 0, 100, 50, a, b));
}

TEST(PlotTicks, NiceStepsInsideTheRange) {
  double step = 0;
  EXPECT_EQ(plotTicks(-30, 70, 11, &step),
            std::vector<double>({-30, -20, -10, 0, 10, 20, 30, 40, 50, 60, 70}));
  EXPECT_DOUBLE_EQ(step, 10);
  EXPECT_EQ(plotTicks(0.1, 0.95, 6, &step),
            std::vector<double>({0.2, 0.4, 0.6000000000000001, 0.8}));
  EXPECT_DOUBLE_EQ(step, 0.2);
  EXPECT_EQ(plotTicks(29500, 30500, 5, &step), std::vector<double>({29500, 30000, 30500}));
  EXPECT_DOUBLE_EQ(step, 500);
  EXPECT_TRUE(plotTicks(5, 5, 8).empty());
  EXPECT_TRUE(plotTicks(0, std::numeric_limits<double>::infinity(), 8).empty());
  // However narrow the range, never more ticks than asked for.
  for (const double span : {1e-7, 3.3, 77.0, 12345.0})
    EXPECT_LE(plotTicks(-span / 3, span, 7).size(), 7u) << span;
}

TEST(PlotTicks, TextHasTheDecimalsOfTheStep) {
  EXPECT_EQ(plotTickText(30000, 500), "30000");
  EXPECT_EQ(plotTickText(0.6000000000000001, 0.2), "0.6");
  EXPECT_EQ(plotTickText(-0.05, 0.05), "-0.05");
  EXPECT_EQ(plotTickText(2, 1), "2");
}

}  // namespace
}  // namespace zalto::test
