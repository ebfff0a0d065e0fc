#pragma once
// What the position plot window draws: labelled points, an optional closed
// outline, and the axis ranges with equal data spans. The window (ui/) only
// renders this; the ranges, the data-to-device conversion and its inverse,
// the zoom rule and the axis ticks are pure functions tested here.

#include <QString>
#include <optional>
#include <vector>

namespace zalto {

struct PlotPoint {
  double X = 0.0;
  double Y = 0.0;
  QString Label;  // drawn beside the point
};

struct PositionPlotData {
  QString Caption = QStringLiteral("Position Plot");
  QString Title;  // the graph title (the sample name); may be empty
  QString XTitle = QStringLiteral("X Stage");
  QString YTitle = QStringLiteral("Y Stage");
  std::vector<PlotPoint> Points;
  // Points drawn grey, unlabelled, under the others (a preview's sample
  // points); they count in the ranges.
  std::vector<PlotPoint> Background;
  // Closed outline: segments i to i + 1 and the last back to the first.
  std::vector<PlotPoint> Outline;
};

struct PlotRanges {
  double XMin = 0.0, XMax = 0.0, YMin = 0.0, YMax = 0.0;
  friend bool operator==(const PlotRanges&, const PlotRanges&) = default;
};

// The points' X and Y extents, the smaller span widened equally at both ends
// to the larger; a zero span (one point, or points on one line) is padded so
// that no axis has zero length. nullopt without points.
//
// When every point is at the same place there is no larger span to borrow,
// so both axes get the point's value plus and minus the larger of one stage
// unit and 1% of the larger coordinate magnitude. Points that are not finite
// numbers take no part.
std::optional<PlotRanges> positionPlotRanges(const std::vector<PlotPoint>& points);
// The ranges of a whole plot: its points, background points and outline, so
// that an outline
// around the points (a boundary always lies around its grid) is drawn whole.
// nullopt without points.
std::optional<PlotRanges> positionPlotRanges(const PositionPlotData& data);

// The plot area on the device: width, height and the device position of the
// axis origin. The origin is where the axes cross: the data value x0 (y0) of
// XrayPlotConvert, which is not the left (bottom) edge when the range
// includes zero.
struct PlotArea {
  double Width = 0.0, Height = 0.0, OriginX = 0.0, OriginY = 0.0;
};

// The plot area of a device rectangle (left, top, width, height) showing
// ranges, with the origin placed where XrayPlotConvert expects it. With a zero
// span the origin is the rectangle's bottom-left corner.
PlotArea plotAreaFor(const PlotRanges& ranges, double left, double top, double width,
                     double height);

// Data to device coordinates; device Y grows downwards. nullopt for a zero
// span.
struct DevicePoint {
  double X = 0.0, Y = 0.0;
};
std::optional<DevicePoint> XrayPlotConvert(const PlotRanges& ranges, const PlotArea& area, double x,
                                           double y);

// Device to data coordinates, the inverse of XrayPlotConvert (the mouse
// readout). nullopt for a zero span.
struct DataPoint {
  double X = 0.0, Y = 0.0;
};
std::optional<DataPoint> plotDeviceToData(const PlotRanges& ranges, const PlotArea& area, double px,
                                          double py);

// Two box edges closer than a relative difference of 1e-5
// (|a - b| / max(|a|, |b|); two zeros are negligible too).
bool plotNegligibleSpan(double a, double b);

// The ranges after zooming to the box between two data corners (in any
// order): an axis whose box edges are negligibly apart keeps its current range.
PlotRanges plotZoomRanges(const PlotRanges& current, const DataPoint& corner1,
                          const DataPoint& corner2);

// Clips the segment a-b to the rectangle [left, right] x [top, bottom] in
// place; false when nothing of it is inside. Keeps device coordinates of far
// zoomed-out points within what a painter can draw.
bool plotClipSegment(double left, double top, double right, double bottom, DevicePoint& a,
                     DevicePoint& b);

// Tick values at a 1, 2 or 5 times a power of ten step inside [min, max], at
// most maxCount of them (and at least two where the range allows); empty for a
// zero or non-finite range. step receives the step used.
std::vector<double> plotTicks(double min, double max, int maxCount, double* step = nullptr);

// A tick value as text with as many decimals as the step needs.
QString plotTickText(double value, double step);

}  // namespace zalto
