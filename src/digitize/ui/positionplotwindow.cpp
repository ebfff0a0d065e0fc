/*
 * Paints the position plot and runs the modal window around it. PositionPlotWidget holds the data,
 * its full ranges and the ranges now shown. setData, setRanges and zoomFull change what is shown
 * and mark a cached pixmap stale, and paintEvent rebuilds that pixmap through paintInto only when
 * it is stale or the size has changed. paintInto takes its margins from layoutFor, then draws the
 * title, axes, the outline through AutomatePlotBoundary, the background points and the labelled
 * points. A left-button drag draws a rubber band; on release its corners are mapped through dataAt
 * and become new ranges. The window adds the X/Y readout and the buttons, and printing paints the
 * same plot into a double-size image.
 */
#include "digitize/ui/positionplotwindow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"
#include "base/ui/windowhelpers.h"
#include "base/ui/windowplacement.h"

namespace zalto {

namespace {

// Lengths in logical pixels, shared by layoutFor and paintInto, so the margins reserved always
// match what is drawn in them.
constexpr double kTickLength = 5.0;
constexpr double kGap = 4.0;
constexpr double kMarkerRadius = 3.0;

// The outline in the sixteen-colour palette's index 4, the points in a blue
// that stays apart from it.
const QColor kOutlineColour(0xc0, 0x00, 0x00);
const QColor kPointColour(0x00, 0x40, 0xc0);
const QColor kBackgroundColour(0xb0, 0xb0, 0xb0);
const QColor kGridColour(0xd8, 0xd8, 0xd8);

// Printed at twice the logical size so the picture stays sharp on paper.
constexpr int kPrintWidth = 800;
constexpr int kPrintHeight = 600;
constexpr int kPrintScale = 2;

// Fits one tick per spacing and clamps the count to 2..11. For example, length 300 and spacing 45
// give 6 + 1 = 7; length 20 gives 1, raised to 2; length 1000 gives 23, cut to 11.
int tickCountFor(double length, double spacing) {
  return std::clamp(static_cast<int>(length / spacing) + 1, 2, 11);
}

QFont titleFont(const QFont& base) {
  QFont f = base;
  f.setBold(true);
  // pointSizeF is -1 for a font sized in pixels; such a font stays at its size and only turns
  // bold.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 1.25);
  return f;
}

}  // namespace

// ---- the outline ----

void AutomatePlotBoundary(QPainter& painter, const PlotRanges& ranges, const PlotArea& area,
                          const std::vector<PlotPoint>& outline) {
  const std::size_t n = outline.size();
  // An empty outline draws nothing. A single point gives one segment from the point back to
  // itself.
  if (n == 0) return;
  // Segments are clipped to a margin around the area: far outside points of a
  // deep zoom would otherwise reach coordinates the painter cannot hold.
  const double margin = std::max(area.Width, area.Height);
  // The clip box reaches three times the larger side plus the area's own size past the origin. For
  // a 400 x 300 area the margin is 400, so left = OriginX - 1600 and right = OriginX + 1600.
  const double left = area.OriginX - 3.0 * margin - area.Width;
  const double top = area.OriginY - 3.0 * margin - area.Height;
  const double right = area.OriginX + 3.0 * margin + area.Width;
  const double bottom = area.OriginY + 3.0 * margin + area.Height;
  for (std::size_t i = 0; i < n; ++i) {
    const PlotPoint& from = outline[i];
    // The modulo joins the last point back to the first, which closes the outline.
    const PlotPoint& to = outline[(i + 1) % n];
    auto a = XrayPlotConvert(ranges, area, from.X, from.Y);
    auto b = XrayPlotConvert(ranges, area, to.X, to.Y);
    // If either end fails to convert, the remaining segments are not drawn; the ones already drawn
    // stay.
    if (!a || !b) return;
    // A segment for which plotClipSegment returns false is skipped. Otherwise a and b are drawn as
    // they stand after the call.
    if (!plotClipSegment(left, top, right, bottom, *a, *b)) continue;
    painter.drawLine(QPointF(a->X, a->Y), QPointF(b->X, b->Y));
  }
}

// ---- the plot widget ----

PositionPlotWidget::PositionPlotWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("GraphPlot"));
  // Tracking sends mouse moves without a pressed button, and those moves feed the X/Y readout.
  setMouseTracking(true);
  // paintEvent covers the whole widget with the cached pixmap, which paintInto fills white, so Qt
  // does not need to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 200);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A child of the plot, so its geometry is in the widget's own coordinates. It stays hidden until
  // a press inside the plot area.
  m_band = new QRubberBand(QRubberBand::Rectangle, this);
  m_band->hide();
}

