#pragma once
// The simulated image interface (ImageInterfaceType 0): the picture is
// demo1.bmp of the application directory, sampled to the size asked and
// placed by the image extent rule at the current stage X, Y and the current
// magnification (Magnification). Initializing, starting, stopping and
// closing do nothing; there is no beam to deflect.

#include "instrument/image.h"

namespace zalto {

class DemoImage final : public ImageDriver {
 public:
  DriverResult ImageInit() override { return DriverResult::Done; }
  DriverResult ImageStart(int channel) override {
    (void)channel;
    return DriverResult::Done;
  }
  DriverResult ImageGet(bool& done, int mode, int channel, int averages, int width, int height,
                        ImageExtent& extent, PixelArray& pixels,
                        const ImageStatus& status) override;
  DriverResult ImageStop() override { return DriverResult::Done; }
  DriverResult ImageClose() override { return DriverResult::Done; }
};

// The one simulated image interface of the program.
DemoImage& demoImage();

}  // namespace zalto
