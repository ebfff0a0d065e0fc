#pragma once
// The image interface: the image operation set (initialize, start, get,
// stop, close and the beam deflection the automation uses), dispatched by
// ImageInterfaceType to one ImageDriver per type (0 simulated, 1 MI32,
// 2 SX50, 3 WIN30), the image state the Image window works on, and the rule
// that places an image in stage coordinates.
//
// Without ImageInterfacePresent every operation does nothing. Every
// operation but RealTimeImageInit refuses with "Image interface not
// initialized" until the initialization has succeeded. A type whose driver
// is not part of this build says so when it is initialized. The SX50 type
// has nothing to do: its routines succeed and its get reports done without
// data.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/bitmap.h"
#include "instrument/driver.h"

namespace zalto {

// The stage coordinates of the edges of an image; all zero when no image
// is loaded.
struct ImageExtent {
  float LeftX = 0.0f;
  float BottomY = 0.0f;
  float RightX = 0.0f;
  float TopY = 0.0f;
  // An image is loaded unless either pair of edges is zero.
  [[nodiscard]] bool loaded() const {
    return !(LeftX == 0.0f && RightX == 0.0f) && !(BottomY == 0.0f && TopY == 0.0f);
  }
  bool operator==(const ImageExtent&) const = default;
};

// Where a driver writes the progress of an acquisition (the Image window's
// status label).
using ImageStatus = std::function<void(const QString&)>;

// What a beam deflection asks, numbered as the system numbers it.
enum class DeflectionMode : int { Centre = 0, Deflect = 1 };

class ImageDriver {
 public:
  virtual ~ImageDriver() = default;
  virtual DriverResult ImageInit() { return DriverResult::NoRoutine; }
  virtual DriverResult ImageStart(int channel) {
    (void)channel;
    return DriverResult::NoRoutine;
  }
  // Either reports not done (asked again on the next tick) or fills the
  // pixel array (width x height, see base/bitmap.h) and the extent and
  // reports done. A set CancelFlag fails it.
  virtual DriverResult ImageGet(bool& done, int mode, int channel, int averages, int width,
                                int height, ImageExtent& extent, PixelArray& pixels,
                                const ImageStatus& status) {
    (void)done;
    (void)mode;
    (void)channel;
    (void)averages;
    (void)width;
    (void)height;
    (void)extent;
    (void)pixels;
    (void)status;
    return DriverResult::NoRoutine;
  }
  virtual DriverResult ImageStop() { return DriverResult::NoRoutine; }
  virtual DriverResult ImageClose() { return DriverResult::NoRoutine; }
  // Deflect points the beam from the centre (stage units) to the target;
  // Centre centres it.
  virtual DriverResult ImageBeamDeflection(DeflectionMode mode, float centreX, float centreY,
                                           float targetX, float targetY) {
    (void)mode;
    (void)centreX;
    (void)centreY;
    (void)targetX;
    (void)targetY;
    return DriverResult::NoRoutine;
  }
};

inline constexpr int ImageInterfaceTypeCount = 4;
// The pixel sizes the size options offer, by size index.
inline constexpr int ImageSizes[4] = {128, 256, 512, 1024};

struct ImageState {
  // Set once the interface's initialization succeeded; until then every
  // operation refuses.
  bool InterfaceInitialized = false;
  // Set by a completed get, cleared by a start.
  bool ImageComplete = false;
  bool ImageInProgress = false;
  // The conditions are being set for an acquisition (their waits process
  // events): nothing else may start, and the timer leaves it alone.
  bool ImageStarting = false;

  int16_t Channel = 1;    // 1 or 2
  int16_t Averages = 5;   // 1 to 1000
  int16_t SizeIndex = 2;  // into ImageSizes: 512 x 512 until chosen
  int16_t Width = 0;
  int16_t Height = 0;
  int16_t TraversePoints = 50;  // 2 to 32000
  PixelArray Pixels;            // Height rows of BMPAlignToDword(Width) bytes, bottom first
  ImageExtent Extent;           // of the image shown; zero when none
  ImageExtent PreviousExtent;   // of the image before, for the markers

  // Per ImageInterfaceType 0 to 3; an installed driver (not owned) wins
  // over the build's own (owned).
  ImageDriver* Drivers[ImageInterfaceTypeCount] = {};
};
ImageState& imageState();
void resetImageState();
// Installs (or with nullptr removes) the driver of image interface type 0 to 3.
void installImageDriver(int type, ImageDriver* driver);
// The driver the operations use for a type: the installed one, else the
// build's own (SX50: nothing to do; the others: "not available in this build").
ImageDriver& imageDriverFor(int type);

// The image extent rule: the edges of a picture centred on stage (x, y) at
// magnification, from the calibration field (ImageInterfaceCalMag,
// ImageInterfaceCalXMicrons, ImageInterfaceCalYMicrons) and the X and Y
// motors' microns per unit uX, uY; each stage polarity swaps its pair.
ImageExtent ImageExtentRule(float x, float y, float uX, float uY, float magnification);
// The rule at the current stage X, Y (MotorPosition) with the stage motors'
// factors.
ImageExtent ImageExtentAtStage(float magnification);

[[nodiscard]] bool RealTimeImageInit();
[[nodiscard]] bool RealTimeImageStart(int channel);
// Returns at once (done) while the last image is complete; otherwise asks
// the driver under the busy pointer. Done fills the state's pixel array
// and extent (the arguments' width and height) and sets ImageComplete.
[[nodiscard]] bool RealTimeImageGet(bool& done, int mode, int channel, int averages, int width,
                                    int height, ImageExtent& extent, PixelArray& pixels,
                                    const ImageStatus& status);
[[nodiscard]] bool RealTimeImageStop();
[[nodiscard]] bool RealTimeImageClose();
// The beam deflection of the image interface: mode 1 points the beam from
// the centre to the target (stage units), any other mode centres it.
[[nodiscard]] bool RealTimeImageBeamDeflection(int mode, float centreX, float centreY,
                                               float targetX, float targetY);

}  // namespace zalto