void PositionPlotWidget::setData(const PositionPlotData& data) {
  m_data = data;
  // Empty when the points give no ranges. m_ranges then falls back to a default PlotRanges, and
  // mousePressEvent refuses to start a zoom.
  m_full = positionPlotRanges(m_data);
  const QFontMetricsF fm(font());
  m_labelWidth = 0.0;
  // The widest label sets the right margin in layoutFor, so a label beside a point on the right
  // edge stays inside the widget.
  for (const PlotPoint& p : m_data.Points)
    m_labelWidth = std::max(m_labelWidth, fm.horizontalAdvance(p.Label));
  m_ranges = m_full.value_or(PlotRanges{});
  invalidate();
  emit rangesChanged();
}

void PositionPlotWidget::setRanges(const PlotRanges& ranges) {
  // A zoom that gives the same ranges neither repaints nor emits rangesChanged.
  if (ranges == m_ranges) return;
  m_ranges = ranges;
  invalidate();
  emit rangesChanged();
}

void PositionPlotWidget::zoomFull() {
  if (m_full) setRanges(*m_full);
}

void PositionPlotWidget::invalidate() {
  // Only marks the cache stale; the repaint happens in the next paintEvent.
  m_cacheValid = false;
  update();
}

PositionPlotWidget::Layout PositionPlotWidget::layoutFor(const QRectF& target,
                                                         const QFont& font) const {
  const QFontMetricsF fm(font);
  const QFontMetricsF tfm(titleFont(font));
  Layout l;
  // Room above the area for the label of a point on its top edge.
  const double top = (m_data.Title.isEmpty() ? 0.0 : tfm.height() + kGap) + fm.height() + 2 * kGap;
  l.title = QRectF(target.left(), target.top() + kGap, target.width(), tfm.height());
  // The tick mark, the tick values, the X title and the gaps between them. paintInto places
  // xTitleTop with the same sum.
  const double bottom = kTickLength + kGap + fm.height() + kGap + fm.height() + kGap;
  const double height = std::max(0.0, target.height() - top - bottom);

  // The Y tick labels decide the left margin, the X ones only the right.
  double yLabelWidth = fm.horizontalAdvance(QStringLiteral("0"));
  double yStep = 0.0;
  // The Y ticks are chosen here, before the left margin is known, because the widest tick value
  // decides that margin. For example, height 300 with a 15-pixel font gives a spacing of 45 and 7
  // ticks.
  const std::vector<double> yTicks =
      plotTicks(m_ranges.YMin, m_ranges.YMax, tickCountFor(height, 3.0 * fm.height()), &yStep);
  for (const double v : yTicks)
    yLabelWidth = std::max(yLabelWidth, fm.horizontalAdvance(plotTickText(v, yStep)));
  // The rotated Y title (one line high) and its gaps, then the widest Y value and the tick mark.
  const double left = kGap + fm.height() + 2 * kGap + yLabelWidth + kTickLength;
  // Room for the last X tick value and for the label of a point on the
  // right edge.
  const double right = std::max({fm.horizontalAdvance(plotTickText(m_ranges.XMax, 1.0)) / 2,
                                 kMarkerRadius + 2 + m_labelWidth, kGap}) +
                       kGap;
  // Clamped at zero, so a very small target gives an empty plot rectangle, which paintInto checks
  // before drawing axes.
  const double width = std::max(0.0, target.width() - left - right);
  l.plot = QRectF(target.left() + left, target.top() + top, width, height);
  return l;
}

// Uses the same layout as the screen paint, so mouse positions map onto what is drawn.
QRectF PositionPlotWidget::plotRect() const { return layoutFor(QRectF(rect()), font()).plot; }

