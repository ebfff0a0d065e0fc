/*
 * Shows the image-interface picture window: it turns the acquired grey pixel array into a picture,
 * draws the placed and stored position markers and a scale bar over it, and lets the operator
 * acquire, save, print and digitize points by clicking on it. ImagePicture only paints and reports
 * mouse positions in widget pixels; ImageWindow turns those reports into calls on the
 * DigitizeImage functions, passing its session, the digitize and sample models, and itself as the
 * view they call back. The form values are saved before starting an image, digitizing a traverse
 * or closing. A one-second timer ticks the session from load until the window is allowed to close,
 * and closing is refused while an image is being acquired or started.
 */
#include "digitize/ui/imagewindow.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "base/failure.h"
#include "base/filewriter.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/ui/windowhelpers.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"

namespace zalto {

namespace {

// The picture's height on screen; its width follows ImageInterfaceImageIxIy.
constexpr int PictureHeight = 512;
// Cap on the picture's width; pictureSize shrinks the height by the same factor, e.g. a ratio of
// 2.0 gives 1024 wide, which becomes 860 by 430.
constexpr int PictureMaxWidth = 860;
// 50 twips at 96 dots per inch.
constexpr double MarkerRadius = 50.0 / 1440.0 * 96.0;

// Not auto-default, so a focused button never becomes the dialog's default and Enter in a text box
// presses none of them.
QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

QLineEdit* edit(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaximumWidth(90);
  return e;
}

// Keeps the settings' width-to-height ratio; a ratio of 1.0 gives 512 by 512, and only ratios
// above 860/512 reduce the height.
QSize pictureSize() {
  const float ratio = settings().ImageInterfaceImageIxIy;
  double width = PictureHeight * double(ratio), height = PictureHeight;
  if (width > PictureMaxWidth) {
    height = height * PictureMaxWidth / width;
    width = PictureMaxWidth;
  }
  return QSize(int(std::lround(width)), int(std::lround(height)));
}

// At or above 1000 µm the caption switches to millimetres, e.g. 1500 gives plainForm(1.5) followed
// by " mm", and 250 gives plainForm(250) followed by " µm".
QString micronsCaption(double microns) {
  return microns >= 1000.0 ? plainForm(float(microns / 1000.0)) + QStringLiteral(" mm")
                           : plainForm(float(microns)) + QStringLiteral(" µm");
}

}  // namespace

// Returns a null image when either size is not positive or the array holds fewer than stride times
// height bytes. Each array row takes stride bytes, of which only the first width are copied, so
// row padding is dropped.
QImage imageFromPixelArray(int width, int height, const PixelArray& pixels) {
  const size_t stride = size_t(BMPAlignToDword(width));
  if (width <= 0 || height <= 0 || pixels.size() < stride * size_t(height)) return QImage();
  QImage image(width, height, QImage::Format_Indexed8);
  QList<QRgb> grey(256);
  // An identity grey palette: byte value i is shown as grey level i.
  for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
  image.setColorTable(grey);
  // The array holds the bottom line first.
  for (int row = 0; row < height; ++row)
    std::memcpy(image.scanLine(height - 1 - row), pixels.data() + size_t(row) * stride,
                size_t(width));
  return image;
}

// ---- the image control ----

ImagePicture::ImagePicture(QWidget* parent) : QWidget(parent) {
  // The object name matches the control name, mouse tracking makes moved fire without a button
  // held, and the fixed size is what displaySize reports for all marker and position conversions.
  setObjectName(QStringLiteral("PictureImage"));
  setMouseTracking(true);
  setFixedSize(pictureSize());
  setCursor(Qt::ArrowCursor);
}

// The black fill shows when there is no picture; the picture is stretched to the whole widget.
void ImagePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!m_picture.isNull()) p.drawImage(rect(), m_picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 220, 0), 1.5));
  // Stored markers are drawn 1.5 pixels wider than placed ones, so a stored and a placed marker at
  // the same spot both stay visible.
  for (const QPointF& at : m_stored) p.drawEllipse(at, MarkerRadius + 1.5, MarkerRadius + 1.5);
  p.setPen(QPen(QColor(255, 0, 0), 1.5));
  for (const QPointF& at : m_placed) p.drawEllipse(at, MarkerRadius, MarkerRadius);
  // The bar sits 12 pixels in from the bottom-right corner on a translucent backdrop that also
  // covers the caption drawn above it; a bar length of zero hides it.
  if (m_barPixels > 0.0) {
    const double margin = 12.0;
    const QRectF bar(width() - margin - m_barPixels, height() - margin - 5.0, m_barPixels, 5.0);
    p.fillRect(bar.adjusted(-4, -20, 4, 4), QColor(0, 0, 0, 150));
    p.fillRect(bar, Qt::white);
    p.setPen(Qt::white);
    p.drawText(QRectF(bar.left(), bar.top() - 18.0, bar.width(), 16.0), Qt::AlignCenter,
               m_barCaption);
  }
}

