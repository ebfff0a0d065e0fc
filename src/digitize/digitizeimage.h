#pragma once
// Digitizing on an acquired image: the procedures of the Image window over
// plain state, so that the window only renders and forwards.
//
// Positions on the picture are in the image control's own pixels (x to the
// right, y down from the top edge); the image extent (instrument/image.h)
// turns them into stage X, Y. Points go into the sample selected in the
// Automate window through the Digitize window's procedures, so they are
// numbered and stored by the same rules. The sample's beam centre is the
// stage position the image was taken at: DigitizeImageUpdatePosition fixes
// it with the first image point and refuses points on an image taken at a
// different stage position or magnification.
//
// Acquisition: DigitizeImageStart sets the conditions and the
// magnification, retracts the Faraday cup and starts the interface; the
// window's 1 s timer calls DigitizeImageTick, which asks for the image and
// ends every failed or cancelled acquisition through DigitizeImageStop,
// which inserts the cup again. The acquired pixel array is shown from
// memory: no file is written.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "digitize/digitize.h"
#include "instrument/image.h"

namespace zalto {

inline const QString ImageCaption = QStringLiteral("Image");
inline const QString ImageHelpKey = QStringLiteral("FormIMAGE");

enum class ImageMode : int16_t {
  None = 0,
  RandomPoint = 1,
  TraverseStart = 2,
  TraverseStop = 3,
  DigitizeTraverse = 4,
};

// What the window shows as text, read by DigitizeImageSave.
struct DigitizeImageForm {
  int16_t Channel = 1;    // the option chosen, 1 or 2
  int16_t SizeIndex = 0;  // the size option chosen, into ImageSizes
  QString Averages;
  QString Magnification;
  QString KiloVolts;
  QString TraversePoints;
};

// The window's state while it is open.
struct DigitizeImageSession {
  ImageMode Mode = ImageMode::None;
  // Markers placed since the picture's extent last changed, in control pixels.
  std::vector<QPointF> Markers;
  // The traverse's ends (0, 0 = not set) and the index of their markers.
  QPointF TraverseStart;
  QPointF TraverseStop;
  int StartMarker = -1;
  int StopMarker = -1;
  // The append question has been answered for this traverse.
  bool TraverseAsked = false;
  // The points stored from this picture (sample row, point number): drawn
  // by their own markers, not again among the sample's earlier points.
  std::vector<std::pair<int16_t, int16_t>> NewPoints;
  // The image timer's tick is running.
  bool InTick = false;
};

// What the procedures ask of the window.
class DigitizeImageView {
 public:
  virtual ~DigitizeImageView() = default;
  virtual void setStatus(const QString& text) = 0;
  // The image control's displayed width and height.
  virtual QSizeF displaySize() const = 0;
  // The state's pixel array is a new picture to show.
  virtual void showPicture() = 0;
  // The buttons follow ImageInProgress.
  virtual void setEnables() = 0;
  // The markers changed.
  virtual void redrawMarkers() = 0;
};

// Pixel to stage: x, y in a control of displayed size; with an extent of
// zeros the fraction of the control. nullopt when either size is 0.
struct StagePosition {
  float X = 0.0f;
  float Y = 0.0f;
};
std::optional<StagePosition> DigitizeImageGetPosition(double x, double y, QSizeF display,
                                                      const ImageExtent& extent);
// Stage to pixel, the inverse (nullopt without an extent or a display).
std::optional<QPointF> digitizeImagePixel(float stageX, float stageY, QSizeF display,
                                          const ImageExtent& extent);
// A stage position lies inside the extent, whichever edge of a pair is larger.
bool insideExtent(float stageX, float stageY, const ImageExtent& extent);
// The markers of the first picture stay valid for the second: every edge
// equal within a relative 1e-4.
bool sameExtent(const ImageExtent& a, const ImageExtent& b);
// A round length (1, 2 or 5 times a power of ten) of about a fifth of a
// field width, both in micrometres.
double scaleBarMicrons(double fieldMicrons);

// The form as the state and instrument stand (the magnification read from
// the instrument, the kilovolts current).
[[nodiscard]] bool DigitizeImageFillForm(DigitizeImageForm& form);
// Opening the window: the append question for the selected sample, then the
// form filled.
[[nodiscard]] bool DigitizeImageLoad(const DigitizeModel& digitize,
                                     const SampleWindowModel& automate, DigitizeImageForm& form);
// The checks of the form's values (warnings titled "DigitizeImageSave");
// accepted values become the state's.
[[nodiscard]] bool DigitizeImageSave(const DigitizeImageForm& form);

// Sets the conditions and starts the acquisition. Refused without a box
// while a start or an acquisition is under way (the conditions' waits
// process events, so a second click can arrive).
[[nodiscard]] bool DigitizeImageStart(DigitizeImageView& view);
// Asks for the image once; when done, shows it, stops the acquisition and
// keeps or drops the markers by the extent.
[[nodiscard]] bool DigitizeImageGet(DigitizeImageSession& session, DigitizeImageView& view);
// Ends an acquisition on every way out: status cleared, CancelFlag and
// ImageInProgress cleared, the interface stopped, the Faraday cup inserted.
void DigitizeImageStop(DigitizeImageView& view);
// The image timer's tick (own re-entry guard): nothing while the interface
// is busy or a start is setting the conditions; during an acquisition DigitizeImageGet, then
// DigitizeImageStop after a cancel or a failure; otherwise the markers redrawn.
void DigitizeImageTick(DigitizeImageSession& session, DigitizeImageView& view);

// The sample's magnification and beam centre checked against the current
// ones (when it has points) or set to them (when it has none).
[[nodiscard]] bool DigitizeImageUpdatePosition(int16_t row);

// A point at (x, y) of the control stored into the selected sample, and its marker.
[[nodiscard]] bool DigitizeImageRandom(DigitizeImageSession& session, double x, double y,
                                       DigitizeModel& digitize, SampleWindowModel& automate,
                                       DigitizeImageView& view);
// Traverse Start or Traverse Stop pressed: the append question for the
// selected sample is asked now, once per traverse, so the clicks on the
// picture that follow are the traverse's ends. False (the mode is not
// taken up) without a picture, a selected sample or on No.
[[nodiscard]] bool DigitizeImageTraverseAsk(DigitizeImageSession& session,
                                            const DigitizeModel& digitize,
                                            const SampleWindowModel& automate);
// Mode 2 and 3 set the traverse's start and stop at (x, y); mode 4 stores
// the traverse (TraversePoints points from start to stop).
[[nodiscard]] bool DigitizeImageTraverse(DigitizeImageSession& session, ImageMode mode, double x,
                                         double y, DigitizeModel& digitize,
                                         SampleWindowModel& automate, DigitizeImageView& view);
// A click on the picture, by mode: 1 a point, 2 or 3 a traverse end.
void DigitizeImageClick(DigitizeImageSession& session, double x, double y, DigitizeModel& digitize,
                        SampleWindowModel& automate, DigitizeImageView& view);

// The markers to draw now: those whose stage position lies in the extent.
std::vector<QPointF> DigitizeImageVisibleMarkers(const DigitizeImageSession& session,
                                                 QSizeF display);
// The stored points of the sample the Automate grid shows, in control
// pixels, those inside the picture only; the points stored from this picture
// are left out (their own markers show them).
std::vector<QPointF> DigitizeImageStoredMarkers(const DigitizeImageSession& session,
                                                const SampleWindowModel& automate, QSizeF display);

// Save As: the file chosen for the picture and its format by the name's
// extension (.BMP, .PNG, .TIF or .TIFF, in any case). nullopt after a cancel
// (silent), without a picture or with another extension (warnings titled
// "DigitizeImageSaveAs").
enum class PictureFormat { Bitmap, Png, Tiff };
struct PictureFile {
  QString Path;
  PictureFormat Format = PictureFormat::Bitmap;
};
std::optional<PictureFile> DigitizeImageSaveAsName();

// The window goes: markers dropped, the extent cleared.
void DigitizeImageClose(DigitizeImageSession& session);

}  // namespace zalto
