#pragma once
// What the position plot window draws: labelled points, an optional closed
// outline, and the axis ranges with equal data spans. The window (ui/) only
// renders this; the ranges and the data-to-device conversion are pure
// functions tested here.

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
  // Closed outline: segments i to i + 1 and the last back to the first.
  std::vector<PlotPoint> Outline;
};

struct PlotRanges {
  double XMin = 0.0, XMax = 0.0, YMin = 0.0, YMax = 0.0;
};

// The points' X and Y extents, the smaller span widened equally at both ends
// to the larger; a zero span (one point, or points on one line) is padded so
// that no axis has zero length. nullopt without points.
std::optional<PlotRanges> positionPlotRanges(const std::vector<PlotPoint>& points);

// The plot area on the device: width, height and the device position of the
// axis origin (left and bottom edge of the area).
struct PlotArea {
  double Width = 0.0, Height = 0.0, OriginX = 0.0, OriginY = 0.0;
};

// Data to device coordinates; device Y grows downwards. nullopt for a zero
// span.
struct DevicePoint {
  double X = 0.0, Y = 0.0;
};
std::optional<DevicePoint> XrayPlotConvert(const PlotRanges& ranges, const PlotArea& area, double x,
                                           double y);

}  // namespace zalto