void ImagePicture::mouseMoveEvent(QMouseEvent* event) {
  emit moved(event->position().x(), event->position().y());
}

void ImagePicture::mousePressEvent(QMouseEvent* event) {
  // Only the left button places points; other buttons are ignored.
  if (event->button() == Qt::LeftButton) emit clicked(event->position().x(), event->position().y());
}

// ---- the window ----

ImageWindow::ImageWindow(DigitizeModel& digitize, SampleWindowModel& automate,
                         std::function<void()> automateChanged, QWidget* parent)
    : QDialog(parent),
      m_digitize(digitize),
      m_automate(automate),
      m_automateChanged(std::move(automateChanged)) {
  // Object names follow the control names, and helpKey selects the window's help topic.
  setObjectName(QStringLiteral("FormIMAGE"));
  setProperty("helpKey", ImageHelpKey);
  setWindowTitle(ImageCaption);
  const Settings& s = settings();

  auto* channelFrame = new QGroupBox(QStringLiteral("Channel"), this);
  auto* channelLayout = new QVBoxLayout(channelFrame);
  const QString channelNames[2] = {s.ImageInterfaceNameChan1, s.ImageInterfaceNameChan2};
  for (int i = 0; i < 2; ++i) {
    m_channels[size_t(i)] = new QRadioButton(channelNames[i], channelFrame);
    m_channels[size_t(i)]->setObjectName(QStringLiteral("OptionChannel%1").arg(i + 1));
    channelLayout->addWidget(m_channels[size_t(i)]);
  }
  auto* sizeFrame = new QGroupBox(QStringLiteral("Image Size"), this);
  auto* sizeLayout = new QGridLayout(sizeFrame);
  for (int i = 0; i < 4; ++i) {
    // The four size choices come from ImageSizes and are laid out two per row as OptionSize0 to
    // OptionSize3.
    const QString n = QString::number(ImageSizes[i]);
    m_sizes[size_t(i)] = new QRadioButton(n + QStringLiteral(" x ") + n, sizeFrame);
    m_sizes[size_t(i)]->setObjectName(QStringLiteral("OptionSize%1").arg(i));
    sizeLayout->addWidget(m_sizes[size_t(i)], i / 2, i % 2);
  }
  m_averages = edit(this, QStringLiteral("TextAverages"));
  m_magnification = edit(this, QStringLiteral("TextMagnification"));
  m_kilovolts = edit(this, QStringLiteral("TextKiloVolts"));
  // The kilovolts value is shown and read back by readForm, but cannot be typed into.
  m_kilovolts->setReadOnly(true);
  m_traversePoints = edit(this, QStringLiteral("TextTraversePoints"));

  m_picture = new ImagePicture(this);
  m_x = new QLabel(this);
  m_x->setObjectName(QStringLiteral("LabelXPosition"));
  m_y = new QLabel(this);
  m_y->setObjectName(QStringLiteral("LabelYPosition"));
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("LabelStatus"));
  m_status->setMinimumWidth(200);
  for (QLabel* l : {m_x, m_y}) {
    l->setMinimumWidth(90);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
  }

  m_start = button(this, QStringLiteral("CommandStartImage"), QStringLiteral("Start Image"));
  m_stop = button(this, QStringLiteral("CommandStopImage"), QStringLiteral("Stop Image"));
  QPushButton* saveAs = button(this, QStringLiteral("CommandSaveAs"), QStringLiteral("Save As"));
  QPushButton* printButton = button(this, QStringLiteral("CommandPrint"), QStringLiteral("Print"));
  QPushButton* random =
      button(this, QStringLiteral("CommandRandomPoints"), QStringLiteral("Random Point(s)"));
  QPushButton* centre =
      button(this, QStringLiteral("CommandCenterPoint"), QStringLiteral("Center Point"));
  QPushButton* traverseStart =
      button(this, QStringLiteral("CommandTraverseStart"), QStringLiteral("Traverse Start"));
  QPushButton* traverseStop =
      button(this, QStringLiteral("CommandTraverseStop"), QStringLiteral("Traverse Stop"));
  QPushButton* traverse =
      button(this, QStringLiteral("CommandDigitizeTraverse"), QStringLiteral("Digitize Traverse"));
  QPushButton* close = button(this, QStringLiteral("CommandClose"), QStringLiteral("Close"));
  // The buttons that load and setEnables switch together; Stop Image is handled on its own since
  // it is enabled only while acquiring.
  m_digitizing = {m_start, random, centre, traverseStart, traverseStop, traverse};

  auto* panel = new QVBoxLayout;
  panel->addWidget(channelFrame);
  auto* fields = new QGridLayout;
  const std::pair<const char*, QLineEdit*> rows[] = {{"A/D Averages", m_averages},
                                                     {"Magnification", m_magnification},
                                                     {"Kilovolts", m_kilovolts},
                                                     {"Traverse Points", m_traversePoints}};
  int r = 0;
  for (const auto& [caption, field] : rows) {
    fields->addWidget(new QLabel(QString::fromUtf8(caption), this), r, 0);
    fields->addWidget(field, r++, 1);
  }
  panel->addLayout(fields);
  panel->addWidget(sizeFrame);
  auto* acquire = new QHBoxLayout;
  acquire->addWidget(m_start);
  acquire->addWidget(m_stop);
  panel->addLayout(acquire);
  auto* digitizeFrame = new QGroupBox(QStringLiteral("Digitize"), this);
  auto* digitizeLayout = new QGridLayout(digitizeFrame);
  digitizeLayout->addWidget(random, 0, 0);
  digitizeLayout->addWidget(centre, 0, 1);
  digitizeLayout->addWidget(traverseStart, 1, 0);
  digitizeLayout->addWidget(traverseStop, 1, 1);
  digitizeLayout->addWidget(traverse, 2, 0, 1, 2);
  panel->addWidget(digitizeFrame);
  auto* files = new QHBoxLayout;
  files->addWidget(saveAs);
  files->addWidget(printButton);
  files->addWidget(close);
  panel->addLayout(files);
  panel->addStretch();

  auto* readout = new QHBoxLayout;
  readout->addWidget(new QLabel(QStringLiteral("X"), this));
  readout->addWidget(m_x);
  readout->addWidget(new QLabel(QStringLiteral("Y"), this));
  readout->addWidget(m_y);
  readout->addWidget(m_status, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(m_picture);
  left->addLayout(readout);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(panel);
  // The window takes the size of its contents and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_start, &QPushButton::clicked, this, &ImageWindow::startImage);
  connect(m_stop, &QPushButton::clicked, this, &ImageWindow::stopImage);
  connect(saveAs, &QPushButton::clicked, this, &ImageWindow::saveAs);
  connect(printButton, &QPushButton::clicked, this, &ImageWindow::print);
  // Random Point mode stays on after each click, so every further click places another point until
  // the mode changes.
  connect(random, &QPushButton::clicked, this, [this] { setMode(ImageMode::RandomPoint); });
  connect(centre, &QPushButton::clicked, this, &ImageWindow::centerPoint);
  connect(traverseStart, &QPushButton::clicked, this,
          [this] { startTraverseEnd(ImageMode::TraverseStart); });
  connect(traverseStop, &QPushButton::clicked, this,
          [this] { startTraverseEnd(ImageMode::TraverseStop); });
  connect(traverse, &QPushButton::clicked, this, &ImageWindow::digitizeTraverse);
  connect(close, &QPushButton::clicked, this, &ImageWindow::closeImage);
  connect(m_picture, &ImagePicture::moved, this, &ImageWindow::cursorMoved);
  connect(m_picture, &ImagePicture::clicked, this, &ImageWindow::pictureClicked);

  // The timer is started by load and stopped by reject once closing is allowed.
  m_timer = new QTimer(this);
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, &ImageWindow::tick);
}

