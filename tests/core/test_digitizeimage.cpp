// Images and digitizing on them: the extent rule and the pixel-to-stage
// conversion; the image operation set with its refusals, unavailable types
// and debug lines; the simulated picture placed by stage and magnification;
// the Image window's checks; acquisition through the timer tick with every
// failed or cancelled way out inserting the Faraday cup; markers kept or
// dropped by the extent; the consistency of a sample's beam centre and
// magnification; single points and traverses stored into the sample.

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/runflags.h"
#include "config/motorlayout.h"
#include "config/settingsreader.h"
#include "config/tables.h"
#include "digitize/digitize.h"
#include "digitize/digitizeimage.h"
#include "drivers/demo/demoimage.h"
#include "instrument/image.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "positiondb/positions.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Calibration: at magnification 400 the picture spans 300 by 200 micrometres. The extent rule
// scales that span by 400 over the current magnification.
void calibrate() {
  Settings& s = settings();
  s.ImageInterfaceCalMag = 400.0f;
  s.ImageInterfaceCalXMicrons = 300.0f;
  s.ImageInterfaceCalYMicrons = 200.0f;
}

// ---- the extent rule and the conversions ----

TEST(ImageExtentRule, PlacesThePictureByStageMagnificationAndPolarity) {
  // A plain test has no fixture, so state is reset here before the calibration is written.
  resetAllState();
  calibrate();
  struct Case {
    float magnification;
    bool xPolarity, yPolarity;
    ImageExtent expected;
  };
  // At 400 the half spans are 150 and 100, so stage (1000, 2000) gives X 850..1150 and Y
  // 1900..2100. At 800 they halve to 75 and 50, giving 925..1075 and 1950..2050. An X or Y
  // polarity swaps that axis's two values in the extent.
  for (const Case& c : {Case{400.0f, false, false, {850.0f, 1900.0f, 1150.0f, 2100.0f}},
                        Case{800.0f, false, false, {925.0f, 1950.0f, 1075.0f, 2050.0f}},
                        Case{400.0f, true, false, {1150.0f, 1900.0f, 850.0f, 2100.0f}},
                        Case{400.0f, false, true, {850.0f, 2100.0f, 1150.0f, 1900.0f}},
                        Case{800.0f, true, true, {1075.0f, 2050.0f, 925.0f, 1950.0f}}}) {
    SCOPED_TRACE(testing::Message() << c.magnification << c.xPolarity << c.yPolarity);
    settings().ImageInterfaceStageXPolarity = c.xPolarity;
    settings().ImageInterfaceStageYPolarity = c.yPolarity;
    // The arguments are stage X, stage Y, the X and Y unit factors, and the magnification.
    EXPECT_EQ(ImageExtentRule(1000.0f, 2000.0f, 1.0f, 1.0f, c.magnification), c.expected);
  }
  // Stage units of 10 micrometres: a tenth of the span.
  settings().ImageInterfaceStageXPolarity = settings().ImageInterfaceStageYPolarity = false;
  // The half spans 150 and 100 become 15 and 10, giving 85..115 and 190..210.
  EXPECT_EQ(ImageExtentRule(100.0f, 200.0f, 10.0f, 10.0f, 400.0f),
            (ImageExtent{85.0f, 190.0f, 115.0f, 210.0f}));
}

TEST(DigitizeImageGetPosition, TheDisplayedCentreIsThePicturesCentreWhateverTheRatio) {
  const ImageExtent e{850.0f, 1900.0f, 1150.0f, 2100.0f};
  // Aspect ratios from 0.5 to 10 all map the middle pixel to the stage centre (1000, 2000).
  for (double ratio : {0.5, 1.0, 1.37, 2.0, 10.0}) {
    const QSizeF display(512.0 * ratio, 512.0);
    const auto at = DigitizeImageGetPosition(display.width() / 2, display.height() / 2, display, e);
    ASSERT_TRUE(at.has_value()) << ratio;
    EXPECT_FLOAT_EQ(at->X, 1000.0f) << ratio;
    EXPECT_FLOAT_EQ(at->Y, 2000.0f) << ratio;
  }
  // The corners: y runs down the control, stage Y up.
  const QSizeF display(300.0, 200.0);
  const auto topLeft = DigitizeImageGetPosition(0, 0, display, e);
  EXPECT_EQ(topLeft->X, 850.0f);
  EXPECT_EQ(topLeft->Y, 2100.0f);
  const auto bottomRight = DigitizeImageGetPosition(300, 200, display, e);
  EXPECT_EQ(bottomRight->X, 1150.0f);
  EXPECT_EQ(bottomRight->Y, 1900.0f);
  // The inverse lands where it started.
  const auto pixel = digitizeImagePixel(1075.0f, 1950.0f, display, e);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_DOUBLE_EQ(pixel->x(), 225.0);
  EXPECT_DOUBLE_EQ(pixel->y(), 150.0);
}

