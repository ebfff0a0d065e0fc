#pragma once
// The image interface as the automation uses it: the beam deflected to a
// position around a sample's beam centre, and centred again. Each image
// interface type (ImageInterfaceType 1 to 3) plugs in an ImageDriver over
// its library; the simulated interface (type 0) deflects nothing. Without
// ImageInterfacePresent every operation does nothing.

#include "instrument/driver.h"

namespace zalto {

class ImageDriver {
 public:
  virtual ~ImageDriver() = default;
  // mode 1 deflects the beam from the centre (stage units) to the target;
  // any other mode centres it.
  virtual DriverResult ImageBeamDeflection(int mode, float centreX, float centreY, float targetX,
                                           float targetY) {
    (void)mode;
    (void)centreX;
    (void)centreY;
    (void)targetX;
    (void)targetY;
    return DriverResult::NoRoutine;
  }
};

struct ImageState {
  // Set once the interface's initialization succeeded; until then every
  // operation of a real image interface refuses.
  bool InterfaceInitialized = false;
  // Per ImageInterfaceType 1 to 3 (index 0 unused), not owned.
  ImageDriver* Drivers[4] = {};
};
ImageState& imageState();
void resetImageState();
// Installs (or with nullptr removes) the driver of image interface type 1 to 3.
void installImageDriver(int type, ImageDriver* driver);

// The beam deflection of the image interface: mode 1 points the beam from
// the centre to the target (stage units), any other mode centres it.
[[nodiscard]] bool RealTimeImageBeamDeflection(int mode, float centreX, float centreY,
                                               float targetX, float targetY);

}  // namespace zalto
