// The Image window offscreen over the kit's instrument with the simulated
// image interface: the writer's file read back by QImage pixel for pixel,
// the window opening centred with its controls, an acquisition through the
// window's own tick, the readout under the mouse, a click storing a point
// with its marker, the close refused during an acquisition, and Save As in
// the three formats.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "base/bitmap.h"
#include "base/numberforms.h"
#include "base/runflags.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/digitize.h"
#include "digitize/ui/digitizewindow.h"
#include "digitize/ui/imagewindow.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "pixelpattern.h"
#include "positiondb/positions.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"
#include "windowchecks.h"

namespace zalto::test {
namespace {

// The rows are 130 pixels wide, padded to 132 bytes so each row is a multiple of four, as BMP rows
// are.
TEST(BitmapWriterReadBack, QImageReadsTheWritersFileWithIdenticalPixels) {
  const int width = 130, height = 7, stride = 132;
  const PixelArray pixels = pixelPattern(width, height, 31, 3);
  const QImage read = QImage::fromData(bmpFileBytes(width, height, pixels), "BMP");
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.format(), QImage::Format_Indexed8);
  ASSERT_EQ(read.width(), width);
  ASSERT_EQ(read.height(), height);
  const QImage shown = imageFromPixelArray(width, height, pixels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The file's first row is the picture's bottom line.
      const int value = pixels[size_t((height - 1 - y) * stride + x)];
      ASSERT_EQ(read.pixelIndex(x, y), value) << x << "," << y;
      // Each index's palette colour has a grey level equal to the index, and the window's own
      // conversion gives the same indices top-down.
      ASSERT_EQ(qGray(read.pixel(x, y)), value) << x << "," << y;
      ASSERT_EQ(shown.pixelIndex(x, y), value) << x << "," << y;
    }
}

class ImageWindowTest : public ShellFixture {
 protected:
  // The calibration is 300 × 300 microns at magnification 400, and the stage is at 1000, 2000.
  // This lets the acquisition test derive its picture extent and click positions from these
  // figures.
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpImageWork(dir->path(), op, driver));
    Settings& s = settings();
    s.ImageInterfaceCalMag = 400.0f;
    s.ImageInterfaceCalXMicrons = 300.0f;
    s.ImageInterfaceCalYMicrons = 300.0f;
    s.ImageInterfaceNameChan1 = QStringLiteral("BSE");
    placeStage(driver, 1000.0f, 2000.0f, 5.0f);
    ASSERT_TRUE(RealTimeGetAllPositions());
    row = storeSample(plainSample(SampleTypeUnknown, 1, QStringLiteral("Basalt")));
    ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
    digitize.Type = SampleTypeUnknown;
  }
  // The window goes first, before the position state it was built over is reset.
  void TearDown() override {
    window.reset();
    resetPositionState();
    ShellFixture::TearDown();
  }
  ImageWindow& open() {
    // The callback counts how often the window asks the automation view to redraw, which the point
    // test checks.
    window = std::make_unique<ImageWindow>(digitize, automate, [this] { ++automateRedraws; });
    EXPECT_TRUE(window->load());
    window->show();
    QApplication::processEvents();
    return *window;
  }
  template <typename T>
  T* child(const char* name) {
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // At 128 x 128, the size of the kit's test picture.
  void acquire() {
    child<QRadioButton>("OptionSize0")->setChecked(true);
    child<QPushButton>("CommandStartImage")->click();
    for (int i = 0; i < 5 && imageState().ImageInProgress; ++i) window->tick();
    ASSERT_FALSE(imageState().ImageInProgress);
    ASSERT_TRUE(op.boxes.empty()) << op.boxes.front().text.toStdString();
  }
  // A move event carries no pressed buttons, while a press carries the left button.
  void mouse(QEvent::Type type, QPointF at) {
    ImagePicture* picture = window->picture();
    QMouseEvent event(type, at, picture->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &event);
  }

  RecordingDriver driver;
  DigitizeModel digitize;
  SampleWindowModel automate;
  std::unique_ptr<ImageWindow> window;
  int16_t row = 0;
  int automateRedraws = 0;
};