TEST(DigitizeImageGetPosition, WithoutAPictureTheFractionAndWithoutADisplayNothing) {
  // With no picture the result is the fraction of the display. X is 75 / 300 = 0.25, and Y is 1 -
  // 50 / 200 = 0.75 because Y is counted from the bottom.
  const auto at = DigitizeImageGetPosition(75, 50, QSizeF(300, 200), ImageExtent{});
  ASSERT_TRUE(at.has_value());
  EXPECT_FLOAT_EQ(at->X, 0.25f);
  EXPECT_FLOAT_EQ(at->Y, 0.75f);
  // A display of zero width or height gives no position at all.
  EXPECT_FALSE(DigitizeImageGetPosition(1, 1, QSizeF(0, 200), ImageExtent{}).has_value());
  EXPECT_FALSE(DigitizeImageGetPosition(1, 1, QSizeF(300, 0), ImageExtent{}).has_value());
}

TEST(ImageMarkers, InsideTheExtentWhicheverEdgeIsLargerAndTheSameAreaWithinATolerance) {
  // The X edges are given larger first. insideExtent still takes the span between them, so the
  // edge values count as inside and one unit beyond does not.
  const ImageExtent e{1150.0f, 1900.0f, 850.0f, 2100.0f};  // X swapped
  EXPECT_TRUE(insideExtent(1000.0f, 2000.0f, e));
  EXPECT_TRUE(insideExtent(850.0f, 2100.0f, e));
  EXPECT_FALSE(insideExtent(849.0f, 2000.0f, e));
  EXPECT_FALSE(insideExtent(1000.0f, 2101.0f, e));

  EXPECT_TRUE(sameExtent(e, e));
  ImageExtent near = e;
  // A relative change of 5e-5, about 0.06 on 1150, still counts as the same area, while a whole
  // unit on a Y edge does not.
  near.LeftX *= 1.00005f;
  EXPECT_TRUE(sameExtent(e, near));
  ImageExtent moved = e;
  moved.TopY += 1.0f;
  EXPECT_FALSE(sameExtent(e, moved));
}

TEST(ImageScaleBar, ARoundLengthOfAboutAFifthOfTheField) {
  // Each expected bar is the largest 1, 2 or 5 times a power of ten not above a fifth of the
  // field. 300 gives 60, so 50; 12 gives 2.4, so 2. A field of 0 gives no bar.
  for (const auto& [field, bar] : {std::pair{300.0, 50.0},
                                   {150.0, 20.0},
                                   {1000.0, 200.0},
                                   {75.0, 10.0},
                                   {12.0, 2.0},
                                   {0.0, 0.0}}) {
    EXPECT_DOUBLE_EQ(scaleBarMicrons(field), bar) << field;
  }
}

// ---- the operation set ----

// An image driver that records its routines and can hold its picture back
// for a number of gets.
class RecordingImage final : public ImageDriver {
 public:
  // Every routine reached, in call order, with Start carrying its channel.
  QStringList calls;
  // Routine names, as recorded in calls, that answer Failed.
  QStringList failing;
  // How many more gets report the picture as not yet done.
  int notDoneGets = 0;
  bool completes = true;  // false: never done
  // The extent handed back with a completed picture.
  ImageExtent extent{10.0f, 20.0f, 30.0f, 40.0f};
  // Records the routine, then fails it only if it is listed in failing.
  DriverResult answer(const QString& routine) {
    calls << routine;
    return failing.contains(routine) ? DriverResult::Failed : DriverResult::Done;
  }
  DriverResult ImageInit() override { return answer(QStringLiteral("Init")); }
  DriverResult ImageStart(int channel) override {
    return answer(QStringLiteral("Start(%1)").arg(channel));
  }
  // The status is reported before anything else, so a view hook can cancel or re-enter in the
  // middle of a get. A set CancelFlag or a listed Get fails. While gets remain held back, done is
  // left untouched. Otherwise the pixel array is sized for width by height and the extent is
  // filled in.
  DriverResult ImageGet(bool& done, int, int, int, int width, int height, ImageExtent& e,
                        PixelArray& pixels, const ImageStatus& status) override {
    calls << QStringLiteral("Get");
    if (status) status(QStringLiteral("scanning"));
    if (runFlags().CancelFlag || failing.contains(QStringLiteral("Get")))
      return DriverResult::Failed;
    if (notDoneGets > 0 || !completes) {
      --notDoneGets;
      return DriverResult::Done;
    }
    BMPDimensionByteArray(width, height, pixels);
    e = extent;
    done = true;
    return DriverResult::Done;
  }
  DriverResult ImageStop() override { return answer(QStringLiteral("Stop")); }
  DriverResult ImageClose() override { return answer(QStringLiteral("Close")); }
};

class ImageOperationTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Each test starts with an image interface present, which is what makes the refusals below
    // happen.
    settings().ImageInterfacePresent = true;
  }
  RecordingImage image;
};

