/*
 * Shows the current stage map beside a column of controls, puts marks and a red marker over it,
 * and turns pointer positions into stage coordinates. The constructor builds the column, makes map
 * 1 current when none is, fills the list, loads the map, centres the window and starts a
 * one-second timer. loadMap checks and reads the map's SVG, sizes the window to it and drops the
 * cached pixmap. paintEvent renders the pixmap again only when the picture area's size changes,
 * then MoveStageMapDraw adds the marks and the marker. Mouse events pass through pictureRect and
 * MoveStageMapConvert, while activation and the timer refresh the enables, the Faraday caption and
 * the marker.
 */
#include "motion/ui/stagemapwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/numberforms.h"
#include "base/runflags.h"
#include "base/settingvalues.h"
#include "base/ui/windowhelpers.h"
#include "base/underway.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/generatorwindows.h"
#include "fiducial/fiducial.h"
#include "fiducial/fiducialtable.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/moveengine.h"
#include "motion/ui/movewindow.h"

namespace zalto {

namespace {

// Period of the timer that drives markerTick.
constexpr int MarkerIntervalMs = 1000;
// The largest screen the window is laid out for; a smaller one shrinks it.
constexpr QSize LargestScreen(1280, 800);
// What the window system adds around the client area (title bar and
// borders), kept free when the picture is fitted to the screen.
constexpr QSize Decoration(16, 40);
// The space around the control column.
constexpr int ColumnMargin = 8;

// A function-local QPointer, which Qt sets to null when the self-deleting window is destroyed, so
// the next showStageMapWindow after a close builds a new window.
QPointer<StageMapWindow>& openWindow() {
  static QPointer<StageMapWindow> window;
  return window;
}

}  // namespace

// An empty size gives a null pixmap; an SVG that fails to parse still gives a white pixmap of the
// full size, so the area is blank rather than unpainted.
QPixmap MoveStageMapRender(const QByteArray& svg, QSize size) {
  if (size.isEmpty()) return QPixmap();
  QPixmap pixmap(size);
  pixmap.fill(Qt::white);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

void MoveStageMapDraw(QPainter& painter, const QPixmap& picture, const StageMapRect& map,
                      QSize client, const std::vector<StageMapMark>& marks, bool showMarks,
                      std::optional<StageMapPoint> marker) {
  // The pixmap goes at the origin because paintEvent has already translated the painter to the
  // picture area's top-left.
  if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
  const auto width = float(client.width());
  const auto height = float(client.height());
  // With no width or height there is nothing to convert into, so marks and marker are skipped.
  if (width <= 0.0f || height <= 0.0f) return;
  if (showMarks) {
    // Dots go out in one call per kind as square pen points: thousands of
    // ellipses would cost a repaint several times the picture's own.
    std::vector<QPointF> samples, shown;
    samples.reserve(marks.size());
    for (const StageMapMark& m : marks) {
      // A mark whose conversion yields nothing is left out.
      const std::optional<StageMapPoint> p =
          MoveStageMapConvert(StageMapMode::StageToWindow, {m.X, m.Y}, map, width, height);
      if (!p) continue;
      const QPointF at(p->x, p->y);
      switch (m.Kind) {
        case StageMapMarkKind::SamplePoint:
          samples.push_back(at);
          break;
        case StageMapMarkKind::ShownSamplePoint:
          shown.push_back(at);
          break;
        // Crosses are drawn at once, 12 pixels across, while the sample dots are only collected,
        // so every dot drawn below lands on top of the crosses.
        case StageMapMarkKind::FiducialMark:
          painter.setPen(QPen(QColor(200, 0, 200), 2.0));
          painter.drawLine(at - QPointF(6, 0), at + QPointF(6, 0));
          painter.drawLine(at - QPointF(0, 6), at + QPointF(0, 6));
          break;
      }
    }
    // With square caps, a 4-pixel pen draws 4-pixel squares for plain samples; shown samples get
    // 7-pixel squares, drawn last so they sit over the plain ones.
    painter.setPen(QPen(QColor(0, 0, 200), 4.0, Qt::SolidLine, Qt::SquareCap));
    painter.drawPoints(samples.data(), int(samples.size()));
    painter.setPen(QPen(QColor(0, 170, 0), 7.0, Qt::SolidLine, Qt::SquareCap));
    painter.drawPoints(shown.data(), int(shown.size()));
  }
  if (marker) {
    // For a picture area 600 pixels wide the marker ring has a 6-pixel radius.
    const double radius = double(width) / 100.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0), 2.0));
    painter.drawEllipse(QPointF(marker->x, marker->y), radius, radius);
  }
}