TEST_F(ImageWindowTest, OpensCentredWholeWithItsControlsFromTheState) {
  // The state set before opening chooses the checked size radio button and the averages field.
  imageState().SizeIndex = 1;
  imageState().Averages = 8;
  open();
  expectCentredAndWhole(*window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Image"));
  EXPECT_EQ(window->property("helpKey").toString(), QStringLiteral("FormIMAGE"));
  EXPECT_EQ(child<QRadioButton>("OptionChannel1")->text(), QStringLiteral("BSE"));
  EXPECT_EQ(child<QRadioButton>("OptionChannel2")->text(), QStringLiteral("Not Assigned"));
  EXPECT_TRUE(child<QRadioButton>("OptionChannel1")->isChecked());
  EXPECT_EQ(child<QRadioButton>("OptionSize3")->text(), QStringLiteral("1024 x 1024"));
  EXPECT_TRUE(child<QRadioButton>("OptionSize1")->isChecked());
  EXPECT_EQ(child<QLineEdit>("TextAverages")->text(), QStringLiteral("8"));
  EXPECT_EQ(child<QLineEdit>("TextMagnification")->text(), QStringLiteral("400"));
  EXPECT_TRUE(child<QLineEdit>("TextKiloVolts")->isReadOnly());
  EXPECT_EQ(child<QLineEdit>("TextTraversePoints")->text(), QStringLiteral("50"));
  EXPECT_TRUE(child<QPushButton>("CommandStartImage")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("CommandStopImage")->isEnabled());
  EXPECT_EQ(window->timer()->interval(), 1000);
  EXPECT_TRUE(window->timer()->isActive());
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ImageWindowTest, AcquiresShowsTheReadoutAndStoresAClickedPoint) {
  open();
  acquire();
  ASSERT_FALSE(window->picture()->picture().isNull());
  EXPECT_EQ(window->picture()->picture().width(), 128);
  // The extent is the 300-micron field centred on the stage: 1000 ± 150 in X and 2000 ± 150 in Y.
  EXPECT_EQ(imageState().Extent, (ImageExtent{850.0f, 1850.0f, 1150.0f, 2150.0f}));

  const QSizeF size = window->displaySize();
  // The picture's centre maps back to the stage position, 1000 and 2000.
  mouse(QEvent::MouseMove, QPointF(size.width() / 2, size.height() / 2));
  EXPECT_EQ(child<QLabel>("LabelXPosition")->text(), MiscAutoFormat(1000.0f));
  EXPECT_EQ(child<QLabel>("LabelYPosition")->text(), MiscAutoFormat(2000.0f));

  // Without a mode a click does nothing.
  mouse(QEvent::MouseButtonPress, QPointF(10, 10));
  EXPECT_TRUE(automate.Grid.Rows.empty());
  // Random Points puts the picture into a storing mode, shown by the cross cursor.
  child<QPushButton>("CommandRandomPoints")->click();
  EXPECT_EQ(window->picture()->cursor().shape(), Qt::CrossCursor);
  mouse(QEvent::MouseButtonPress, QPointF(size.width() / 4, size.height() / 2));
  child<QPushButton>("CommandCenterPoint")->click();
  ASSERT_EQ(automate.Grid.Rows.size(), 2u);
  // A click a quarter of the way across stores 850 + 300 / 4 = 925, and Center Point stores the
  // centre at 1000. Each point adds a marker.
  EXPECT_FLOAT_EQ(automate.Grid.Rows[0].Point.X, 925.0f);
  EXPECT_FLOAT_EQ(automate.Grid.Rows[1].Point.X, 1000.0f);
  EXPECT_EQ(window->session().Markers.size(), 2u);
  EXPECT_GE(automateRedraws, 2);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(ImageWindowTest, TheWindowStaysWhileAnAcquisitionRuns) {
  open();
  child<QPushButton>("CommandStartImage")->click();
  ASSERT_TRUE(imageState().ImageInProgress);
  EXPECT_FALSE(child<QPushButton>("CommandStartImage")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("CommandStopImage")->isEnabled());
  // While the acquisition runs, a close is refused with one box titled "Image".
  window->close();
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Please cancel the image acquisition before closing the Image window"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Image"));

  // Stop Image: the next tick ends the acquisition with the cup in.
  child<QPushButton>("CommandStopImage")->click();
  driver.calls.clear();
  window->tick();
  EXPECT_FALSE(imageState().ImageInProgress);
  // The tick that ends the stopped acquisition also sends Faraday(1) to the driver.
  EXPECT_TRUE(driver.calls.contains(QStringLiteral("Faraday(1)")));
  child<QPushButton>("CommandClose")->click();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ImageWindowTest, SavesThePictureAsABitmapAPngOrATiff) {
  open();
  acquire();
  const ImageState& s = imageState();
  const QImage shown = imageFromPixelArray(s.Width, s.Height, s.Pixels);
  for (const char* name : {"saved.bmp", "saved.png", "saved.tif"}) {
    SCOPED_TRACE(name);
    const QString path = appPath(QString::fromLatin1(name));
    op.files.push_back(path);
    window->saveAs();
    const QImage read(path);
    ASSERT_FALSE(read.isNull());
    // Each saved format is compared with the shown picture in greyscale, pixel for pixel. The
    // bitmap must also match the writer's bytes exactly.
    EXPECT_EQ(read.convertToFormat(QImage::Format_Grayscale8),
              shown.convertToFormat(QImage::Format_Grayscale8));
  }
  QFile bitmap(appPath("saved.bmp"));
  ASSERT_TRUE(bitmap.open(QIODevice::ReadOnly));
  EXPECT_EQ(bitmap.readAll(), bmpFileBytes(s.Width, s.Height, s.Pixels));
  EXPECT_TRUE(op.boxes.empty());
  ASSERT_FALSE(op.fileRequests.empty());
  EXPECT_EQ(op.fileRequests[0].title, "Open File To Output Bitmap Image To");
  EXPECT_TRUE(op.fileRequests[0].overwritePrompt);
  // A .gif name is refused, and the refusal message is titled IOGetFileName.
  op.files.push_back(appPath("saved.gif"));
  window->saveAs();
  ASSERT_EQ(op.boxes.size(), 1u) << op.boxes.front().text.toStdString();
  EXPECT_EQ(op.boxes[0].text, "Missing or wrong .BMP, .PNG or .TIF extension in image file name");
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("IOGetFileName"));
}

TEST_F(ImageWindowTest, DigitizeImageIsThereOnlyWithAnImageInterface) {
  // The Digitize Image button is enabled exactly when the settings report an image interface.
  for (bool present : {true, false}) {
    settings().ImageInterfacePresent = present;
    DigitizeWindow digitizeWindow(automate, [] {});
    auto* image = digitizeWindow.findChild<QPushButton*>(QStringLiteral("CommandDigitizeImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->isEnabled(), present);
  }
}

}  // namespace
}  // namespace zalto::test
