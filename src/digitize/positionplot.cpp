/*
 * Computes the position plot's axis ranges, maps points between data and device coordinates,
 * zooms, clips segments to the drawing rectangle and picks tick steps, all as pure functions. Both
 * conversions measure from the axis crossing that axisOrigin picks and plotAreaFor places on the
 * device. XrayPlotConvert and plotDeviceToData are therefore inverses only when given the same
 * ranges and the same area. The whole-plot ranges let background and outline widen the view but
 * never create a plot on their own.
 */
#include "digitize/positionplot.h"

#include <algorithm>
#include <cmath>

namespace zalto {

namespace {

// The value where the axes cross: the end nearest zero when the range lies
// wholly on one side of it, else zero itself.
double axisOrigin(double min, double max) {
  // A range wholly below zero crosses at its top, e.g. -5..-2 gives -2; wholly above crosses at
  // its bottom, 3..8 gives 3; -1..4 gives 0.
  if (max < 0.0) return max;
  if (min > 0.0) return min;
  return 0.0;
}

}  // namespace

std::optional<PlotRanges> positionPlotRanges(const PositionPlotData& data) {
  // Only the foreground points decide whether there is a plot: background or outline points alone
  // give nullopt.
  if (!positionPlotRanges(data.Points)) return std::nullopt;
  std::vector<PlotPoint> all = data.Points;
  all.insert(all.end(), data.Background.begin(), data.Background.end());
  all.insert(all.end(), data.Outline.begin(), data.Outline.end());
  return positionPlotRanges(all);
}

std::optional<PlotRanges> positionPlotRanges(const std::vector<PlotPoint>& points) {
  std::optional<PlotRanges> r;
  for (const PlotPoint& p : points) {
    // Skipped points never seed r, so a list of only non-finite points ends as nullopt.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
    if (!r) {
      r = PlotRanges{p.X, p.X, p.Y, p.Y};
      continue;
    }
    r->XMin = std::min(r->XMin, p.X);
    r->XMax = std::max(r->XMax, p.X);
    r->YMin = std::min(r->YMin, p.Y);
    r->YMax = std::max(r->YMax, p.Y);
  }
  if (!r) return std::nullopt;

  const double xMid = (r->XMin + r->XMax) / 2.0;
  const double yMid = (r->YMin + r->YMax) / 2.0;
  double span = std::max(r->XMax - r->XMin, r->YMax - r->YMin);
  // Reached only when every point coincides. For one point at (500, -2000): magnitude 2000, span =
  // 2 * max(1, 20) = 40, giving X 480..520 and Y -2020..-1980.
  if (span <= 0.0) {
    const double magnitude = std::max(std::abs(xMid), std::abs(yMid));
    span = 2.0 * std::max(1.0, 0.01 * magnitude);
  }
  // The larger span is kept exactly as the extents give it; only the smaller
  // one is rebuilt about its middle.
  if (r->XMax - r->XMin < span) {
    // Example: X 0..100, Y 10..30 gives span 100, so Y becomes -30..70 about its middle 20 and X
    // is untouched.
    r->XMin = xMid - span / 2.0;
    r->XMax = xMid + span / 2.0;
  }
  if (r->YMax - r->YMin < span) {
    r->YMin = yMid - span / 2.0;
    r->YMax = yMid + span / 2.0;
  }
  return r;
}

PlotArea plotAreaFor(const PlotRanges& ranges, double left, double top, double width,
                     double height) {
  // With a zero span the origin stays at the bottom-left corner (left, top + height).
  PlotArea area{width, height, left, top + height};
  const double xSpan = ranges.XMax - ranges.XMin;
  const double ySpan = ranges.YMax - ranges.YMin;
  if (xSpan == 0.0 || ySpan == 0.0) return area;
  // Example: X -10..30 over 400 device units puts data 0 at 10 * 400 / 40 = 100 units right of
  // left.
  area.OriginX = left + (axisOrigin(ranges.XMin, ranges.XMax) - ranges.XMin) * width / xSpan;
  area.OriginY =
      top + height - (axisOrigin(ranges.YMin, ranges.YMax) - ranges.YMin) * height / ySpan;
  return area;
}

std::optional<DevicePoint> XrayPlotConvert(const PlotRanges& ranges, const PlotArea& area, double x,
                                           double y) {
  const double xSpan = ranges.XMax - ranges.XMin;
  const double ySpan = ranges.YMax - ranges.YMin;
  if (xSpan == 0.0 || ySpan == 0.0) return std::nullopt;
  const double sx = area.Width / xSpan;
  const double sy = area.Height / ySpan;
  // Y is subtracted because device Y grows downwards while data Y grows upwards.
  return DevicePoint{area.OriginX + (x - axisOrigin(ranges.XMin, ranges.XMax)) * sx,
                     area.OriginY - (y - axisOrigin(ranges.YMin, ranges.YMax)) * sy};
}

std::optional<DataPoint> plotDeviceToData(const PlotRanges& ranges, const PlotArea& area, double px,
                                          double py) {
  const double xSpan = ranges.XMax - ranges.XMin;
  const double ySpan = ranges.YMax - ranges.YMin;
  // A zero-sized area is refused too, since sx or sy would be 0 and the division below would not
  // be finite.
  if (xSpan == 0.0 || ySpan == 0.0 || area.Width == 0.0 || area.Height == 0.0) return std::nullopt;
  const double sx = area.Width / xSpan;
  const double sy = area.Height / ySpan;
  return DataPoint{axisOrigin(ranges.XMin, ranges.XMax) + (px - area.OriginX) / sx,
                   axisOrigin(ranges.YMin, ranges.YMax) + (area.OriginY - py) / sy};
}

bool plotNegligibleSpan(double a, double b) {
  const double magnitude = std::max(std::abs(a), std::abs(b));
  if (magnitude == 0.0) return true;
  // Example: 1000 and 1000.005 differ by 5e-6 relatively, below 1e-5, so they count as one edge.
  return std::abs(a - b) / magnitude < 1e-5;
}

PlotRanges plotZoomRanges(const PlotRanges& current, const DataPoint& corner1,
                          const DataPoint& corner2) {
  PlotRanges r = current;
  // A click without a drag gives equal corners, so both axes keep their current ranges.
  if (!plotNegligibleSpan(corner1.X, corner2.X)) {
    r.XMin = std::min(corner1.X, corner2.X);
    r.XMax = std::max(corner1.X, corner2.X);
  }
  if (!plotNegligibleSpan(corner1.Y, corner2.Y)) {
    r.YMin = std::min(corner1.Y, corner2.Y);
    r.YMax = std::max(corner1.Y, corner2.Y);
  }
  return r;
}

bool plotClipSegment(double left, double top, double right, double bottom, DevicePoint& a,
                     DevicePoint& b) {
  // Liang-Barsky: the part of a + t (b - a), 0 <= t <= 1, inside every edge.
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X - left, right - a.X, a.Y - top, bottom - a.Y};
  for (int i = 0; i < 4; ++i) {
    // A zero p means the segment is parallel to this edge: wholly outside when q < 0, else this
    // edge limits nothing.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Negative p enters through this edge and can only raise t0; positive p leaves and can only
    // lower t1; once t0 passes t1 nothing remains.
    if (p[i] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  // Both ends are computed from the unclipped start, as a is overwritten on the next line but one.
  const DevicePoint start = a;
  if (t1 < 1.0) b = {start.X + t1 * dx, start.Y + t1 * dy};
  if (t0 > 0.0) a = {start.X + t0 * dx, start.Y + t0 * dy};
  return true;
}

std::vector<double> plotTicks(double min, double max, int maxCount, double* step) {
  std::vector<double> ticks;
  if (step) *step = 0.0;
  const double span = max - min;
  if (!std::isfinite(span) || span <= 0.0 || maxCount < 2) return ticks;

  // Example: 0..37 with maxCount 5 gives raw 9.25 and power 1; 1, 2 and 5 all fall short, so the
  // step is 10 and the ticks are 0, 10, 20, 30.
  const double raw = span / (maxCount - 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double s = 10.0 * power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) {
      s = factor * power;
      break;
    }
  }
  if (step) *step = s;
  // A small tolerance keeps the ends when they are multiples of the step
  // except for rounding.
  const double tolerance = s * 1e-9;
  for (double k = std::ceil((min - tolerance) / s); k * s <= max + tolerance; k += 1.0) {
    const double v = k * s;
    // Rounding can leave a tiny nonzero value where the tick is zero; it is set to exactly 0.
    ticks.push_back(std::abs(v) < tolerance ? 0.0 : v);
    if (static_cast<int>(ticks.size()) >= maxCount) break;
  }
  return ticks;
}

QString plotTickText(double value, double step) {
  int decimals = 0;
  if (step > 0.0 && std::isfinite(step))
    decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 15);
  return QString::number(value, 'f', decimals);
}

}  // namespace zalto