ImageWindow::~ImageWindow() {
  // On unload the markers go and the extent is cleared.
  DigitizeImageClose(m_session);
}

bool ImageWindow::load() {
  DigitizeImageForm form;
  // When the session cannot be loaded, nothing is filled in and showImageWindow never shows the
  // window.
  if (!DigitizeImageLoad(m_digitize, m_automate, form)) return false;
  renderForm(form);
  const bool present = settings().ImageInterfacePresent;
  // Without the image interface these controls and the digitizing buttons stay disabled, because
  // setEnables then returns without touching them; with it, setEnables runs afterwards so the
  // acquisition state decides the button states.
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_channels[0], m_channels[1], m_sizes[0], m_sizes[1],
                                       m_sizes[2], m_sizes[3], m_traversePoints, m_stop})
    w->setEnabled(present);
  for (QPushButton* b : m_digitizing) b->setEnabled(present);
  setEnables();
  showPicture();
  m_timer->start();
  MiscCenterForm(*this);
  return true;
}

void ImageWindow::renderForm(const DigitizeImageForm& form) {
  // Channel 2 selects the second choice and any other value the first; an out-of-range size index
  // is clamped into 0 to 3.
  m_channels[form.Channel == 2 ? 1 : 0]->setChecked(true);
  m_sizes[size_t(std::clamp<int>(form.SizeIndex, 0, 3))]->setChecked(true);
  m_averages->setText(form.Averages);
  m_magnification->setText(form.Magnification);
  m_kilovolts->setText(form.KiloVolts);
  m_traversePoints->setText(form.TraversePoints);
}

