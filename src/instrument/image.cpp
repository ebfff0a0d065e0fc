/*
 * Runs the image-interface operations against a driver chosen by ImageInterfaceType, keeping the
 * shared ImageState that the Image window reads. A type resolves to an installed driver if there
 * is one, else to the built-in do-nothing driver for type 2, else to a placeholder that fails to
 * initialize. RealTimeImageInit must succeed before the other operations run: it sets
 * InterfaceInitialized, which the operations check together with a working driver. A start clears
 * ImageComplete and a finished get sets it, so gets after completion return at once. The extent
 * rule turns a stage position and magnification into image edges.
 */
#include "instrument/image.h"

#include <utility>

#include "base/failure.h"
#include "base/operator.h"
#include "base/processstate.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"

namespace zalto {

namespace {

// The single image state: imageState() returns it by reference and resetImageState replaces it
// wholesale.
ImageState g_image;

// Indexed by type number; only the placeholder's warning text uses it.
const char* const TypeNames[ImageInterfaceTypeCount] = {"Demonstration", "MI32", "SX50", "WIN30"};

// An image interface whose driver is not part of this build: initializing
// it says so, and the operations refuse as for a failed initialization.
class UnavailableImage final : public ImageDriver {
 public:
  explicit UnavailableImage(int type) : m_type(type) {}
  // It always fails after warning, so RealTimeImageInit leaves InterfaceInitialized false and the
  // other operations keep refusing.
  DriverResult ImageInit() override {
    (void)failWarning(QStringLiteral("The ") + QLatin1String(TypeNames[m_type]) +
                          QStringLiteral(" image interface is not available in this build"),
                      QStringLiteral("RealTimeImageInit"));
    return DriverResult::Failed;
  }