PlotArea PositionPlotWidget::plotArea() const {
  const QRectF r = plotRect();
  return plotAreaFor(m_ranges, r.left(), r.top(), r.width(), r.height());
}

std::optional<DataPoint> PositionPlotWidget::dataAt(const QPointF& device) const {
  // Empty where plotDeviceToData cannot convert. Callers then skip the readout or the zoom.
  return plotDeviceToData(m_ranges, plotArea(), device.x(), device.y());
}

void PositionPlotWidget::paintPlot(QPainter& painter, const QRectF& target) const {
  paintInto(painter, target, nullptr);
}

void PositionPlotWidget::paintInto(QPainter& painter, const QRectF& target,
                                   std::vector<DrawnLabel>* drawn) const {
  // Every return path below restores this save.
  painter.save();
  painter.fillRect(target, Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont baseFont = font();
  const QFontMetricsF fm(baseFont);
  const Layout l = layoutFor(target, baseFont);
  const QRectF& plot = l.plot;

  if (!m_data.Title.isEmpty()) {
    painter.setFont(titleFont(baseFont));
    painter.setPen(Qt::black);
    painter.drawText(l.title, Qt::AlignHCenter | Qt::AlignTop, m_data.Title);
  }
  painter.setFont(baseFont);
  // Too small to draw in: only the title has been painted.
  if (plot.width() < 2 || plot.height() < 2) {
    painter.restore();
    return;
  }

  const PlotArea area = plotAreaFor(m_ranges, plot.left(), plot.top(), plot.width(), plot.height());
  // A probe conversion. When it fails, the frame and the axis titles are still drawn, but there
  // are no ticks, outline or points.
  const bool drawable = XrayPlotConvert(m_ranges, area, 0, 0).has_value();

  // Axes: grid lines, ticks and their values.
  if (drawable) {
    double step = 0.0;
    const std::vector<double> xTicks = plotTicks(
        m_ranges.XMin, m_ranges.XMax,
        tickCountFor(plot.width(), fm.horizontalAdvance(QStringLiteral("-000000.00"))), &step);
    for (const double v : xTicks) {
      // Only the X device coordinate is used; the Y value passed does not matter.
      const double x = XrayPlotConvert(m_ranges, area, v, m_ranges.YMin)->X;
      // Pen width 0 is a cosmetic one-pixel line, even in the doubled print image.
      painter.setPen(QPen(kGridColour, 0));
      painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      painter.setPen(QPen(Qt::black, 0));
      painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
      const QString text = plotTickText(v, step);
      const double w = fm.horizontalAdvance(text);
      // Centred under the tick, with the baseline one ascent below the gap.
      painter.drawText(QPointF(x - w / 2, plot.bottom() + kTickLength + kGap + fm.ascent()), text);
    }
    const std::vector<double> yTicks = plotTicks(
        m_ranges.YMin, m_ranges.YMax, tickCountFor(plot.height(), 3.0 * fm.height()), &step);
    for (const double v : yTicks) {
      const double y = XrayPlotConvert(m_ranges, area, m_ranges.XMin, v)->Y;
      painter.setPen(QPen(kGridColour, 0));
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      painter.setPen(QPen(Qt::black, 0));
      painter.drawLine(QPointF(plot.left() - kTickLength, y), QPointF(plot.left(), y));
      const QString text = plotTickText(v, step);
      const double w = fm.horizontalAdvance(text);
      painter.drawText(
          QPointF(plot.left() - kTickLength - kGap - w, y + (fm.ascent() - fm.descent()) / 2),
          text);
    }
  }
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);

  // Axis titles: X centred under the tick values, Y turned along the axis.
  const double xTitleTop = plot.bottom() + kTickLength + kGap + fm.height() + kGap;
  painter.drawText(QRectF(plot.left(), xTitleTop, plot.width(), fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, m_data.XTitle);
  painter.save();
  // Moves the origin to the left margin at the plot's middle height. The -90 turn makes the text
  // read from bottom to top, centred on that point.
  painter.translate(target.left() + kGap, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, m_data.YTitle);
  painter.restore();

  if (!drawable) {
    painter.restore();
    return;
  }

  painter.save();
  // The outline is cut at the plot's edge, unlike the points, which may reach into the margin.
  painter.setClipRect(plot);
  painter.setPen(QPen(kOutlineColour, 1.0));
  AutomatePlotBoundary(painter, m_ranges, area, m_data.Outline);
  painter.restore();

  // A label belongs to its point: points outside the area take their labels
  // with them, and the points on its edges (the extremes at full view) are
  // drawn whole, their labels reaching into the margin.
  const QRectF inside = plot.adjusted(-kMarkerRadius, -kMarkerRadius, kMarkerRadius, kMarkerRadius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBackgroundColour);
  // Background points are painted first, so the blue labelled points lie on top of them.
  for (const PlotPoint& p : m_data.Background) {
    const auto d = XrayPlotConvert(m_ranges, area, p.X, p.Y);
    if (d && inside.contains(d->X, d->Y))
      painter.drawEllipse(QPointF(d->X, d->Y), kMarkerRadius, kMarkerRadius);
  }
  for (const PlotPoint& p : m_data.Points) {
    const auto d = XrayPlotConvert(m_ranges, area, p.X, p.Y);
    if (!d || !inside.contains(d->X, d->Y)) continue;
    const QPointF at(d->X, d->Y);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPointColour);
    painter.drawEllipse(at, kMarkerRadius, kMarkerRadius);
    if (p.Label.isEmpty()) continue;
    painter.setPen(Qt::black);
    // The label sits up and to the right of the marker; the right margin in layoutFor reserves
    // exactly this offset.
    painter.drawText(at + QPointF(kMarkerRadius + 2, -kMarkerRadius - 1), p.Label);
    // Only points inside the plot proper, not the widened edge band, are recorded, and only when a
    // list was passed, which is the screen paint.
    if (drawn && plot.contains(at)) drawn->push_back({p.Label, at});
  }
  painter.restore();
}