// Qt::Window keeps the widget top-level even with a parent; WA_OpaquePaintEvent is allowed because
// paintEvent fills every pixel itself.
StageMapWindow::StageMapWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormSTAGEMAP"));
  setProperty("helpKey", QStringLiteral("FormSTAGEMAP"));
  setWindowTitle(QStringLiteral("Stage Map (click to move)"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking delivers mouse moves with no button held, so the coordinate labels follow the
  // pointer.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);

  m_frame = new QGroupBox(QStringLiteral("Stage Bit Map"), this);
  m_frame->setObjectName(QStringLiteral("FrameStageBitMap"));
  // The controls get an arrow cursor; the cross stays only over the window's own area.
  m_frame->setCursor(Qt::ArrowCursor);
  m_list = new QComboBox(m_frame);
  m_list->setObjectName(QStringLiteral("ComboStageBitMap"));
  m_x = new QLabel(m_frame);
  m_x->setObjectName(QStringLiteral("LabelX"));
  m_y = new QLabel(m_frame);
  m_y->setObjectName(QStringLiteral("LabelY"));
  // Room for any coordinate, so the column keeps its width as they change.
  for (QLabel* label : {m_x, m_y})
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-000000.00")));
  m_faraday = new QPushButton(QStringLiteral("Insert Faraday"), m_frame);
  m_faraday->setObjectName(QStringLiteral("CommandFaraday"));
  m_faraday->setAutoDefault(false);
  m_showMarks = new QCheckBox(QStringLiteral("Show Samples and Fiducials"), m_frame);
  m_showMarks->setObjectName(QStringLiteral("CheckShowMarks"));
  m_showMarks->setChecked(true);
  auto* keep = new QLabel(
      QStringLiteral("Keep the Height and Width Properties of this form equal for proper scaling"),
      this);
  keep->setObjectName(QStringLiteral("LabelKeep"));
  keep->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_faraday, m_showMarks})
    w->setCursor(Qt::ArrowCursor);

  auto* labels = new QHBoxLayout;
  labels->addWidget(m_x);
  labels->addWidget(m_y);
  auto* column = new QVBoxLayout(m_frame);
  column->addWidget(m_list);
  column->addLayout(labels);
  column->addWidget(m_faraday);
  column->addWidget(m_showMarks);
  // The frame is placed by hand rather than by a window layout, so it must have its layout size
  // before columnWidth is used in the resize below.
  m_frame->adjustSize();
  m_frame->move(ColumnMargin, ColumnMargin);

  connect(m_list, &QComboBox::currentIndexChanged, this, &StageMapWindow::chooseMap);
  connect(m_faraday, &QPushButton::clicked, this, &StageMapWindow::faraday);
  connect(m_showMarks, &QCheckBox::toggled, this, &StageMapWindow::refreshMarks);

  m_timer = new QTimer(this);
  m_timer->setInterval(MarkerIntervalMs);
  connect(m_timer, &QTimer::timeout, this, &StageMapWindow::markerTick);

  // The list selects index CurrentStageBitMap - 1, so a value of 0 would ask for index -1; with
  // maps configured it starts at map 1.
  if (instrumentState().CurrentStageBitMap < 1 && settings().StageBitMapCount > 0)
    instrumentState().CurrentStageBitMap = 1;
  // A default size that holds if loadMap refuses the map; a loaded map resizes the window to its
  // picture.
  resize(columnWidth() + StageMapDefaultSide, StageMapDefaultSide);
  loadList();
  (void)loadMap();
  MiscCenterForm(*this);
  // Started last, after the list and map exist, so the first tick has something to place the
  // marker on.
  m_timer->start();
}

StageMapWindow::~StageMapWindow() { m_timer->stop(); }

void StageMapWindow::loadList() {
  const Settings& s = settings();
  // clear and addItem emit currentIndexChanged; the flag keeps chooseMap from loading map 1 when
  // the first name is added.
  m_loadingList = true;
  m_list->clear();
  // Bounded by both the configured count and the names actually present.
  for (int i = 0; i < s.StageBitMapCount && i < s.StageBitMapFile.size(); ++i)
    m_list->addItem(s.StageBitMapFile[i]);
  if (s.StageBitMapCount > 0) m_list->setCurrentIndex(instrumentState().CurrentStageBitMap - 1);
  m_loadingList = false;
}

// Frame width plus a margin on each side: a 200-pixel frame takes 216.
int StageMapWindow::columnWidth() const { return m_frame->width() + 2 * ColumnMargin; }

