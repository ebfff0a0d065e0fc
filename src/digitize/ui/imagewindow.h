#pragma once
// The Image window (FormIMAGE, caption "Image"): acquires a picture through
// the image interface, shows the stage X, Y under the mouse, and digitizes
// points, the picture's centre and traverses on it into the sample selected
// in the Automate window. The procedures are digitize/digitizeimage.h; the
// window renders their state and forwards its events. Its own 1 s timer
// drives the acquisition (DigitizeImageTick, guarded against re-entry).
//
// Controls (object names): OptionChannel1, OptionChannel2, TextAverages,
// OptionSize0 to OptionSize3, TextMagnification, TextKiloVolts (read only),
// TextTraversePoints, PictureImage, LabelXPosition, LabelYPosition,
// LabelStatus, CommandStartImage, CommandStopImage, CommandSaveAs,
// CommandPrint, CommandRandomPoints, CommandCenterPoint,
// CommandTraverseStart, CommandTraverseStop, CommandDigitizeTraverse,
// CommandClose.
//
// Beyond the picture itself, the view draws a scale bar in micrometres and
// the stored points of the sample shown in the Automate window (yellow)
// beside the red markers placed since the picture's area last changed.

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>

#include "digitize/digitizeimage.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zalto {

// The state's pixel array as a picture: 8-bit indexed with a grey ramp,
// top row first; a null image when there is none.
QImage imageFromPixelArray(int width, int height, const PixelArray& pixels);

// The image control: the picture scaled to its fixed size, the markers, the
// scale bar; reports the mouse in its own pixels.
class ImagePicture final : public QWidget {
  Q_OBJECT
 public:
  explicit ImagePicture(QWidget* parent = nullptr);
  void setPicture(const QImage& picture) {
    m_picture = picture;
    update();
  }
  const QImage& picture() const { return m_picture; }
  void setMarkers(std::vector<QPointF> placed, std::vector<QPointF> stored) {
    m_placed = std::move(placed);
    m_stored = std::move(stored);
    update();
  }
  // The scale bar's length in pixels and its caption; 0 hides it.
  void setScaleBar(double pixels, const QString& caption) {
    m_barPixels = pixels;
    m_barCaption = caption;
    update();
  }

 signals:
  void moved(double x, double y);
  void clicked(double x, double y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage m_picture;
  std::vector<QPointF> m_placed;
  std::vector<QPointF> m_stored;
  double m_barPixels = 0.0;
  QString m_barCaption;
};

class ImageWindow final : public QDialog, public DigitizeImageView {
  Q_OBJECT
 public:
  // digitize and automate are the Digitize and Automate windows' models;
  // automateChanged redraws the Automate window after a point was stored.
  ImageWindow(DigitizeModel& digitize, SampleWindowModel& automate,
              std::function<void()> automateChanged, QWidget* parent = nullptr);
  ~ImageWindow() override;

  // DigitizeImageLoad: false (nothing to show) when the operator declined
  // to append to the selected sample.
  [[nodiscard]] bool load();

  // The buttons' actions.
  void startImage();
  void stopImage();
  void saveAs();
  void print();
  void setMode(ImageMode mode);
  // Traverse Start or Stop: the append question first, then the mode.
  void startTraverseEnd(ImageMode mode);
  void centerPoint();
  void digitizeTraverse();
  void closeImage();
  // One tick of the image timer.
  void tick();

  DigitizeImageSession& session() { return m_session; }
  ImagePicture* picture() const { return m_picture; }
  QTimer* timer() const { return m_timer; }

  // DigitizeImageView
  void setStatus(const QString& text) override;
  QSizeF displaySize() const override;
  void showPicture() override;
  void setEnables() override;
  void redrawMarkers() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  DigitizeImageForm readForm() const;
  void renderForm(const DigitizeImageForm& form);
  void cursorMoved(double x, double y);
  void pictureClicked(double x, double y);
  void updateScaleBar();

  DigitizeModel& m_digitize;
  SampleWindowModel& m_automate;
  std::function<void()> m_automateChanged;
  DigitizeImageSession m_session;
  std::array<QRadioButton*, 2> m_channels{};
  std::array<QRadioButton*, 4> m_sizes{};
  QLineEdit* m_averages = nullptr;
  QLineEdit* m_magnification = nullptr;
  QLineEdit* m_kilovolts = nullptr;
  QLineEdit* m_traversePoints = nullptr;
  ImagePicture* m_picture = nullptr;
  QLabel* m_x = nullptr;
  QLabel* m_y = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_start = nullptr;
  QPushButton* m_stop = nullptr;
  std::vector<QPushButton*> m_digitizing;  // off during an acquisition
  QTimer* m_timer = nullptr;
};

// Opens the Image window modally over parent (after its load succeeded).
void showImageWindow(DigitizeModel& digitize, SampleWindowModel& automate,
                     std::function<void()> automateChanged, QWidget* parent);

}  // namespace zalto