TEST_F(ImageOperationTest, EveryOperationButInitRefusesUntilInitialized) {
  settings().ImageInterfaceType = 1;
  installImageDriver(1, &image);
  struct Case {
    const char* title;
    std::function<bool()> call;
  };
  bool done = false;
  ImageExtent e;
  PixelArray p;
  // Each case names the routine whose title the refusal box must carry.
  const Case cases[] = {
      {"RealTimeImageStart", [] { return RealTimeImageStart(1); }},
      {"RealTimeImageGet", [&] { return RealTimeImageGet(done, 1, 1, 5, 128, 128, e, p, {}); }},
      {"RealTimeImageStop", [] { return RealTimeImageStop(); }},
      {"RealTimeImageClose", [] { return RealTimeImageClose(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    op.boxes.clear();
    EXPECT_FALSE(c.call());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("Image interface not initialized"));
    EXPECT_EQ(op.boxes[0].title, QString::fromLatin1(c.title));
  }
  // Refused calls never reached the driver.
  EXPECT_TRUE(image.calls.isEmpty());

  // Without an image interface nothing is asked and nothing refuses.
  settings().ImageInterfacePresent = false;
  op.boxes.clear();
  // With no interface every routine succeeds, including Init, and still nothing reaches the
  // driver.
  for (const Case& c : cases) EXPECT_TRUE(c.call()) << c.title;
  EXPECT_TRUE(RealTimeImageInit());
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_TRUE(image.calls.isEmpty());
}

TEST_F(ImageOperationTest, DispatchesByTypeWithItsDebugLines) {
  settings().ImageInterfaceType = 3;
  settings().DebugMode = true;
  installImageDriver(3, &image);
  bool done = false;
  ImageExtent e;
  PixelArray p;
  ASSERT_TRUE(RealTimeImageInit());
  ASSERT_TRUE(RealTimeImageStart(2));
  ASSERT_TRUE(RealTimeImageGet(done, 1, 2, 5, 8, 8, e, p, {}));
  EXPECT_TRUE(done);
  EXPECT_EQ(e, image.extent);
  // A completed image is not asked for again until the next start.
  ASSERT_TRUE(RealTimeImageGet(done, 1, 2, 5, 8, 8, e, p, {}));
  ASSERT_TRUE(RealTimeImageStop());
  ASSERT_TRUE(RealTimeImageClose());
  EXPECT_EQ(image.calls, (QStringList{"Init", "Start(2)", "Get", "Stop", "Close"}));
  const QString log = logState().LogPending;
  for (const char* line :
       {"Image interface initializing...", "Image interface initialized",
        "Starting image acquisition...", "Image acquisition started", "Image acquisition completed",
        "Stopping image interface...", "Image interface stopped", "Image interface closing...",
        "Image interface closed"})
    EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
  EXPECT_EQ(log.count(QStringLiteral("Image acquisition completed")), 1);
}

TEST_F(ImageOperationTest, TypesWithoutTheirDriverSaySoAndSX50ProducesNoImage) {
  // Types 1 and 3 have no installed driver here, so Init fails with a box naming the interface and
  // Start is refused afterwards.
  for (int type : {1, 3}) {
    SCOPED_TRACE(type);
    settings().ImageInterfaceType = int16_t(type);
    op.boxes.clear();
    EXPECT_FALSE(RealTimeImageInit());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              QStringLiteral("The %1 image interface is not available in this build")
                  .arg(type == 1 ? "MI32" : "WIN30"));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("RealTimeImageInit"));
    EXPECT_FALSE(imageState().InterfaceInitialized);
    EXPECT_FALSE(RealTimeImageStart(1));
  }
  // Type 2 initialises and reports a finished get, but with no pixels and no extent. Its beam
  // deflection call succeeds.
  settings().ImageInterfaceType = 2;
  op.boxes.clear();
  ASSERT_TRUE(RealTimeImageInit());
  ASSERT_TRUE(RealTimeImageStart(1));
  bool done = false;
  ImageExtent e;
  PixelArray p;
  ASSERT_TRUE(RealTimeImageGet(done, 1, 1, 5, 128, 128, e, p, {}));
  EXPECT_TRUE(done);
  EXPECT_TRUE(p.empty());
  EXPECT_FALSE(e.loaded());
  EXPECT_TRUE(RealTimeImageBeamDeflection(1, 0, 0, 1, 1));
  EXPECT_TRUE(op.boxes.empty());
}

// ---- the window's procedures over a position database ----

class RecordingView final : public DigitizeImageView {
 public:
  // Every status text shown, in order.
  QStringList statuses;
  // How often the picture was shown, the enables were set and the markers were redrawn.
  int pictures = 0, enables = 0, redraws = 0;
  QSizeF size{256.0, 256.0};
  // Runs after each status is recorded. It lets a test cancel, start again or tick again in the
  // middle of an acquisition.
  std::function<void()> onStatus;
  void setStatus(const QString& text) override {
    statuses << text;
    if (onStatus) onStatus();
  }
  QSizeF displaySize() const override { return size; }
  void showPicture() override { ++pictures; }
  void setEnables() override { ++enables; }
  void redrawMarkers() override { ++redraws; }
};

class DigitizeImageTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    ASSERT_TRUE(setUpImageWork(dir->path(), op, driver));
    // Calibration at 400 with the stage at 1000, 2000 gives the first picture the extent 850..1150
    // by 1900..2100 that the tests below expect.
    calibrate();
    imageState().Width = imageState().Height = 128;
    stageAt(1000.0f, 2000.0f);
  }
  void TearDown() override {
    resetPositionState();
    ShellFixture::TearDown();
  }
  void stageAt(float x, float y) {
    // Reading all positions after moving makes the instrument state hold the new stage position.
    // The acquisition and the beam-centre checks use that stored position.
    placeStage(driver, x, y, 5.0f);
    ASSERT_TRUE(RealTimeGetAllPositions());
  }
  int16_t newUnknown() {
    EXPECT_TRUE(DigitizeChooseType(SampleTypeUnknown, digitize, automate));
    digitize.SampleName = QStringLiteral("Basalt");
    PositionSample s;
    StagePoint at;
    EXPECT_TRUE(DigitizeNewSample(digitize, automate, s, at));
    return s.Row;
  }
  PositionSample stored(int16_t row) {
    PositionSample s;
    EXPECT_TRUE(PositionGetSample(row, s));
    return s;
  }
  std::vector<StagePoint> storedPoints(int16_t row) {
    std::vector<StagePoint> points;
    for (const PointGridRow& r : automate.Grid.Rows) points.push_back(r.Point);
    (void)row;
    return points;
  }
  // One whole acquisition: start, then ticks until it ends.
  void acquire() {
    // On failure the last box text is printed, to show why the start was refused.
    ASSERT_TRUE(DigitizeImageStart(view))
        << (op.boxes.empty() ? std::string() : op.boxes.back().text.toStdString());
    // At most ten ticks, so a picture that never completes fails the assertion below instead of
    // looping forever.
    for (int i = 0; i < 10 && imageState().ImageInProgress; ++i) DigitizeImageTick(session, view);
    ASSERT_FALSE(imageState().ImageInProgress);
  }
  // Faraday cup calls in order. The last one shows whether the cup ended up inserted.
  QStringList faradays() const { return driver.calls.filter(QStringLiteral("Faraday(")); }

  RecordingDriver driver;
  RecordingView view;
  DigitizeImageSession session;
  DigitizeModel digitize;
  SampleWindowModel automate;
};

TEST_F(DigitizeImageTest, TheSimulatedPictureIsPlacedByStageAndMagnification) {
  acquire();
  const ImageState& s = imageState();
  EXPECT_EQ(s.Extent, (ImageExtent{850.0f, 1900.0f, 1150.0f, 2100.0f}));
  // One pixel for each of the 128 by 128 points set in SetUp.
  EXPECT_EQ(s.Pixels.size(), 128u * 128u);
  EXPECT_EQ(view.pictures, 1);
  // Conditions, magnification, cup out, start; then the get; the cup back in.
  EXPECT_EQ(faradays(), (QStringList{"Faraday(2)", "Faraday(1)"}));
  // The status names the size being acquired, and the last status clears the line.
  EXPECT_TRUE(view.statuses.contains(QStringLiteral("Getting Image (128x128)")));
  EXPECT_EQ(view.statuses.back(), QString());
  EXPECT_TRUE(op.boxes.empty());

  settings().Magnification = 800.0f;
  // Doubling the magnification halves the span around the same stage position.
  acquire();
  EXPECT_EQ(s.Extent, (ImageExtent{925.0f, 1950.0f, 1075.0f, 2050.0f}));
}

TEST_F(DigitizeImageTest, AMissingDemoPictureEndsTheAcquisitionWithTheCupIn) {
  // Without its demo picture, the first tick fails inside the demo image get.
  QFile::remove(appPath("demo1.bmp"));
  ASSERT_TRUE(DigitizeImageStart(view));
  DigitizeImageTick(session, view);
  EXPECT_FALSE(imageState().ImageInProgress);
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DemoImageGet"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Demonstration image file ") + appPath("demo1.bmp") +
                                  QStringLiteral(" is missing"));
  // The cup went out at the start and back in after the failure.
  EXPECT_EQ(faradays(), (QStringList{"Faraday(2)", "Faraday(1)"}));
  EXPECT_FALSE(imageState().Extent.loaded());
}