void PositionPlotWidget::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The cache is built in physical pixels at the screen's ratio, so it stays sharp on high-density
  // screens.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  // A ratio change when the window moves between screens also changes the pixel size, and so
  // forces a rebuild.
  if (!m_cacheValid || m_cache.size() != pixels) {
    m_cache = QPixmap(pixels);
    m_cache.setDevicePixelRatio(ratio);
    // drawnLabels is refilled only when the cache is rebuilt.
    m_drawnLabels.clear();
    QPainter cachePainter(&m_cache);
    paintInto(cachePainter, QRectF(rect()), &m_drawnLabels);
    m_cacheValid = true;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_cache);
}

void PositionPlotWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  invalidate();
}

void PositionPlotWidget::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // A zoom starts only with the left button, with full ranges present, inside the plot area; other
  // presses go to QWidget.
  if (event->button() != Qt::LeftButton || !m_full || !plotRect().contains(at)) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_dragging = true;
  m_pressAt = at;
  // The band starts with zero size at the press point.
  m_band->setGeometry(QRect(at.toPoint(), QSize()));
  m_band->show();
}

void PositionPlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  const QRectF plot = plotRect();
  if (m_dragging)
    m_band->setGeometry(QRectF(m_pressAt, at).normalized().toRect() & plot.toAlignedRect());
  // The readout changes only while the mouse is over the plot area.
  if (!plot.contains(at)) return;
  if (const auto d = dataAt(at)) emit mouseAt(d->X, d->Y);
}

void PositionPlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragging) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  m_dragging = false;
  m_band->hide();
  // The box ends where the plot area ends.
  const QRectF plot = plotRect();
  // Clamping the release point keeps a drag that ended outside the plot mappable to data.
  const QPointF end(std::clamp(event->position().x(), plot.left(), plot.right()),
                    std::clamp(event->position().y(), plot.top(), plot.bottom()));
  const auto a = dataAt(m_pressAt);
  const auto b = dataAt(end);
  // The press point is inside the plot by the press check. setRanges then emits rangesChanged and
  // repaints.
  if (a && b) setRanges(plotZoomRanges(m_ranges, *a, *b));
}

// ---- the window ----

