/*
 * Digitizes sample points on an acquired picture: it converts picture pixels to stage coordinates
 * through the image extent and back, runs the acquisition through the instrument's real-time
 * calls, and stores single points or evenly spaced traverses into the selected position sample.
 * DigitizeImageLoad checks the sample and fills the form, and DigitizeImageSave validates the form
 * into the shared image state and settings. DigitizeImageStart sets the conditions and starts the
 * picture, then each DigitizeImageTick polls DigitizeImageGet until the picture is done and
 * DigitizeImageStop ends it. Clicks go through DigitizeImageClick to random or traverse
 * digitizing, and both first pin the sample's magnification and beam centre with
 * DigitizeImageUpdatePosition. The session keeps markers in display pixels and the (row, number)
 * pairs of the points it added, so the stored-point markers leave those out.
 */
#include "digitize/digitizeimage.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "base/eventpump.h"
#include "base/failure.h"
#include "base/filedialogs.h"
#include "base/misc.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/rounding.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "base/tickguard.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "positiondb/positions.h"

namespace zalto {

namespace {

// Shared warning for random points, traverses and saving when no picture extent or pixels are
// present.
const QString NoImage =
    QStringLiteral("No image loaded. Click the Start Image button to first acquire an image");

// Where a marker that no longer counts is put: far off every picture.
const QPointF OffPicture(-100000.0, -100000.0);

// clearTraverse leaves each end as a default QPointF, which is (0, 0), so that pixel is what
// counts as an end not chosen.
bool unset(const QPointF& p) { return p.x() == 0.0 && p.y() == 0.0; }

// Reads the motor position cached in the instrument state; DigitizeImageUpdatePosition calls
// RealTimeGetAllPositions before any point is built with pointAt.
float current(int motor) { return instrumentState().MotorPosition[size_t(motor)]; }

// The current stage position with X, Y replaced by a point of the picture,
// the grain and autofocus of the Digitize window.
StagePoint pointAt(const StagePosition& at, const DigitizeModel& digitize) {
  // Z and W are only filled when the layout has those axes; otherwise they keep the StagePoint
  // defaults.
  const MotorLayout layout = MotorLayout::current();
  StagePoint point;
  point.X = at.X;
  point.Y = at.Y;
  if (layout.hasAxis(Axis::Z)) point.Z = current(layout.stageMotor(Axis::Z));
  if (layout.hasAxis(Axis::W)) point.W = current(layout.stageMotor(Axis::W));
  point.GrainNumber = digitizeGrainNumber(digitize);
  // The stored autofocus flag is -1 for on and 0 for off.
  point.AutoFocus = digitize.AutoFocus ? int16_t{-1} : int16_t{0};
  return point;
}

// Markers are kept in display pixels, not stage units, so they are converted back through the
// extent when drawn.
void addMarker(DigitizeImageSession& session, const QPointF& p, DigitizeImageView& view) {
  session.Markers.push_back(p);
  view.redrawMarkers();
}

// TraverseAsked is reset too, so the next traverse asks again whether to append to a sample that
// has points.
void clearTraverse(DigitizeImageSession& session) {
  session.TraverseStart = QPointF();
  session.TraverseStop = QPointF();
  session.StartMarker = -1;
  session.StopMarker = -1;
  session.TraverseAsked = false;
}

}  // namespace

// ---- conversions ----

std::optional<StagePosition> DigitizeImageGetPosition(double x, double y, QSizeF display,
                                                      const ImageExtent& e) {
  // A zero-sized display cannot be scaled into fractions, so no position comes back.
  if (display.width() == 0.0 || display.height() == 0.0) return std::nullopt;
  const double fx = x / display.width();
  // Pixel y grows downward while stage Y runs from the bottom edge, hence the flip. Example:
  // display 400 by 300, click (100, 75) gives fx 0.25, fy 0.75; with Left 0, Right 200, Bottom
  // 1000, Top 1300 that is X 50, Y 1225.
  const double fy = 1.0 - y / display.height();
  StagePosition p;
  p.X =
      e.LeftX == 0.0f && e.RightX == 0.0f ? float(fx) : float(e.LeftX + (e.RightX - e.LeftX) * fx);
  p.Y = e.BottomY == 0.0f && e.TopY == 0.0f ? float(fy)
                                            : float(e.BottomY + (e.TopY - e.BottomY) * fy);
  return p;
}

std::optional<QPointF> digitizeImagePixel(float stageX, float stageY, QSizeF display,
                                          const ImageExtent& e) {
  // The inverse of DigitizeImageGetPosition; it refuses an unloaded extent, an empty display and
  // an extent of zero width or height, each of which would divide by zero.
  if (!e.loaded() || display.isEmpty() || e.RightX == e.LeftX || e.TopY == e.BottomY)
    return std::nullopt;
  const double fx = (double(stageX) - e.LeftX) / (double(e.RightX) - e.LeftX);
  const double fy = (double(stageY) - e.BottomY) / (double(e.TopY) - e.BottomY);
  // Example: with the extent above and a 400 by 300 display, stage (50, 1225) gives fx 0.25, fy
  // 0.75 and pixel (100, 75).
  return QPointF(fx * display.width(), (1.0 - fy) * display.height());
}

bool insideExtent(float stageX, float stageY, const ImageExtent& e) {
  // minmax lets the extent run either way, so Left may be larger than Right and Bottom larger than
  // Top.
  const auto [x0, x1] = std::minmax(e.LeftX, e.RightX);
  const auto [y0, y1] = std::minmax(e.BottomY, e.TopY);
  return stageX >= x0 && stageX <= x1 && stageY >= y0 && stageY <= y1;
}

bool sameExtent(const ImageExtent& a, const ImageExtent& b) {
  // Every edge must agree within 1e-4 for two pictures to count as the same area.
  constexpr float tolerance = 1e-4f;
  return MiscDifferenceIsSmall(a.LeftX, b.LeftX, tolerance) &&
         MiscDifferenceIsSmall(a.BottomY, b.BottomY, tolerance) &&
         MiscDifferenceIsSmall(a.RightX, b.RightX, tolerance) &&
         MiscDifferenceIsSmall(a.TopY, b.TopY, tolerance);
}

// Picks the largest of 5, 2 or 1 times a power of ten that is no more than a fifth of the field.
// Example: a field of 730 wants 146, the decade is 100, 500 and 200 exceed it, so 100; a field of
// 1200 wants 240 and gets 200. A field that is not positive or not finite gives 0.
double scaleBarMicrons(double fieldMicrons) {
  if (!(fieldMicrons > 0.0) || !std::isfinite(fieldMicrons)) return 0.0;
  const double wanted = fieldMicrons / 5.0;
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  for (double step : {5.0, 2.0, 1.0})
    if (step * decade <= wanted) return step * decade;
  return decade;
}

// ---- the form ----

bool DigitizeImageFillForm(DigitizeImageForm& form) {
  const ImageState& s = imageState();
  float magnification = 0.0f;
  // The magnification is read from the instrument before anything is written, so a failed read
  // leaves the form untouched.
  if (!RealTimeGetMagnification(magnification)) return false;
  // Any channel other than 2 is shown as 1, and the size index is held to the four entries 0 to 3.
  form.Channel = s.Channel == 2 ? int16_t{2} : int16_t{1};
  form.SizeIndex = std::clamp<int16_t>(s.SizeIndex, 0, 3);
  form.Averages = plainForm(s.Averages);
  form.Magnification = plainForm(magnification);
  form.KiloVolts = plainForm(instrumentState().DefaultKiloVolts);
  form.TraversePoints = plainForm(s.TraversePoints);
  return true;
}

bool DigitizeImageLoad(const DigitizeModel& digitize, const SampleWindowModel& automate,
                       DigitizeImageForm& form) {
  // Checks the selected sample and, when it already has points, asks whether to append, before the
  // form is filled.
  if (!DigitizeCheckPositions(digitize, automate)) return false;
  return DigitizeImageFillForm(form);
}

bool DigitizeImageSave(const DigitizeImageForm& form) {
  const QString title = QStringLiteral("DigitizeImageSave");
  // Every entry is checked before anything is written, so one rejected value leaves the image
  // state and settings as they were.
  if (!typedInRange(form.Averages, 1.0f, 1000.0f))
    return failWarning(QStringLiteral("A/D averages are out of range (must be between 1 and 1000)"),
                       title);
  if (!typedInRange(form.Magnification, 10.0f, 100000.0f))
    return failWarning(
        QStringLiteral("Magnification is out of range (must be between 10 and 100000)"), title);
  if (!typedInRange(form.KiloVolts, 5.0f, 50.0f))
    return failWarning(QStringLiteral("Kilovolts is out of range (must be between 5 and 50)"),
                       title);
  // A traverse needs 2 to 32000 points; an entry that is not a number is reported as fewer than
  // two.
  const std::optional<float> points = typedNumber(form.TraversePoints);
  if (!points || *points < 2.0f)
    return failWarning(QStringLiteral("Must have at least two points in a traverse"), title);
  if (*points > 32000.0f)
    return failWarning(QStringLiteral("Too many points in a traverse"), title);

  ImageState& s = imageState();
  s.Channel = form.Channel == 2 ? int16_t{2} : int16_t{1};
  // The values are read from the text again after the checks above passed and rounded into the
  // same ranges.
  s.Averages = int16_t(*roundedInteger(*typedNumber(form.Averages), 1, 1000));
  s.SizeIndex = std::clamp<int16_t>(form.SizeIndex, 0, 3);
  // Pictures are square, with the side taken from ImageSizes at the size index.
  s.Width = s.Height = int16_t(ImageSizes[s.SizeIndex]);
  const float magnification = *typedNumber(form.Magnification);
  // The magnification goes both to the settings, which DigitizeImageStart applies, and to the
  // instrument default.
  settings().Magnification = magnification;
  instrumentState().DefaultMagnification = magnification;
  instrumentState().DefaultKiloVolts = *typedNumber(form.KiloVolts);
  s.TraversePoints = int16_t(*roundedInteger(*points, 2, 32000));
  return true;
}

// ---- acquisition ----

bool DigitizeImageStart(DigitizeImageView& view) {
  ImageState& s = imageState();
  if (s.Width == 0 || s.Height == 0)
    return failWarning(QStringLiteral("Image dimension is zero"),
                       QStringLiteral("DigitizeImageStart"));
  // A click during the conditions' waits finds the start under way.
  if (s.ImageStarting || s.ImageInProgress) return false;
  // Sets ImageStarting for the rest of this call and clears it and refreshes the enables on every
  // return, failures included.
  struct Starting {
    DigitizeImageView& view;
    explicit Starting(DigitizeImageView& v) : view(v) {
      imageState().ImageStarting = true;
      view.setEnables();
    }
    ~Starting() {
      imageState().ImageStarting = false;
      view.setEnables();
    }
    Starting(const Starting&) = delete;
    Starting& operator=(const Starting&) = delete;
  } starting(view);
  // The pixel buffer is sized for the chosen width and height before acquisition begins.
  BMPDimensionByteArray(s.Width, s.Height, s.Pixels);
  // Each failure after this point runs DigitizeImageStop, which clears the status and reinserts
  // the Faraday cup, before returning false.
  const auto fail = [&view] {
    DigitizeImageStop(view);
    return false;
  };
  BusyPointer busy(theOperator());
  Settings& set = settings();
  const InstrumentState& is = instrumentState();
  view.setStatus(set.ColumnConditionMethod != 0 ? QStringLiteral("Setting Condition...")
                                                : QStringLiteral("Setting KeV..."));
  {
    // The EDS thin window plays no part in an image's conditions.
    struct ThinWindowOff {
      bool& flag;
      bool saved;
      // The flag is put back when the block ends, whether or not the conditions were set.
      explicit ThinWindowOff(bool& f) : flag(f), saved(f) { flag = false; }
      ~ThinWindowOff() { flag = saved; }
      ThinWindowOff(const ThinWindowOff&) = delete;
      ThinWindowOff& operator=(const ThinWindowOff&) = delete;
    } thinWindowOff(set.EDSThinWindowPresent);
    if (!RealTimeSetConditions(is.DefaultTakeoff, is.DefaultKiloVolts, is.DefaultBeamCurrent,
                               is.DefaultBeamSize, set.ColumnConditionMethod,
                               set.ColumnConditionString))
      return fail();
  }
  view.setStatus(QStringLiteral("Setting Mag..."));
  if (!RealTimeSetMagnification(set.Magnification)) return fail();
  view.setStatus(QStringLiteral("Starting Image..."));
  // The Faraday cup is retracted before imaging; DigitizeImageStop inserts it again.
  if (!RealTimeFaraday(FaradayMode::Retract)) return fail();
  if (!RealTimeImageStart(s.Channel)) return fail();
  // From here DigitizeImageTick polls DigitizeImageGet until the picture is done.
  s.ImageInProgress = true;
  view.setEnables();
  return true;
}

// One poll of the acquisition: a picture not yet done returns true so the next tick polls again;
// false means the driver call failed.
bool DigitizeImageGet(DigitizeImageSession& session, DigitizeImageView& view) {
  ImageState& s = imageState();
  view.setStatus(QStringLiteral("Getting Image..."));
  bool done = false;
  ImageExtent extent;
  PixelArray pixels;
  const ImageStatus status = [&view](const QString& text) { view.setStatus(text); };
  if (!RealTimeImageGet(done, 1, s.Channel, s.Averages, s.Width, s.Height, extent, pixels, status))
    return false;
  if (!done) return true;
  // A driver that produced no data leaves the picture shown as it was.
  if (!pixels.empty()) {
    s.Pixels = std::move(pixels);
    s.Extent = extent;
    view.showPicture();
  }
  // A finished picture ends the acquisition before its extent is compared, so the view's enables
  // follow at once.
  DigitizeImageStop(view);
  // Markers placed on a picture of another area no longer match it.
  if (!sameExtent(s.Extent, s.PreviousExtent)) {
    session.Markers.clear();
    session.NewPoints.clear();
    session.StartMarker = session.StopMarker = -1;
    view.redrawMarkers();
  }
  // The extent just kept becomes the reference for the next picture, even when no new pixels came.
  s.PreviousExtent = s.Extent;
  return true;
}

void DigitizeImageStop(DigitizeImageView& view) {
  view.setStatus(QString());
  // Pending events run so the cleared status shows before the stop calls.
  thePump().processEvents();
  RunFlags& flags = runFlags();
  // The cancel flag is cleared, so a cancel affects only this acquisition.
  flags.CancelFlag = false;
  imageState().ImageInProgress = false;
  (void)RealTimeImageStop();
  (void)RealTimeFaraday(FaradayMode::Insert);
  view.setEnables();
}

void DigitizeImageTick(DigitizeImageSession& session, DigitizeImageView& view) {
  // TickGuard is handed the session's InTick flag, and the tick returns when the guard tests
  // false.
  TickGuard guard(session.InTick);
  if (!guard) return;
  // No polling while the interface is busy or the start is still under way.
  if (instrumentState().InterfaceBusy || imageState().ImageStarting) return;
  if (imageState().ImageInProgress) {
    const bool ok = DigitizeImageGet(session, view);
    // A failed poll or the operator's cancel ends the acquisition.
    if (!ok || runFlags().CancelFlag) DigitizeImageStop(view);
    return;
  }
  // Idle ticks only redraw the markers.
  if (!session.Markers.empty()) view.redrawMarkers();
}

// ---- digitizing ----

bool DigitizeImageUpdatePosition(int16_t row) {
  // The first point of a sample records the current magnification and beam centre; later points
  // must match them, so every point of a sample shares one picture geometry.
  const QString title = QStringLiteral("DigitizeImageUpdatePosition");
  PositionSample sample;
  if (!PositionGetSample(row, sample)) return false;
  const std::optional<int> count = PositionGetNumberOfRows(row);
  if (!count) return false;
  if (!RealTimeGetAllPositions()) return false;
  float magnification = 0.0f;
  if (!RealTimeGetMagnification(magnification)) return false;

  const MotorLayout layout = MotorLayout::current();
  const Axis axes[4] = {Axis::X, Axis::Y, Axis::Z, Axis::W};
  // The sample already has points, so nothing is written and only the comparison is made.
  if (*count > 0) {
    if (sample.Magnification != magnification)
      return failWarning(
          QStringLiteral("Image magnification has changed since previous positions were "
                         "digitized on this position sample. Please close this window, start a "
                         "new position sample and digitize again using the desired "
                         "magnification."),
          title);
    for (int i = 0; i < 4; ++i) {
      // Z counts with more than two stage motors, W with four.
      if (!layout.hasAxis(axes[i])) continue;
      const int motor = layout.stageMotor(axes[i]);
      // One micron in motor units is the tolerance. Example: 1000 microns per unit gives 0.001
      // units.
      const float micron = 1.0f / tables().MotMicronsPerUnit[size_t(motor)];
      // BeamCenter follows the order of axes, X, Y, Z then W.
      if (std::fabs(current(motor) - sample.BeamCenter[size_t(i)]) > micron)
        return failWarning(
            QStringLiteral("Image beam center position has changed since previous positions "
                           "were digitized on this position sample. Please close this window, "
                           "start a new position sample and digitize again using the desired "
                           "beam center position."),
            title);
    }
    return true;
  }
  // No points yet: the current magnification and positions are stored, with 0 for axes the layout
  // lacks.
  sample.Magnification = magnification;
  for (int i = 0; i < 4; ++i)
    sample.BeamCenter[size_t(i)] =
        layout.hasAxis(axes[i]) ? current(layout.stageMotor(axes[i])) : 0.0f;
  return PositionEditSample(row, sample);
}

// A click in random-point mode: the pixel becomes a stage point stored as the next point of the
// selected sample.
bool DigitizeImageRandom(DigitizeImageSession& session, double x, double y, DigitizeModel& digitize,
                         SampleWindowModel& automate, DigitizeImageView& view) {
  const ImageExtent& extent = imageState().Extent;
  if (!extent.loaded()) return failWarning(NoImage, QStringLiteral("DigitizeImageRandom"));
  const std::optional<int16_t> row = DigitizeCheckSample(digitize, automate);
  if (!row) return false;
  if (!DigitizeImageUpdatePosition(*row)) return false;
  const std::optional<StagePosition> at =
      DigitizeImageGetPosition(x, y, view.displaySize(), extent);
  if (!at) return false;
  const std::optional<int16_t> number = DigitizeAddPosition(pointAt(*at, digitize), *row, automate);
  if (!number) return false;
  // The (row, number) pair keeps DigitizeImageStoredMarkers from drawing this point a second time
  // over its click marker.
  session.NewPoints.push_back({*row, *number});
  addMarker(session, QPointF(x, y), view);
  theOperator().beep();
  return true;
}

// Asks about appending at most once per traverse; TraverseAsked stays set until clearTraverse.
bool DigitizeImageTraverseAsk(DigitizeImageSession& session, const DigitizeModel& digitize,
                              const SampleWindowModel& automate) {
  if (!imageState().Extent.loaded())
    return failWarning(NoImage, QStringLiteral("DigitizeImageTraverse"));
  if (session.TraverseAsked) return true;
  if (!DigitizeCheckPositions(digitize, automate)) return false;
  session.TraverseAsked = true;
  return true;
}

bool DigitizeImageTraverse(DigitizeImageSession& session, ImageMode mode, double x, double y,
                           DigitizeModel& digitize, SampleWindowModel& automate,
                           DigitizeImageView& view) {
  const QString title = QStringLiteral("DigitizeImageTraverse");
  const ImageExtent& extent = imageState().Extent;
  if (!extent.loaded()) return failWarning(NoImage, title);
  const std::optional<int16_t> row = DigitizeCheckSample(digitize, automate);
  if (!row) return false;
  if (!DigitizeImageUpdatePosition(*row)) return false;

  // Choosing an end only records the pixel and its marker; no point is stored until the traverse
  // is digitized.
  if (mode == ImageMode::TraverseStart || mode == ImageMode::TraverseStop) {
    if (!session.TraverseAsked) {
      if (!DigitizeCheckPositions(digitize, automate)) return false;
      session.TraverseAsked = true;
    }
    const bool start = mode == ImageMode::TraverseStart;
    QPointF& end = start ? session.TraverseStart : session.TraverseStop;
    int& marker = start ? session.StartMarker : session.StopMarker;
    end = QPointF(x, y);
    // The end's earlier marker is no longer drawn.
    if (marker >= 0 && marker < int(session.Markers.size()))
      session.Markers[size_t(marker)] = OffPicture;
    marker = int(session.Markers.size());
    addMarker(session, end, view);
    return true;
  }
  // Any other mode stores nothing and succeeds.
  if (mode != ImageMode::DigitizeTraverse) return true;

  if (unset(session.TraverseStart))
    return failWarning(QStringLiteral("Traverse start position was not selected"), title);
  if (unset(session.TraverseStop))
    return failWarning(QStringLiteral("Traverse stop position was not selected"), title);
  // At least two points, so n - 1 is never zero. Example: start (10, 20), stop (110, 20), n 5
  // gives dx 25 and pixels at x 10, 35, 60, 85, 110.
  const int n = std::max<int>(2, imageState().TraversePoints);
  const double dx = (session.TraverseStop.x() - session.TraverseStart.x()) / (n - 1);
  const double dy = (session.TraverseStop.y() - session.TraverseStart.y()) / (n - 1);
  if (dx == 0.0 && dy == 0.0)
    return failWarning(QStringLiteral("X and Y traverse increment (distance between points) is "
                                      "zero"),
                       title);
  // Numbered after the stored points, as DigitizeAddPosition numbers, but
  // stored in one transaction: a traverse may hold 32000 points.
  const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(*row);
  if (!stored) return false;
  int next = 1;
  // One past the highest stored number, or 1 for a sample with none. Example: stored 1, 2 and 7
  // give 8.
  for (int16_t number : stored->Numbers) next = std::max(next, number + 1);
  const QSizeF display = view.displaySize();
  std::vector<NumberedPoint> points;
  std::vector<QPointF> placed;
  std::optional<std::pair<QString, QString>> refusal;  // text, title
  // The loop stops at the first refused point, keeping the ones before it.
  for (int i = 0; i < n && !refusal; ++i) {
    const QPointF p(session.TraverseStart.x() + dx * i, session.TraverseStart.y() + dy * i);
    const std::optional<StagePosition> at = DigitizeImageGetPosition(p.x(), p.y(), display, extent);
    // Only a zero-sized display gives no position, and then nothing is stored.
    if (!at) return false;
    const StagePoint point = pointAt(*at, digitize);
    if (std::optional<QString> why = PositionPointRefusal(point)) {
      refusal = {*why, QStringLiteral("PositionAddPosition")};
    } else if (next > 32767) {
      refusal = {QStringLiteral("No more point numbers are available for this sample"),
                 QStringLiteral("DigitizeAddPosition")};
    } else {
      points.push_back({int16_t(next++), point});
      placed.push_back(p);
    }
  }
  // The points before a refused one are stored, then its warning shown.
  if (!points.empty()) {
    if (!PositionAddPositions(*row, points)) return false;
    // The grid only gets the rows when the Automate window shows this sample.
    if (automate.SampleRow == *row) {
      for (const NumberedPoint& p : points) {
        StagePoint shown = p.Point;
        shown.W = roundHalfUp(p.Point.W);  // as stored
        DigitizeLoadPosition(p.Number, shown, automate.Grid);
      }
    }
    session.Markers.insert(session.Markers.end(), placed.begin(), placed.end());
    for (const NumberedPoint& p : points) session.NewPoints.push_back({*row, p.Number});
    view.redrawMarkers();
  }
  // After a refusal the ends, markers and mode are kept, so the traverse can be digitized again.
  if (refusal) return failWarning(refusal->first, refusal->second);
  clearTraverse(session);
  session.Mode = ImageMode::None;
  return true;
}

// Routes a click by the session's mode; results are not passed back because each call shows its
// own warnings.
void DigitizeImageClick(DigitizeImageSession& session, double x, double y, DigitizeModel& digitize,
                        SampleWindowModel& automate, DigitizeImageView& view) {
  switch (session.Mode) {
    case ImageMode::RandomPoint:
      (void)DigitizeImageRandom(session, x, y, digitize, automate, view);
      break;
    case ImageMode::TraverseStart:
    case ImageMode::TraverseStop: {
      const ImageMode mode = session.Mode;
      // The click sets the end; the pointer goes back to normal.
      session.Mode = ImageMode::None;
      (void)DigitizeImageTraverse(session, mode, x, y, digitize, automate, view);
      break;
    }
    // Clicks in these modes do nothing.
    case ImageMode::None:
    case ImageMode::DigitizeTraverse:
      break;
  }
}

// Keeps each marker whose stage position lies inside the current extent, so markers moved to
// OffPicture and markers beyond a new picture are dropped.
std::vector<QPointF> DigitizeImageVisibleMarkers(const DigitizeImageSession& session,
                                                 QSizeF display) {
  std::vector<QPointF> visible;
  const ImageExtent& extent = imageState().Extent;
  for (const QPointF& p : session.Markers) {
    const std::optional<StagePosition> at = DigitizeImageGetPosition(p.x(), p.y(), display, extent);
    if (at && insideExtent(at->X, at->Y, extent)) visible.push_back(p);
  }
  return visible;
}

// Markers for the grid points of the shown sample, leaving out points added this session, which
// already have click markers, and points outside the picture.
std::vector<QPointF> DigitizeImageStoredMarkers(const DigitizeImageSession& session,
                                                const SampleWindowModel& automate, QSizeF display) {
  std::vector<QPointF> out;
  const ImageExtent& extent = imageState().Extent;
  for (const PointGridRow& r : automate.Grid.Rows) {
    const std::pair<int16_t, int16_t> key{automate.SampleRow, r.Number};
    if (std::find(session.NewPoints.begin(), session.NewPoints.end(), key) !=
        session.NewPoints.end())
      continue;
    if (!insideExtent(r.Point.X, r.Point.Y, extent)) continue;
    if (const std::optional<QPointF> p = digitizeImagePixel(r.Point.X, r.Point.Y, display, extent))
      out.push_back(*p);
  }
  return out;
}

// Chooses the file and its format from the extension, compared in upper case: PNG, TIF or TIFF,
// with anything else written as a bitmap.
std::optional<PictureFile> DigitizeImageSaveAsName() {
  const QString title = QStringLiteral("DigitizeImageSaveAs");
  const ImageState& s = imageState();
  if (s.Pixels.empty() || s.Width == 0 || s.Height == 0) {
    (void)failWarning(NoImage, title);
    return std::nullopt;
  }
  // The picture is written beside the old file and renamed into place.
  const std::optional<QString> chosen = IOGetFileNameToReplace(QStringLiteral("IMAGE"), QString());
  if (!chosen) return std::nullopt;
  const QString suffix = QFileInfo(*chosen).suffix().toUpper();
  if (suffix == QLatin1String("PNG")) return PictureFile{*chosen, PictureFormat::Png};
  if (suffix == QLatin1String("TIF") || suffix == QLatin1String("TIFF"))
    return PictureFile{*chosen, PictureFormat::Tiff};
  return PictureFile{*chosen, PictureFormat::Bitmap};
}

// Clearing the extent makes random points and traverses warn that no picture is loaded until a new
// one is acquired; the pixels and the previous extent are kept.
void DigitizeImageClose(DigitizeImageSession& session) {
  session.Markers.clear();
  session.NewPoints.clear();
  clearTraverse(session);
  session.Mode = ImageMode::None;
  imageState().Extent = ImageExtent{};
}

}  // namespace zalto
