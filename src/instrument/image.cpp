#include "instrument/image.h"

#include "base/failure.h"
#include "config/settings.h"
#include "instrument/frame.h"

namespace zalto {

namespace {
ImageState g_image;
}  // namespace

ImageState& imageState() { return g_image; }

void resetImageState() { g_image = ImageState{}; }

void installImageDriver(int type, ImageDriver* driver) {
  if (type >= 1 && type <= 3) g_image.Drivers[type] = driver;
}

bool RealTimeImageBeamDeflection(int mode, float centreX, float centreY, float targetX,
                                 float targetY) {
  using layer::Op;
  return layer::framed(Op::ImageBeamDeflection, [&] {
    const Settings& s = settings();
    if (!s.ImageInterfacePresent) return true;
    // The simulated image interface has no beam to deflect.
    if (s.ImageInterfaceType == 0) return true;
    const int type = s.ImageInterfaceType;
    ImageDriver* driver = type >= 1 && type <= 3 ? g_image.Drivers[type] : nullptr;
    if (!g_image.InterfaceInitialized || !driver)
      return failWarning(QStringLiteral("Image interface not initialized"),
                         layer::opName(Op::ImageBeamDeflection));
    layer::debug(mode == 1 ? QStringLiteral("Setting beam deflection...")
                           : QStringLiteral("Centering beam..."));
    const DriverResult result =
        driver->ImageBeamDeflection(mode, centreX, centreY, targetX, targetY);
    if (result == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Beam deflection set"));
    return true;
  });
}

}  // namespace zalto