PositionPlotWindow::PositionPlotWindow(const PositionPlotData& data, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FormPOLYGON"));
  // The window's object name doubles as its help key.
  setProperty("helpKey", QStringLiteral("FormPOLYGON"));
  setWindowTitle(data.Caption);
  setModal(true);
  MiscLoadIcon(*this);

  m_plot = new PositionPlotWidget(this);
  m_plot->setData(data);

  auto* captionX = new QLabel(QStringLiteral("X:"), this);
  auto* captionY = new QLabel(QStringLiteral("Y:"), this);
  m_labelX = new QLabel(this);
  m_labelX->setObjectName(QStringLiteral("LabelX"));
  m_labelY = new QLabel(this);
  m_labelY->setObjectName(QStringLiteral("LabelY"));
  // The readouts are as wide as a long sample value, so the layout does not jump as numbers
  // change.
  const int readoutWidth = fontMetrics().horizontalAdvance(QStringLiteral("-00000000.00"));
  for (QLabel* label : {m_labelX, m_labelY}) {
    label->setMinimumWidth(readoutWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
  }

  auto* zoomFull = new QPushButton(QStringLiteral("Zoom Full"), this);
  zoomFull->setObjectName(QStringLiteral("CommandZoomFull"));
  auto* print = new QPushButton(QStringLiteral("Print"), this);
  print->setObjectName(QStringLiteral("CommandPrint"));
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CommandClose"));
  close->setDefault(true);

  auto* side = new QVBoxLayout;
  auto* readout = new QHBoxLayout;
  readout->addWidget(captionX);
  readout->addWidget(m_labelX, 1);
  side->addLayout(readout);
  readout = new QHBoxLayout;
  readout->addWidget(captionY);
  readout->addWidget(m_labelY, 1);
  side->addLayout(readout);
  side->addStretch(1);
  side->addWidget(zoomFull);
  side->addWidget(print);
  side->addWidget(close);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_plot, 1);
  layout->addLayout(side);

  connect(m_plot, &PositionPlotWidget::mouseAt, this, [this](double x, double y) {
    // The positions are narrowed to float before MiscAutoFormat formats them.
    m_labelX->setText(MiscAutoFormat(static_cast<float>(x)));
    m_labelY->setText(MiscAutoFormat(static_cast<float>(y)));
  });
  connect(zoomFull, &QPushButton::clicked, m_plot, &PositionPlotWidget::zoomFull);
  // The result of PlotPrintGraph is discarded here.
  connect(print, &QPushButton::clicked, this, [this] { (void)PlotPrintGraph(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  resize(820, 600);
  MiscCenterForm(*this);
}

QString PositionPlotWindow::readoutX() const { return m_labelX->text(); }
QString PositionPlotWindow::readoutY() const { return m_labelY->text(); }

bool PositionPlotWindow::PlotPrintGraph() {
  const QString title = QStringLiteral("PlotPrintGraph");
  // 1600 x 1200 pixels, twice the logical print size.
  QImage image(kPrintWidth * kPrintScale, kPrintHeight * kPrintScale, QImage::Format_RGB32);
  {
    // The block ends the painter and the busy pointer before the image is handed to printing.
    BusyPointer busy(theOperator());
    image.fill(Qt::white);
    QPainter painter(&image);
    // Layout happens in 800 x 600 logical units, and every line and font comes out doubled.
    painter.scale(kPrintScale, kPrintScale);
    m_plot->paintPlot(painter, QRectF(0, 0, kPrintWidth, kPrintHeight));
  }
  // The logical size is passed alongside the doubled image.
  return printPictureOrFail(image, QSize(kPrintWidth, kPrintHeight),
                            QStringLiteral("The plot could not be made into a picture"), title);
}

// ---- entry point ----

bool showPositionPlot(const PositionPlotData& data, QWidget* parent) {
  // Checked before any window is built, so the caller gets false without anything being shown.
  if (!positionPlotRanges(data.Points)) return false;
  Operator& op = theOperator();
  BusyPointer busy(op);
  PositionPlotWindow window(data, parent);
  // Beside the window that asked for it (the preview's parameters stay in
  // view), or beside whichever window is in front.
  MiscPlaceChild(window, parent);
  // Released before exec, so the modal loop runs with the normal cursor. true is returned once the
  // window closes.
  busy.release();
  window.exec();
  return true;
}

}  // namespace zalto