TEST_F(DigitizeImageTest, EveryFailedOrCancelledAcquisitionInsertsTheCupAgain) {
  RecordingImage image;
  installImageDriver(0, &image);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool startFails;
  };
  const Case cases[] = {
      {"cancelled while the picture is not done",
       [&] {
         image.notDoneGets = 2;
         view.onStatus = [&] {
           if (view.statuses.back() == QStringLiteral("scanning") && image.notDoneGets == 1)
             runFlags().CancelFlag = true;
         };
       },
       false},
      {"the get fails", [&] { image.failing = {QStringLiteral("Get")}; }, false},
      {"the start fails", [&] { image.failing = {QStringLiteral("Start(1)")}; }, true},
      {"the column conditions fail", [&] { driver.failing = {QStringLiteral("SetConditions")}; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh driver, no failures, an empty call log, no hook and no cancel.
    image = RecordingImage{};
    driver.failing.clear();
    driver.calls.clear();
    view.onStatus = nullptr;
    runFlags().CancelFlag = false;
    c.arrange();
    // Start fails when the image start or the column conditions fail. The other cases fail only
    // later, during the ticks.
    EXPECT_EQ(DigitizeImageStart(view), !c.startFails);
    for (int i = 0; i < 5 && imageState().ImageInProgress; ++i) DigitizeImageTick(session, view);
    EXPECT_FALSE(imageState().ImageInProgress);
    // After every way out the cancel flag is cleared, the last cup call inserts the cup, and the
    // image interface has been stopped.
    EXPECT_FALSE(runFlags().CancelFlag);
    ASSERT_FALSE(faradays().isEmpty());
    EXPECT_EQ(faradays().back(), QStringLiteral("Faraday(1)"));
    EXPECT_TRUE(image.calls.contains(QStringLiteral("Stop")));
  }
}

TEST_F(DigitizeImageTest, TheTickWaitsForABusyInterfaceAndIsNeverReEntered) {
  RecordingImage image;
  image.notDoneGets = 5;
  installImageDriver(0, &image);
  ASSERT_TRUE(DigitizeImageStart(view));
  // While the instrument interface is busy, a tick does nothing and asks for no picture.
  instrumentState().InterfaceBusy = true;
  DigitizeImageTick(session, view);
  EXPECT_FALSE(image.calls.contains(QStringLiteral("Get")));
  instrumentState().InterfaceBusy = false;
  // A tick that processes events reaches the tick again: the inner one returns.
  int inner = 0;
  // The hook ticks again from inside the outer tick's status. The single Get below shows the inner
  // tick returned without acquiring.
  view.onStatus = [&] {
    ++inner;
    DigitizeImageTick(session, view);
  };
  DigitizeImageTick(session, view);
  EXPECT_EQ(image.calls.count(QStringLiteral("Get")), 1);
  EXPECT_GT(inner, 0);
}

// The conditions' waits process events: a second Start Image and the timer
// can arrive meanwhile. Neither may act until the start is done.
TEST_F(DigitizeImageTest, NothingActsWhileAStartSetsTheConditions) {
  RecordingImage image;
  // The picture is never completed, so the acquisition stays in progress once the start has
  // finished.
  image.completes = false;
  installImageDriver(0, &image);
  int nested = 0;
  // Only during the kilovolt condition does the hook try a second start and a tick. The start must
  // be refused and the tick must do nothing.
  view.onStatus = [&] {
    if (view.statuses.back() != QStringLiteral("Setting KeV...")) return;
    ++nested;
    EXPECT_FALSE(DigitizeImageStart(view));
    DigitizeImageTick(session, view);
  };
  ASSERT_TRUE(DigitizeImageStart(view));
  EXPECT_EQ(nested, 1);
  // Only the start reached the image driver, and the cup was only taken out.
  EXPECT_EQ(image.calls, (QStringList{"Start(1)"}));
  EXPECT_EQ(faradays(), (QStringList{"Faraday(2)"}));
  EXPECT_TRUE(imageState().ImageInProgress);
  EXPECT_FALSE(imageState().ImageStarting);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DigitizeImageTest, TheFormsValuesAreCheckedAndBecomeTheImageState) {
  // The values are channel, image size, averages, magnification, kilovolts and traverse points.
  DigitizeImageForm good{2, 3, "10", "800", "15", "40"};
  struct Case {
    const char* field;
    // A member pointer lets each case replace one field of an otherwise valid form.
    QString DigitizeImageForm::*member;
    const char* value;
    const char* warning;
  };
  const Case cases[] = {
      {"averages", &DigitizeImageForm::Averages, "0",
       "A/D averages are out of range (must be between 1 and 1000)"},
      {"averages", &DigitizeImageForm::Averages, "1001",
       "A/D averages are out of range (must be between 1 and 1000)"},
      {"magnification", &DigitizeImageForm::Magnification, "9",
       "Magnification is out of range (must be between 10 and 100000)"},
      {"magnification", &DigitizeImageForm::Magnification, "x",
       "Magnification is out of range (must be between 10 and 100000)"},
      {"kilovolts", &DigitizeImageForm::KiloVolts, "51",
       "Kilovolts is out of range (must be between 5 and 50)"},
      {"points", &DigitizeImageForm::TraversePoints, "1",
       "Must have at least two points in a traverse"},
      {"points", &DigitizeImageForm::TraversePoints, "32001", "Too many points in a traverse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
    DigitizeImageForm form = good;
    form.*c.member = QString::fromLatin1(c.value);
    op.boxes.clear();
    // Each refused form shows exactly one box, titled DigitizeImageSave.
    EXPECT_FALSE(DigitizeImageSave(form));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(c.warning));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeImageSave"));
  }
  op.boxes.clear();
  ASSERT_TRUE(DigitizeImageSave(good));
  const ImageState& s = imageState();
  EXPECT_EQ(s.Channel, 2);
  EXPECT_EQ(s.Averages, 10);
  // Size option 3 gives 1024 by 1024 here.
  EXPECT_EQ(s.Width, 1024);
  EXPECT_EQ(s.Height, 1024);
  EXPECT_EQ(s.TraversePoints, 40);
  // Saving writes the magnification to the settings and the kilovolts to the instrument default,
  // not to the image state.
  EXPECT_EQ(settings().Magnification, 800.0f);
  EXPECT_EQ(instrumentState().DefaultKiloVolts, 15.0f);
  // 2 and 32000 points are the limits, both accepted.
  for (const char* points : {"2", "32000"}) {
    good.TraversePoints = QString::fromLatin1(points);
    EXPECT_TRUE(DigitizeImageSave(good)) << points;
  }
  // A zero width is caught when Start is pressed, not when the form is saved.
  imageState().Width = 0;
  EXPECT_FALSE(DigitizeImageStart(view));
  EXPECT_EQ(op.boxes.back().text, QStringLiteral("Image dimension is zero"));
}

TEST_F(DigitizeImageTest, MarkersStayForTheSameAreaAndGoForAnother) {
  const int16_t row = newUnknown();
  acquire();
  ASSERT_TRUE(DigitizeImageRandom(session, 64, 64, digitize, automate, view));
  ASSERT_TRUE(DigitizeImageRandom(session, 100, 30, digitize, automate, view));
  ASSERT_EQ(session.Markers.size(), 2u);
  // The same stage position and magnification give the same extent, so both markers stay and both
  // still fall within the display.
  acquire();  // the same place and magnification
  EXPECT_EQ(session.Markers.size(), 2u);
  EXPECT_EQ(DigitizeImageVisibleMarkers(session, view.size).size(), 2u);
  // Moving X by 200 gives a new extent, so the markers are dropped.
  stageAt(1200.0f, 2000.0f);
  acquire();
  EXPECT_TRUE(session.Markers.empty());
  (void)row;
}

TEST_F(DigitizeImageTest, APointStoresTheStagePositionUnderTheClickWithItsMarker) {
  const int16_t row = newUnknown();
  op.boxes.clear();
  // Without a picture: the warning.
  EXPECT_FALSE(DigitizeImageRandom(session, 10, 10, digitize, automate, view));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("No image loaded. Click the Start Image button to "
                                             "first acquire an image"));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeImageRandom"));
  op.boxes.clear();

  acquire();
  digitize.Grain = QStringLiteral("3");
  digitize.AutoFocus = true;
  // On the 256-pixel display, (64, 192) is a quarter across and three quarters down. X is 850 +
  // 0.25 × 300 = 925 and Y is 2100 - 0.75 × 200 = 1950. Z is the stage's 5.
  ASSERT_TRUE(DigitizeImageRandom(session, 64, 192, digitize, automate, view));  // 1/4, 3/4
  ASSERT_TRUE(DigitizeImageRandom(session, 128, 128, digitize, automate, view));
  ASSERT_EQ(automate.Grid.Rows.size(), 2u);
  const PointGridRow& first = automate.Grid.Rows[0];
  EXPECT_EQ(first.Number, 1);
  EXPECT_FLOAT_EQ(first.Point.X, 925.0f);
  EXPECT_FLOAT_EQ(first.Point.Y, 1950.0f);
  EXPECT_FLOAT_EQ(first.Point.Z, 5.0f);
  EXPECT_EQ(first.Point.GrainNumber, 3);
  EXPECT_EQ(first.Point.AutoFocus, -1);
  EXPECT_EQ(automate.Grid.Rows[1].Number, 2);
  // One beep for each stored point.
  EXPECT_EQ(op.beeps, 2);
  EXPECT_EQ(session.Markers, (std::vector<QPointF>{{64, 192}, {128, 128}}));
  // The sample keeps the stage position of the picture as its beam centre.
  const PositionSample s = stored(row);
  EXPECT_EQ(s.BeamCenter, (std::array<float, 4>{1000.0f, 2000.0f, 5.0f, 0.0f}));
  // The picture's magnification of 400 is stored with the centre.
  EXPECT_EQ(s.Magnification, 400.0f);
  // One marker per point: the points stored from this picture are drawn by
  // their own markers, not again among the sample's earlier points...
  EXPECT_TRUE(DigitizeImageStoredMarkers(session, automate, view.size).empty());
  // ...which show the stored points inside the picture, at their pixels,
  // once the picture is another one's.
  const std::vector<QPointF> storedMarkers =
      DigitizeImageStoredMarkers(DigitizeImageSession{}, automate, view.size);
  ASSERT_EQ(storedMarkers.size(), 2u);
  EXPECT_DOUBLE_EQ(storedMarkers[0].x(), 64.0);
  EXPECT_DOUBLE_EQ(storedMarkers[0].y(), 192.0);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(DigitizeImageTest, APictureAtAnotherStagePositionOrMagnificationIsRefused) {
  const int16_t row = newUnknown();
  acquire();
  ASSERT_TRUE(DigitizeImageRandom(session, 10, 10, digitize, automate, view));
  const QString moved = QStringLiteral(
      "Image beam center position has changed since previous positions were digitized on this "
      "position sample. Please close this window, start a new position sample and digitize "
      "again using the desired beam center position.");
  const QString zoomed = QStringLiteral(
      "Image magnification has changed since previous positions were digitized on this position "
      "sample. Please close this window, start a new position sample and digitize again using "
      "the desired magnification.");
  struct Case {
    const char* name;
    float x, y, magnification;
    const QString* warning;
  };
  // The first point fixed the sample at (1000, 2000) and magnification 400. A shift of exactly 1
  // is accepted; 1.5 in X or 2 in Y is a moved centre, and any other magnification is refused.
  for (const Case& c : {Case{"a micrometre is within", 1001.0f, 2000.0f, 400.0f, nullptr},
                        Case{"X beyond a micrometre", 1001.5f, 2000.0f, 400.0f, &moved},
                        Case{"Y beyond a micrometre", 1000.0f, 1998.0f, 400.0f, &moved},
                        Case{"another magnification", 1000.0f, 2000.0f, 401.0f, &zoomed}}) {
    SCOPED_TRACE(c.name);
    stageAt(c.x, c.y);
    settings().Magnification = c.magnification;
    op.boxes.clear();
    EXPECT_EQ(DigitizeImageUpdatePosition(row), c.warning == nullptr);
    if (c.warning) {
      ASSERT_EQ(op.boxes.size(), 1u);
      EXPECT_EQ(op.boxes[0].text, *c.warning);
      EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeImageUpdatePosition"));
    } else {
      EXPECT_TRUE(op.boxes.empty());
    }
  }
  // A refused click stores nothing.
  const size_t before = automate.Grid.Rows.size();
  EXPECT_FALSE(DigitizeImageRandom(session, 20, 20, digitize, automate, view));
  EXPECT_EQ(automate.Grid.Rows.size(), before);
}

TEST_F(DigitizeImageTest, ASampleWithoutPointsAdoptsTheCurrentCentreAndMagnification) {
  const int16_t row = newUnknown();
  // The sample has no points yet, so the new stage position and magnification are taken instead of
  // refused.
  stageAt(-300.0f, 450.0f);
  settings().Magnification = 1200.0f;
  ASSERT_TRUE(DigitizeImageUpdatePosition(row));
  const PositionSample s = stored(row);
  EXPECT_EQ(s.BeamCenter, (std::array<float, 4>{-300.0f, 450.0f, 5.0f, 0.0f}));
  EXPECT_EQ(s.Magnification, 1200.0f);
}

TEST_F(DigitizeImageTest, ATraverseStoresItsPointsFromStartToStop) {
  newUnknown();
  acquire();
  imageState().TraversePoints = 5;
  // The mode chooses between setting the start, setting the stop and storing the traverse; x and y
  // are display pixels.
  const auto traverse = [&](ImageMode mode, double x, double y) {
    return DigitizeImageTraverse(session, mode, x, y, digitize, automate, view);
  };
  // The warnings of an unset end and of a zero step.
  struct Warning {
    const char* name;
    std::function<void()> arrange;
    const char* text;
  };
  // The arranges build on each other: first nothing is set, then only the start, then a stop on
  // the same pixel as the start, which gives a zero step.
  for (const Warning& w :
       {Warning{"no start", [] {}, "Traverse start position was not selected"},
        Warning{"no stop", [&] { ASSERT_TRUE(traverse(ImageMode::TraverseStart, 64, 128)); },
                "Traverse stop position was not selected"},
        Warning{"zero step", [&] { ASSERT_TRUE(traverse(ImageMode::TraverseStop, 64, 128)); },
                "X and Y traverse increment (distance between points) is zero"}}) {
    SCOPED_TRACE(w.name);
    w.arrange();
    op.boxes.clear();
    EXPECT_FALSE(traverse(ImageMode::DigitizeTraverse, 0, 0));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(w.text));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeImageTraverse"));
  }
  // Setting an end again moves its marker off the picture.
  ASSERT_TRUE(traverse(ImageMode::TraverseStop, 192, 128));
  EXPECT_EQ(DigitizeImageVisibleMarkers(session, view.size).size(), 2u);
  op.boxes.clear();
  ASSERT_TRUE(traverse(ImageMode::DigitizeTraverse, 0, 0));
  ASSERT_EQ(automate.Grid.Rows.size(), 5u);
  // The start (64, 128) is X 925, Y 2000, and the stop is X 1075. The step is (1075 - 925) / 4 =
  // 37.5.
  const float xs[] = {925.0f, 962.5f, 1000.0f, 1037.5f, 1075.0f};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(automate.Grid.Rows[i].Point.X, xs[i]) << i;
    EXPECT_FLOAT_EQ(automate.Grid.Rows[i].Point.Y, 2000.0f) << i;
    EXPECT_EQ(automate.Grid.Rows[i].Number, int16_t(i + 1));
  }
  // Seven markers: the five points plus the two ends.
  EXPECT_EQ(DigitizeImageVisibleMarkers(session, view.size).size(), 7u);
  // Storing the traverse clears the mode, the start marker and the asked flag, so the next
  // traverse asks again.
  EXPECT_EQ(session.Mode, ImageMode::None);
  EXPECT_EQ(session.StartMarker, -1);
  EXPECT_FALSE(session.TraverseAsked);
  EXPECT_TRUE(op.boxes.empty());
}

