#pragma once
// The stage map window (FormSTAGEMAP, "Stage Map (click to move)"): the
// holder picture of the current map, a red marker at the last known X, Y
// refreshed once a second, the stage coordinates under the pointer, a click
// moving the stage there, and the stored work over the picture (the Automate
// window's selected samples' points and the current fiducial set's marks),
// which a check box hides.
//
// The controls sit in a column at the window's left and the picture fills
// the rest: nothing covers any part of the map. The picture area keeps the
// map's aspect ratio; a map is shown at its picture's own size, fitted to
// the screen, and the window is centred again. The picture is rendered once
// per map and size into a cached pixmap; a paint draws that pixmap, then the
// marks, then the marker, so an old marker never stays behind and the
// picture is never painted over.
//
// Controls (object names): FrameStageBitMap, ComboStageBitMap, LabelX,
// LabelY, CommandFaraday, CheckShowMarks, LabelKeep (hidden).

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "motion/stagemap.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace zalto {

// The SVG picture drawn into a pixmap of size (the picture stretched to it).
QPixmap MoveStageMapRender(const QByteArray& svg, QSize size);

// One repaint: the picture, the marks (when shown) and the marker, whose
// radius is the client width / 100.
void MoveStageMapDraw(QPainter& painter, const QPixmap& picture, const StageMapRect& map,
                      QSize client, const std::vector<StageMapMark>& marks, bool showMarks,
                      std::optional<StageMapPoint> marker);

class StageMapWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit StageMapWindow(QWidget* parent = nullptr);
  ~StageMapWindow() override;

  // MoveLoadStageMapList: the names of maps 1 to StageBitMapCount, the
  // current one selected.
  void loadList();
  // MoveLoadStageMap: the current map checked, sized and shown; false when
  // refused (the previous map stays).
  bool loadMap();
  // The map list's choice (index 0 is map 1).
  void chooseMap(int index);
  // What activation does: enabling, then (unless something runs) the
  // positions read and the marker placed.
  void activate();
  // The marker timer: the last known position converted, no instrument read.
  void markerTick();
  // A press at a window point; outside the picture it does nothing.
  void clickAt(QPointF point);
  // The pointer at a window point over the picture: the labels show the
  // stage X and Y.
  void pointerAt(QPointF point);
  // Re-reads the selected samples' points and the fiducial marks.
  void refreshMarks();
  // MoveSetEnables' part for this window, and its Faraday caption.
  void setEnables();
  void updateFaradayButton();

  // Where the picture is drawn in the window: right of the control column.
  QRect pictureRect() const;
  // For tests: the picture area's size, the marker as last placed (picture
  // coordinates), the marks.
  QSize clientSize() const { return pictureRect().size(); }
  std::optional<StageMapPoint> marker() const { return m_marker; }
  const std::vector<StageMapMark>& marks() const { return m_marks; }
  const QPixmap& picture() const { return m_picture; }
  int pictureRenders() const { return m_renders; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void faraday();
  void placeMarker();
  // The width the control column takes, its margins included.
  int columnWidth() const;
  // The window height the current width asks for; 0 without a map.
  int aspectHeight() const;
  // The room a picture may take on the window's screen.
  QSize pictureRoom() const;

  QGroupBox* m_frame = nullptr;
  QComboBox* m_list = nullptr;
  QLabel* m_x = nullptr;
  QLabel* m_y = nullptr;
  QPushButton* m_faraday = nullptr;
  QCheckBox* m_showMarks = nullptr;
  QTimer* m_timer = nullptr;

  std::optional<StageMapRect> m_map;
  QByteArray m_svg;
  QPixmap m_picture;  // m_svg rendered at the client size
  int m_renders = 0;
  std::optional<StageMapPoint> m_marker;
  std::vector<StageMapMark> m_marks;
  bool m_loadingList = false;
};

// Opens the window (modeless) over parent, creating it on first use; it
// deletes itself when closed. Nothing opens while no map is configured.
StageMapWindow* showStageMapWindow(QWidget* parent);
// The open window, or nullptr.
StageMapWindow* stageMapWindow();

}  // namespace zalto