// The width left after the column, never negative; the height is capped at what the map's aspect
// gives for that width. A 1016-wide window with a 216 column has an 800-wide picture, and any
// spare height below it is filled in paintEvent.
QRect StageMapWindow::pictureRect() const {
  const int w = std::max(0, width() - columnWidth());
  const int h = m_map ? std::min(height(), MoveStageMapHeight(*m_map, w)) : height();
  return QRect(columnWidth(), 0, w, std::max(0, h));
}

// Never shorter than the column with its margins, so the controls are not cut off.
int StageMapWindow::aspectHeight() const {
  if (!m_map) return 0;
  const int h = MoveStageMapHeight(*m_map, width() - columnWidth());
  return h > 0 ? std::max(h, m_frame->height() + 2 * ColumnMargin) : 0;
}

// The largest-screen size bounded by the screen's available area, less the window decoration and
// the column: on a 1280×800 screen with a 216 column the picture may take 1048×760.
QSize StageMapWindow::pictureRoom() const {
  QSize screenSize = LargestScreen;
  if (const QScreen* s = screen()) screenSize = screenSize.boundedTo(s->availableGeometry().size());
  return QSize(screenSize.width() - Decoration.width() - columnWidth(),
               screenSize.height() - Decoration.height());
}

// Every check runs before any member changes, so a refused map leaves the old map, picture and
// size in place.
bool StageMapWindow::loadMap() {
  const int current = instrumentState().CurrentStageBitMap;
  if (settings().StageBitMapCount <= 0) return false;
  const std::optional<QString> path = MoveStageMapCheck(current);
  if (!path) return false;
  const std::optional<QByteArray> svg = MoveStageMapPicture(*path);
  if (!svg) return false;
  m_map = MoveStageMapRect(current);
  m_svg = *svg;
  // Dropping the pixmap forces paintEvent to render the new SVG even when the area's size is
  // unchanged.
  m_picture = QPixmap();
  // Every map is shown at its picture's own size, fitted to the screen, and
  // the window centred again: a map change never leaves it shrunk or half
  // off the screen.
  const QSize own = QSvgRenderer(m_svg).defaultSize();
  const QSize area = MoveStageMapSize(*m_map, own, pictureRoom());
  // An empty fitted size leaves the window as it is.
  if (!area.isEmpty()) {
    resize(columnWidth() + area.width(),
           std::max(area.height(), m_frame->height() + 2 * ColumnMargin));
    // Only a visible window is centred here; the constructor centres the new window after loading.
    if (isVisible()) MiscCenterForm(*this);
  }
  // Marks and marker are recomputed for the new map's geometry.
  refreshMarks();
  placeMarker();
  update();
  return true;
}

void StageMapWindow::chooseMap(int index) {
  // Index -1 comes from clearing the list and is ignored.
  if (m_loadingList || index < 0) return;
  const int previous = instrumentState().CurrentStageBitMap;
  instrumentState().CurrentStageBitMap = index + 1;
  if (!loadMap()) {
    // The refused map is not the current one.
    instrumentState().CurrentStageBitMap = previous;
    m_loadingList = true;
    // The flag keeps the restored selection from re-entering chooseMap.
    m_list->setCurrentIndex(previous - 1);
    m_loadingList = false;
  }
}

void StageMapWindow::activate() {
  setEnables();
  updateFaradayButton();
  // Enables and caption always follow; reading positions is skipped while anything is moving,
  // running or the interface is busy, and a failed read leaves marks and marker as they were.
  if (moveOrRunActive() || instrumentState().InterfaceBusy) return;
  if (!RealTimeGetAllPositions()) return;
  refreshMarks();
  placeMarker();
}

void StageMapWindow::placeMarker() {
  const QRect area = pictureRect();
  // The marker is in picture coordinates, relative to pictureRect; it is empty without a map.
  m_marker =
      m_map ? MoveStageMapMarker(*m_map, float(area.width()), float(area.height())) : std::nullopt;
  update();
}

void StageMapWindow::markerTick() {
  // Re-running the enables each tick keeps the Faraday button in step with moves started from
  // other windows.
  setEnables();
  updateFaradayButton();
  placeMarker();
}

void StageMapWindow::clickAt(QPointF point) {
  const QRect area = pictureRect();
  // Only a left press inside the picture, with a map loaded and clicks allowed by
  // MoveStageMapClickAllowed, can start a move.
  if (!m_map || !QRectF(area).contains(point) || !MoveStageMapClickAllowed()) return;
  // Window coordinates become picture coordinates by subtracting the area's top-left.
  const QPointF at = point - area.topLeft();
  const std::optional<StageMapPoint> stage =
      MoveStageMapConvert(StageMapMode::WindowToStage, {float(at.x()), float(at.y())}, *m_map,
                          float(area.width()), float(area.height()));
  if (!stage) return;
  (void)MoveStageMapMove(stage->x, stage->y);
}