DigitizeImageForm ImageWindow::readForm() const {
  DigitizeImageForm form;
  form.Channel = m_channels[1]->isChecked() ? int16_t{2} : int16_t{1};
  // When no size is checked, SizeIndex keeps the value DigitizeImageForm starts with.
  for (int i = 0; i < 4; ++i)
    if (m_sizes[size_t(i)]->isChecked()) form.SizeIndex = int16_t(i);
  form.Averages = m_averages->text();
  form.Magnification = m_magnification->text();
  form.KiloVolts = m_kilovolts->text();
  form.TraversePoints = m_traversePoints->text();
  return form;
}

void ImageWindow::startImage() {
  // A form that fails to save stops the image from being started.
  if (!DigitizeImageSave(readForm())) return;
  (void)DigitizeImageStart(*this);
}

// Only raises the shared cancel flag; the timer, enables and session are left unchanged here.
void ImageWindow::stopImage() { runFlags().CancelFlag = true; }

void ImageWindow::saveAs() {
  const std::optional<PictureFile> file = DigitizeImageSaveAsName();
  if (!file) return;
  const ImageState& s = imageState();
  BusyPointer busy(theOperator());
  // Bitmaps are written straight from the pixel array; the other formats are first encoded into
  // memory through QImage and then written to the file.
  if (file->Format == PictureFormat::Bitmap) {
    (void)BMPSaveArrayToBMPFile(s.Width, s.Height, s.Pixels, file->Path);
    return;
  }
  const QImage picture = imageFromPixelArray(s.Width, s.Height, s.Pixels);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, file->Format == PictureFormat::Png ? "PNG" : "TIFF") ||
      writeFileAtomically(file->Path, bytes))
    (void)failError(QStringLiteral("Unable to write ") + file->Path,
                    QStringLiteral("DigitizeImageSaveAs"));
}

void ImageWindow::print() {
  QPixmap shot;
  {
    // The busy pointer covers only the grab of the whole window, panel included, not the printing.
    BusyPointer busy(theOperator());
    shot = grab();
  }
  (void)printPictureOrFail(shot.toImage(), shot.size(),
                           QStringLiteral("The window could not be made into a picture"),
                           QStringLiteral("DigitizeImagePrint"));
}

void ImageWindow::setMode(ImageMode mode) {
  m_session.Mode = mode;
  m_picture->setCursor(mode == ImageMode::None ? Qt::ArrowCursor : Qt::CrossCursor);
}

void ImageWindow::startTraverseEnd(ImageMode mode) {
  // Asked at the button, so no click on the picture goes to the question.
  if (!DigitizeImageTraverseAsk(m_session, m_digitize, m_automate)) return;
  // The mode is set only when the question is answered so that the traverse may go on.
  setMode(mode);
}

void ImageWindow::centerPoint() {
  // Digitizes one point at the centre of the displayed picture, e.g. (256, 256) on a 512 by 512
  // picture, then tells the owner of the sample model and redraws.
  const QSizeF size = displaySize();
  (void)DigitizeImageRandom(m_session, size.width() / 2.0, size.height() / 2.0, m_digitize,
                            m_automate, *this);
  if (m_automateChanged) m_automateChanged();
  redrawMarkers();
}

void ImageWindow::digitizeTraverse() {
  // The form is saved first so the traverse uses the current values; a failed save does nothing
  // more.
  if (!DigitizeImageSave(readForm())) return;
  {
    BusyPointer busy(theOperator());
    (void)DigitizeImageTraverse(m_session, ImageMode::DigitizeTraverse, 0, 0, m_digitize,
                                m_automate, *this);
  }
  // The mode returns to None after the traverse whatever the result.
  setMode(ImageMode::None);
  if (m_automateChanged) m_automateChanged();
  redrawMarkers();
}