// Traverse Start asks the append question when pressed, once per traverse,
// so no click on the picture goes to it; a No leaves the mode untaken.
TEST_F(DigitizeImageTest, TheAppendQuestionIsAskedWhenTheTraverseStarts) {
  newUnknown();
  // The sample already holds a point, so starting a traverse asks whether to append.
  ASSERT_TRUE(DigitizeAddPosition(stagePoint(1000, 2000, 5), automate.SampleRow, automate));
  op.boxes.clear();
  // Without a picture: its warning, no question.
  EXPECT_FALSE(DigitizeImageTraverseAsk(session, digitize, automate));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeImageTraverse"));
  acquire();
  for (const int answer : {Answer::No, Answer::Yes}) {
    SCOPED_TRACE(answer);
    op.boxes.clear();
    op.answers = {answer};
    // No returns false and Yes returns true. Each answer comes from one DigitizeCheckPositions
    // box.
    EXPECT_EQ(DigitizeImageTraverseAsk(session, digitize, automate), answer == Answer::Yes);
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCheckPositions"));
  }
  // Answered: Traverse Stop and the clicks ask nothing more.
  op.boxes.clear();
  // Once Yes is given, asking again returns true without a box, and the start and stop clicks ask
  // nothing.
  EXPECT_TRUE(DigitizeImageTraverseAsk(session, digitize, automate));
  ASSERT_TRUE(
      DigitizeImageTraverse(session, ImageMode::TraverseStart, 64, 128, digitize, automate, view));
  ASSERT_TRUE(
      DigitizeImageTraverse(session, ImageMode::TraverseStop, 192, 128, digitize, automate, view));
  EXPECT_TRUE(op.boxes.empty());
}

