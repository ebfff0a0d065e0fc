#pragma once
// The "Position Plot" / "Polygon Plot" window (FormPOLYGON): labelled points,
// the closed outline, equal data spans on both axes, the mouse position in
// stage units, rubber-band zoom, "Zoom Full", "Print" and "Close".
//
// The plot is painted by a widget of our own rather than a charting library,
// because every point carries its own label text and the zoom rule keeps an
// axis whose box is negligibly thin. What the data looks like on the device
// is decided by the pure functions of digitize/positionplot.h.

#include <QDialog>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "digitize/positionplot.h"

class QLabel;
class QPainter;
class QRubberBand;

namespace zalto {

class PositionPlotWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PositionPlotWidget(QWidget* parent = nullptr);

  // Shows data at its full ranges (positionPlotRanges); without points the
  // widget shows empty axes.
  void setData(const PositionPlotData& data);
  const PositionPlotData& data() const { return m_data; }

  const PlotRanges& ranges() const { return m_ranges; }
  const std::optional<PlotRanges>& fullRanges() const { return m_full; }
  void setRanges(const PlotRanges& ranges);
  // Back to the ranges of setData.
  void zoomFull();

  // The plot area inside the widget and its conversion data.
  QRectF plotRect() const;
  PlotArea plotArea() const;
  std::optional<DataPoint> dataAt(const QPointF& device) const;

  // Paints the whole plot (title, axes, outline, points, labels) into target
  // of any paint device: the screen, or an image to print.
  void paintPlot(QPainter& painter, const QRectF& target) const;

  // What the last screen paint drew: every label inside the plot area with
  // the device position of its point.
  struct DrawnLabel {
    QString Text;
    QPointF At;
  };
  const std::vector<DrawnLabel>& drawnLabels() const { return m_drawnLabels; }

  QSize sizeHint() const override { return {640, 520}; }

 signals:
  // The mouse over the plot area, in data units.
  void mouseAt(double x, double y);
  void rangesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Layout {
    QRectF plot;
    QRectF title;
  };
  Layout layoutFor(const QRectF& target, const QFont& font) const;
  void paintInto(QPainter& painter, const QRectF& target, std::vector<DrawnLabel>* drawn) const;
  void invalidate();

  PositionPlotData m_data;
  std::optional<PlotRanges> m_full;
  PlotRanges m_ranges;
  double m_labelWidth = 0.0;  // the widest label, for the right margin
  // The plot is drawn once per size and range; mouse moves and the rubber
  // band only show the cached picture again.
  QPixmap m_cache;
  bool m_cacheValid = false;
  std::vector<DrawnLabel> m_drawnLabels;
  QRubberBand* m_band = nullptr;
  QPointF m_pressAt;
  bool m_dragging = false;
};

class PositionPlotWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PositionPlotWindow(const PositionPlotData& data, QWidget* parent = nullptr);

  PositionPlotWidget* plot() const { return m_plot; }
  // The mouse readout labels (MiscAutoFormat of the stage position).
  QString readoutX() const;
  QString readoutY() const;

  // "Print": the plot as a picture through the operator's print dialog.
  [[nodiscard]] bool PlotPrintGraph();

 private:
  PositionPlotWidget* m_plot = nullptr;
  QLabel* m_labelX = nullptr;
  QLabel* m_labelY = nullptr;
};

// Draws the closed outline with the painter's pen: segments from point i to
// i + 1 and from the last back to the first, each end through
// XrayPlotConvert; nothing with a zero span. Every repaint of the plot calls it.
void AutomatePlotBoundary(QPainter& painter, const PlotRanges& ranges, const PlotArea& area,
                          const std::vector<PlotPoint>& outline);

// Shows the plot window modally (busy pointer while it is set up). false,
// without a message, when data has no point to plot: the caller says why.
bool showPositionPlot(const PositionPlotData& data, QWidget* parent = nullptr);

}  // namespace zalto