void ImageWindow::closeImage() {
  if (!DigitizeImageSave(readForm())) return;
  // close() passes through closeEvent, which can still refuse while acquiring.
  close();
}

void ImageWindow::tick() { DigitizeImageTick(m_session, *this); }

namespace {
// True, after a warning, while an image is being acquired or started; closeEvent and reject both
// ask it before closing.
bool refuseClosing() {
  if (!imageState().ImageInProgress && !imageState().ImageStarting) return false;
  (void)failWarning(
      QStringLiteral("Please cancel the image acquisition before closing the Image window"),
      ImageCaption);
  return true;
}
}  // namespace

void ImageWindow::closeEvent(QCloseEvent* event) {
  if (refuseClosing()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ImageWindow::reject() {
  // Escape, the close box and the program all come here.
  if (refuseClosing()) return;
  // The timer stops only once closing has been allowed, so a refused close keeps the ticks going.
  m_timer->stop();
  QDialog::reject();
}

void ImageWindow::cursorMoved(double x, double y) {
  const std::optional<StagePosition> at =
      DigitizeImageGetPosition(x, y, displaySize(), imageState().Extent);
  // When no stage position can be worked out, the readouts keep their last values.
  if (!at) return;
  m_x->setText(MiscAutoFormat(at->X));
  m_y->setText(MiscAutoFormat(at->Y));
}

void ImageWindow::pictureClicked(double x, double y) {
  // The mode is read before the click is handled, so the decision below uses the mode the click
  // was made in.
  const ImageMode mode = m_session.Mode;
  // Clicks do nothing with no mode or during a traverse digitize.
  if (mode == ImageMode::None || mode == ImageMode::DigitizeTraverse) return;
  DigitizeImageClick(m_session, x, y, m_digitize, m_automate, *this);
  // Traverse Start and Stop are one-shot: after their click the cursor returns to the arrow and
  // further clicks are ignored.
  if (mode != ImageMode::RandomPoint) setMode(ImageMode::None);
  if (m_automateChanged) m_automateChanged();
  redrawMarkers();
}

// ---- DigitizeImageView ----

void ImageWindow::setStatus(const QString& text) { m_status->setText(text); }

// The on-screen widget size, not the image's pixel size.
QSizeF ImageWindow::displaySize() const { return QSizeF(m_picture->size()); }

// Rebuilds the picture from the shared image state each time, then the scale bar and markers that
// depend on the extent.
void ImageWindow::showPicture() {
  const ImageState& s = imageState();
  m_picture->setPicture(imageFromPixelArray(s.Width, s.Height, s.Pixels));
  updateScaleBar();
  redrawMarkers();
}

void ImageWindow::setEnables() {
  if (!settings().ImageInterfacePresent) return;
  const bool acquiring = imageState().ImageInProgress || imageState().ImageStarting;
  // While acquiring, every digitizing button is off and only Stop Image is on.
  for (QPushButton* b : m_digitizing) b->setEnabled(!acquiring);
  m_stop->setEnabled(acquiring);
}

void ImageWindow::redrawMarkers() {
  const QSizeF size = displaySize();
  // Placed markers come from the session and stored ones from the sample model, both mapped to the
  // display size.
  m_picture->setMarkers(DigitizeImageVisibleMarkers(m_session, size),
                        DigitizeImageStoredMarkers(m_session, m_automate, size));
}

// The field width in microns is the extent's X span times the X stage motor's microns per unit;
// the bar length is the chosen bar microns over that width times the display width. E.g. a 2000 µm
// field with a 500 µm bar on a 512-wide picture gives 128 pixels.
void ImageWindow::updateScaleBar() {
  const ImageExtent& e = imageState().Extent;
  const MotorLayout layout = MotorLayout::current();
  const int mx = layout.stageMotor(Axis::X);
  const double field =
      std::fabs(double(e.RightX) - e.LeftX) * tables().MotMicronsPerUnit[size_t(mx)];
  const double microns = e.loaded() ? scaleBarMicrons(field) : 0.0;
  // An unloaded extent, or a bar length that is not positive, hides the bar.
  if (microns <= 0.0) {
    m_picture->setScaleBar(0.0, QString());
    return;
  }
  m_picture->setScaleBar(microns / field * displaySize().width(), micronsCaption(microns));
}

void showImageWindow(DigitizeModel& digitize, SampleWindowModel& automate,
                     std::function<void()> automateChanged, QWidget* parent) {
  // The window lives only for this modal run; its destructor closes the image session when exec
  // returns.
  ImageWindow window(digitize, automate, std::move(automateChanged), parent);
  if (!window.load()) return;
  window.exec();
}

}  // namespace zalto