void StageMapWindow::pointerAt(QPointF point) {
  const QRect area = pictureRect();
  // Outside the picture the labels keep their last values.
  if (!m_map || !QRectF(area).contains(point)) return;
  const QPointF at = point - area.topLeft();
  const std::optional<StageMapPoint> stage =
      MoveStageMapConvert(StageMapMode::WindowToStage, {float(at.x()), float(at.y())}, *m_map,
                          float(area.width()), float(area.height()));
  if (!stage) return;
  m_x->setText(signBlank(stage->x));
  m_y->setText(signBlank(stage->y));
}

void StageMapWindow::refreshMarks() {
  // Clearing and repainting first means unchecking the box removes the marks at once.
  m_marks.clear();
  update();
  if (!m_showMarks->isChecked()) return;
  // Samples come from the hook only when one is set.
  if (const auto& samples = stageMapHooks().SelectedSamplePoints) m_marks = samples();
  const int16_t set = fiducialState().CurrentFiducialSet;
  // Set 0 or below means no fiducial set is current; each point's first two values are taken as X
  // and Y.
  if (set > 0) {
    if (const std::optional<FiducialSetData> data = PositionFiducialRead(set))
      for (const auto& mark : data->Points)
        m_marks.push_back({mark[0], mark[1], StageMapMarkKind::FiducialMark});
  }
  update();
}

void StageMapWindow::setEnables() {
  // Disabled while the move controls are held, and whenever a Faraday stage is present.
  m_faraday->setEnabled(!moveControlsHeld() && !settings().FaradayStagePresent);
}

void StageMapWindow::updateFaradayButton() { MoveUpdateFaraday(*m_faraday); }

void StageMapWindow::faraday() {
  MoveFaradayButton();
  updateFaradayButton();
  // Both this button and the move window's show the new state.
  if (MoveWindow* w = moveWindow()) w->updateFaradayButtons();
  (void)RealTimeGetAllPositions();
}

void StageMapWindow::paintEvent(QPaintEvent*) {
  const QRect area = pictureRect();
  // Rendering happens only on a size change; m_renders counts it so the caching can be checked.
  if (m_picture.size() != area.size() && !m_svg.isEmpty()) {
    m_picture = MoveStageMapRender(m_svg, area.size());
    ++m_renders;
  }
  QPainter painter(this);
  // The control column and any room below a low picture.
  const QRegion around = QRegion(rect()) - QRegion(area);
  for (const QRect& r : around) painter.fillRect(r, palette().window());
  // Without a picture the area is filled with the window colour.
  if (m_picture.isNull()) painter.fillRect(area, palette().window());
  // Clipping and translating keep picture-coordinate drawing from spilling over the column.
  painter.setClipRect(area);
  painter.translate(area.topLeft());
  MoveStageMapDraw(painter, m_picture, m_map.value_or(StageMapRect{}), area.size(), m_marks,
                   m_showMarks->isChecked(), m_marker);
}

void StageMapWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The picture area keeps the map's aspect ratio, the width leading.
  const int h = aspectHeight();
  // The correction is posted to the event loop rather than made inside the resize handler, and a
  // 1-pixel tolerance keeps rounding from resizing forever.
  if (h > 0 && std::abs(h - height()) > 1)
    QTimer::singleShot(0, this, [this] {
      // Recomputed when the posted call runs, since the width may have changed again meanwhile.
      if (const int wanted = aspectHeight(); wanted > 0 && wanted != height())
        resize(width(), wanted);
    });
  // The marker is placed again for the new area size.
  placeMarker();
}

void StageMapWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) clickAt(event->position());
  QWidget::mousePressEvent(event);
}

void StageMapWindow::mouseMoveEvent(QMouseEvent* event) {
  pointerAt(event->position());
  QWidget::mouseMoveEvent(event);
}

void StageMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activate();
}

void StageMapWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Every activation of the window refreshes it, not only the first show.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

StageMapWindow* showStageMapWindow(QWidget* parent) {
  // Without configured maps nothing is created and nullptr is returned.
  if (settings().StageBitMapCount <= 0) return nullptr;
  QPointer<StageMapWindow>& window = openWindow();
  if (!window) window = new StageMapWindow(parent);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

StageMapWindow* stageMapWindow() { return openWindow(); }

}  // namespace zalto
