/*
 * Serves the simulated image. Each ImageGet call reports the asked size through the status
 * callback and lets pending events run so a cancel can register. It then loads demo1.bmp from the
 * application directory into the caller's pixels and sets the extent from the current
 * magnification.
 */
#include "drivers/demo/demoimage.h"

#include <QFileInfo>

#include "base/appdir.h"
#include "base/eventpump.h"
#include "base/failure.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/settingsreader.h"

namespace zalto {

DriverResult DemoImage::ImageGet(bool& done, int mode, int channel, int averages, int width,
                                 int height, ImageExtent& extent, PixelArray& pixels,
                                 const ImageStatus& status) {
  (void)mode;
  (void)channel;
  (void)averages;
  const QString title = QStringLiteral("DemoImageGet");
  if (status)
    status(QStringLiteral("Getting Image (") + QString::number(width) + QStringLiteral("x") +
           QString::number(height) + QStringLiteral(")"));
  // Events run before the file is read, so a cancel raised meanwhile returns Failed with pixels,
  // extent and done untouched.
  thePump().processEvents();
  if (runFlags().CancelFlag) return DriverResult::Failed;

  const QString path = shellState().ApplicationDirectory + QStringLiteral("demo1.bmp");
  if (!QFileInfo::exists(path)) {
    (void)failWarning(
        QStringLiteral("Demonstration image file ") + path + QStringLiteral(" is missing"), title);
    return DriverResult::Failed;
  }
  // The loader gets copies, so the caller's width and height never change.
  int w = width, h = height;
  PixelArray read;
  if (!BMPLoadArrayFromBMPFile(w, h, read, path)) return DriverResult::Failed;
  // pixels is replaced only after a successful load.
  pixels = std::move(read);
  extent = ImageExtentAtStage(settings().Magnification);
  done = true;
  return DriverResult::Done;
}

// Function-local static: built on first call and shared by every caller.
DemoImage& demoImage() {
  static DemoImage image;
  return image;
}

}  // namespace zalto