 private:
  int m_type;
};

// The SX50's image routines do nothing; its get reports done at once and
// produces no image data.
class SX50Image final : public ImageDriver {
 public:
  DriverResult ImageInit() override { return DriverResult::Done; }
  DriverResult ImageStart(int) override { return DriverResult::Done; }
  // Sets done without touching extent or pixels, so the caller's previous contents stay as they
  // were.
  DriverResult ImageGet(bool& done, int, int, int, int, int, ImageExtent&, PixelArray&,
                        const ImageStatus&) override {
    done = true;
    return DriverResult::Done;
  }
  DriverResult ImageStop() override { return DriverResult::Done; }
  DriverResult ImageClose() override { return DriverResult::Done; }
  DriverResult ImageBeamDeflection(DeflectionMode, float, float, float, float) override {
    return DriverResult::Done;
  }
};

// One placeholder per type, so each warning names its own type.
UnavailableImage g_unavailable[ImageInterfaceTypeCount] = {
    UnavailableImage(0), UnavailableImage(1), UnavailableImage(2), UnavailableImage(3)};
SX50Image g_sx50;

bool knownType(int type) { return type >= 0 && type < ImageInterfaceTypeCount; }

// The driver of the selected type when its interface can work at all.
ImageDriver* workingDriver() {
  // Returns null for an unknown type and for types 0, 1 and 3 with no installed driver. Unlike
  // imageDriverFor it never yields a placeholder, so operations refuse rather than calling one.
  const int type = settings().ImageInterfaceType;
  if (!knownType(type)) return nullptr;
  if (g_image.Drivers[type]) return g_image.Drivers[type];
  return type == 2 ? &g_sx50 : nullptr;
}

// The frame of the image operations: nothing without an image interface;
// refused until initialized; an exception becomes the error box.
template <typename Body>
bool imageOperation(const char* name, Body&& body) {
  const QString title = QLatin1String(name);
  return guarded(title, [&]() -> bool {
    // The presence test comes first, so without an image interface every operation succeeds
    // without checking initialization.
    if (!settings().ImageInterfacePresent) return true;
    ImageDriver* driver = workingDriver();
    if (!g_image.InterfaceInitialized || !driver)
      return failWarning(QStringLiteral("Image interface not initialized"), title);
    return std::forward<Body>(body)(*driver);
  });
}

}  // namespace

ImageState& imageState() { return g_image; }

// Assigning a default ImageState also empties Drivers, dropping every installed driver pointer.
void resetImageState() { g_image = ImageState{}; }
// Hands resetImageState to ProcessStateEntry under the name ImageState.
const ProcessStateEntry g_processStateEntry{"ImageState", &resetImageState};

// An unknown type is ignored; nullptr clears the slot, so the build's own driver is used again.
void installImageDriver(int type, ImageDriver* driver) {
  if (knownType(type)) g_image.Drivers[type] = driver;
}

// Unknown types fall back to type 0, and the result is never null.
ImageDriver& imageDriverFor(int type) {
  if (!knownType(type)) type = 0;
  if (g_image.Drivers[type]) return *g_image.Drivers[type];
  if (type == 2) return g_sx50;
  return g_unavailable[type];
}

// Worked example: CalMag 100 at magnification 200 gives m = 0.5; CalXMicrons 200 with uX = 1 gives
// halfX = 200 / 1 * 0.5 / 2 = 50. So x = 1000 spans 950 to 1050, and a set X polarity turns that
// into LeftX 1050 and RightX 950.
ImageExtent ImageExtentRule(float x, float y, float uX, float uY, float magnification) {
  const Settings& s = settings();
  const float m = s.ImageInterfaceCalMag / magnification;
  const float halfX = s.ImageInterfaceCalXMicrons / uX * m / 2.0f;
  const float halfY = s.ImageInterfaceCalYMicrons / uY * m / 2.0f;
  ImageExtent e{x - halfX, y - halfY, x + halfX, y + halfY};
  if (s.ImageInterfaceStageXPolarity) std::swap(e.LeftX, e.RightX);
  if (s.ImageInterfaceStageYPolarity) std::swap(e.BottomY, e.TopY);
  return e;
}

ImageExtent ImageExtentAtStage(float magnification) {
  const MotorLayout layout = MotorLayout::current();
  // The stage motor numbers are used directly as indexes into both MotorPosition and
  // MotMicronsPerUnit.
  const int mx = layout.stageMotor(Axis::X), my = layout.stageMotor(Axis::Y);
  const auto& position = instrumentState().MotorPosition;
  const auto& microns = tables().MotMicronsPerUnit;
  return ImageExtentRule(position[size_t(mx)], position[size_t(my)], microns[size_t(mx)],
                         microns[size_t(my)], magnification);
}

// Not built on imageOperation, because it must run before InterfaceInitialized is set. It uses
// imageDriverFor, so an absent driver reports itself.
bool RealTimeImageInit() {
  const QString title = QStringLiteral("RealTimeImageInit");
  return guarded(title, [&]() -> bool {
    if (!settings().ImageInterfacePresent) return true;
    layer::debug(QStringLiteral("Image interface initializing..."));
    // Cleared before the driver is asked, so a failed reinitialization leaves every other
    // operation refusing.
    g_image.InterfaceInitialized = false;
    const int type = settings().ImageInterfaceType;
    if (imageDriverFor(type).ImageInit() == DriverResult::Failed) return false;
    g_image.InterfaceInitialized = true;
    layer::debug(QStringLiteral("Image interface initialized"));
    return true;
  });
}

bool RealTimeImageStart(int channel) {
  return imageOperation("RealTimeImageStart", [&](ImageDriver& driver) {
    layer::debug(QStringLiteral("Starting image acquisition..."));
    // Cleared so the next RealTimeImageGet asks the driver instead of reporting the previous
    // image.
    g_image.ImageComplete = false;
    if (driver.ImageStart(channel) == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Image acquisition started"));
    return true;
  });
}

bool RealTimeImageGet(bool& done, int mode, int channel, int averages, int width, int height,
                      ImageExtent& extent, PixelArray& pixels, const ImageStatus& status) {
  return imageOperation("RealTimeImageGet", [&](ImageDriver& driver) {
    // After completion, every get reports done at once without calling the driver, until the next
    // start.
    if (g_image.ImageComplete) {
      done = true;
      return true;
    }
    // Set before the call, so a driver that returns without touching it reports not done.
    done = false;
    // The busy pointer lasts through the driver's call and ends with this scope.
    BusyPointer busy(theOperator());
    if (driver.ImageGet(done, mode, channel, averages, width, height, extent, pixels, status) ==
        DriverResult::Failed)
      return false;
    // Only a successful call gets here, so a failed get leaves ImageComplete clear.
    if (done) {
      g_image.ImageComplete = true;
      layer::debug(QStringLiteral("Image acquisition completed"));
    }
    return true;
  });
}

bool RealTimeImageStop() {
  return imageOperation("RealTimeImageStop", [&](ImageDriver& driver) {
    layer::debug(QStringLiteral("Stopping image interface..."));
    if (driver.ImageStop() == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Image interface stopped"));
    return true;
  });
}

bool RealTimeImageClose() {
  return imageOperation("RealTimeImageClose", [&](ImageDriver& driver) {
    layer::debug(QStringLiteral("Image interface closing..."));
    if (driver.ImageClose() == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Image interface closed"));
    return true;
  });
}

bool RealTimeImageBeamDeflection(int mode, float centreX, float centreY, float targetX,
                                 float targetY) {
  using layer::Op;
  // Goes through layer::framed rather than imageOperation, so its table row applies: no pacing, no
  // beam blanking, and an exception ends in layer::unexpected.
  return layer::framed(Op::ImageBeamDeflection, [&] {
    const Settings& s = settings();
    if (!s.ImageInterfacePresent) return true;
    // The simulated image interface has no beam to deflect.
    if (s.ImageInterfaceType == 0) return true;
    // The initialization check follows the simulated-type exit, so type 0 succeeds even when not
    // initialized.
    ImageDriver* driver = workingDriver();
    if (!g_image.InterfaceInitialized || !driver)
      return failWarning(QStringLiteral("Image interface not initialized"),
                         layer::opName(Op::ImageBeamDeflection));
    // Only mode 1 deflects; 0, 2 or any other value centres the beam.
    const DeflectionMode asked = mode == 1 ? DeflectionMode::Deflect : DeflectionMode::Centre;
    layer::debug(asked == DeflectionMode::Deflect ? QStringLiteral("Setting beam deflection...")
                                                  : QStringLiteral("Centering beam..."));
    const DriverResult result =
        driver->ImageBeamDeflection(asked, centreX, centreY, targetX, targetY);
    if (result == DriverResult::Failed) return false;
    layer::debug(QStringLiteral("Beam deflection set"));
    return true;
  });
}

}  // namespace zalto