// A traverse that leaves the stage's limits stores its points up to there,
// numbered after the stored ones, then names the refused point's fault.
TEST_F(DigitizeImageTest, ATraverseStopsAtThePointTheStageCannotReach) {
  newUnknown();
  ASSERT_TRUE(DigitizeAddPosition(stagePoint(1000, 2000, 5), automate.SampleRow, automate));
  acquire();
  imageState().TraversePoints = 5;
  // The X high limit of 1040 lets 925, 962.5, 1000 and 1037.5 through and refuses 1075.
  tables().MotHiLimits[size_t(MotorLayout::current().stageMotor(Axis::X))] = 1040.0f;
  op.answers.push_back(Answer::Yes);  // append to the sample's point
  ASSERT_TRUE(
      DigitizeImageTraverse(session, ImageMode::TraverseStart, 64, 128, digitize, automate, view));
  ASSERT_TRUE(
      DigitizeImageTraverse(session, ImageMode::TraverseStop, 192, 128, digitize, automate, view));
  op.boxes.clear();
  EXPECT_FALSE(
      DigitizeImageTraverse(session, ImageMode::DigitizeTraverse, 0, 0, digitize, automate, view));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionAddPosition"));
  std::vector<int16_t> numbers;
  for (const PointGridRow& r : automate.Grid.Rows) numbers.push_back(r.Number);
  // The stored point is 1, so the four accepted points are numbered 2 to 5.
  EXPECT_EQ(numbers, (std::vector<int16_t>{1, 2, 3, 4, 5}));  // 925, 962.5, 1000, 1037.5
  const std::optional<SamplePoints> stored = PositionGetSampleDataOnly(automate.SampleRow);
  ASSERT_TRUE(stored.has_value());
  // The database holds the same numbers as the grid, so the refusal left them in step.
  EXPECT_EQ(stored->Numbers, numbers);
}

TEST_F(DigitizeImageTest, ClosingDropsTheMarkersAndTheExtent) {
  newUnknown();
  acquire();
  ASSERT_TRUE(DigitizeImageRandom(session, 10, 10, digitize, automate, view));
  // Closing drops the markers and the extent, so the next click has no picture to digitize on.
  DigitizeImageClose(session);
  EXPECT_TRUE(session.Markers.empty());
  EXPECT_FALSE(imageState().Extent.loaded());
}

}  // namespace
}  // namespace zalto::test
