// The stage map's engine: the two conversions, the map checks, the click's
// move request, the marker's source and the metafile route to SVG.

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "app/wiring.h"
#include "appdir/appdirkit.h"
#include "appdir/kitmetafile.h"
#include "base/appdir.h"
#include "base/runflags.h"
#include "config/settingsreader.h"
#include "instrument/instrumentstate.h"
#include "instrumentfixture.h"
#include "motion/metafilesvg.h"
#include "motion/moveengine.h"
#include "motion/stagemap.h"
#include "recordingdriver.h"
#include "shellfixture.h"

namespace zalto {
namespace {

const test::InstrumentSetup kInstrument;
const MotorLayout kLayout{kInstrument.Tunable, kInstrument.Stage};
const int kX = kLayout.stageMotor(Axis::X);
const int kY = kLayout.stageMotor(Axis::Y);
const int kZ = kLayout.stageMotor(Axis::Z);
const int kW = kLayout.stageMotor(Axis::W);

// Each row is traced through the same rule. For map {0, 50000, 0, 50000} in a 5000 by 5000 client,
// window point (2500, 1000) gives stage x = Xmin + 2500/5000 * (Xmax - Xmin) = 25000 and stage y =
// Ymax - 1000/5000 * (Ymax - Ymin) = 40000, because window y grows downward while stage y grows
// upward. The inverted rows put the larger value first, so for example X inverted at window x 1000
// gives 50000 + 0.2 * (0 - 50000) = 40000.
TEST(StageMapConvert, WindowToStageTable) {
  const struct {
    const char* name;
    StageMapRect map;
    float w, h;
    StageMapPoint window, stage;
  } cases[] = {
      {"the documented click", {0, 50000, 0, 50000}, 5000, 5000, {2500, 1000}, {25000, 40000}},
      {"top left corner", {0, 50000, 0, 50000}, 5000, 5000, {0, 0}, {0, 50000}},
      {"bottom right corner", {0, 50000, 0, 50000}, 5000, 5000, {5000, 5000}, {50000, 0}},
      {"centred stage", {-25000, 25000, -20000, 20000}, 500, 400, {250, 200}, {0, 0}},
      {"X inverted", {50000, 0, 0, 50000}, 5000, 5000, {2500, 1000}, {25000, 40000}},
      {"X inverted, off centre", {50000, 0, 0, 50000}, 5000, 5000, {1000, 1000}, {40000, 40000}},
      {"Y inverted", {0, 50000, 50000, 0}, 5000, 5000, {2500, 1000}, {25000, 10000}},
      {"both inverted", {10000, -10000, 10000, -10000}, 200, 100, {50, 25}, {5000, -5000}},
      {"non-square client", {0, 1000, 0, 500}, 400, 100, {100, 75}, {250, 125}},
  };
  // Every row is also converted back to the window side, so one table checks both directions of
  // the conversion.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StageMapPoint> stage =
        MoveStageMapConvert(StageMapMode::WindowToStage, c.window, c.map, c.w, c.h);
    ASSERT_TRUE(stage);
    EXPECT_FLOAT_EQ(stage->x, c.stage.x);
    EXPECT_FLOAT_EQ(stage->y, c.stage.y);
    // Mode 2 takes the stage point back to the window point.
    const std::optional<StageMapPoint> back =
        MoveStageMapConvert(StageMapMode::StageToWindow, *stage, c.map, c.w, c.h);
    // Floats only come back within a small tolerance after two conversions, so the back trip is
    // compared with a margin instead of exactly.
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, c.window.x, 1e-3f);
    EXPECT_NEAR(back->y, c.window.y, 1e-3f);
  }
}

// Walks a grid of stage points through StageToWindow and back in a 640 by 512 client, once over a
// plain map and once over a map with X inverted.
TEST(StageMapConvert, RoundTripFromTheStageSide) {
  const StageMapRect maps[] = {{-25000, 25000, -25000, 25000}, {25000, -25000, -20000, 20000}};
  for (const StageMapRect& map : maps) {
    for (float x = -24000.0f; x <= 24000.0f; x += 6000.0f)
      for (float y = -18000.0f; y <= 18000.0f; y += 6000.0f) {
        const auto window =
            MoveStageMapConvert(StageMapMode::StageToWindow, {x, y}, map, 640.0f, 512.0f);
        ASSERT_TRUE(window);
        const auto stage =
            MoveStageMapConvert(StageMapMode::WindowToStage, *window, map, 640.0f, 512.0f);
        ASSERT_TRUE(stage);
        // The margin is wider here than in the window table because the stage values run to tens
        // of thousands, where float steps are coarser.
        EXPECT_NEAR(stage->x, x, 0.01f);
        EXPECT_NEAR(stage->y, y, 0.01f);
      }
  }
}

// A zero client width or height, or a map whose two X or two Y values are equal, yields no point
// in either direction instead of a division by zero.
TEST(StageMapConvert, NoClientAreaOrNoExtentConvertsNothing) {
  const StageMapRect map{0, 50000, 0, 50000};
  for (StageMapMode mode : {StageMapMode::WindowToStage, StageMapMode::StageToWindow}) {
    EXPECT_FALSE(MoveStageMapConvert(mode, {1, 1}, map, 0.0f, 500.0f));
    EXPECT_FALSE(MoveStageMapConvert(mode, {1, 1}, map, 500.0f, 0.0f));
    EXPECT_FALSE(MoveStageMapConvert(mode, {1, 1}, {5, 5, 0, 1}, 500.0f, 500.0f));
    EXPECT_FALSE(MoveStageMapConvert(mode, {1, 1}, {0, 1, 7, 7}, 500.0f, 500.0f));
  }
}

// The height is the width scaled by the ratio of the absolute spans: 640 * 40000 / 50000 = 512,
// and 300 * 2000 / 1000 = 600. Swapping min and max does not change the result, and a zero X span
// gives 0.
TEST(StageMapConvert, HeightFollowsTheAbsoluteSpans) {
  EXPECT_EQ(MoveStageMapHeight({-25000, 25000, -20000, 20000}, 640), 512);
  EXPECT_EQ(MoveStageMapHeight({25000, -25000, 20000, -20000}, 640), 512);
  EXPECT_EQ(MoveStageMapHeight({0, 1000, 0, 2000}, 300), 600);
  EXPECT_EQ(MoveStageMapHeight({3, 3, 0, 2000}, 300), 0);
}

// The picture area for a map: the picture's own size in the map's aspect,
// never tiny, and whole inside the room the screen leaves.
TEST(StageMapConvert, TheSizeIsThePicturesFittingTheRoom) {
  const StageMapRect square{-25000, 25000, -25000, 25000};
  const StageMapRect wide{-25000, 25000, -20000, 20000};
  const StageMapRect tall{0, 1000, 0, 2000};
  const QSize screen(1280, 800);
  struct Case {
    const char* what;
    StageMapRect map;
    QSize picture;
    QSize room;
    QSize expected;
  };
  // Worked cases: the wide 50000 by 40000 map in a 600 by 600 picture keeps the full width and
  // takes 480 in height. A picture with no size starts from a width of 640. A 5000 by 4000 picture
  // in a 1000 by 700 room is held to the room's height of 700, which gives a width of 700 * 5 / 4
  // = 875. A 50 by 40 picture grows to 320 by 256, unless the room is smaller still. No extent or
  // no room gives an empty size.
  const Case cases[] = {
      {"a square picture that fits", square, {600, 600}, screen, {600, 600}},
      {"a picture of another aspect keeps inside it", wide, {600, 600}, screen, {600, 480}},
      {"a tall map inside a wide picture", tall, {800, 600}, screen, {300, 600}},
      {"no size of its own", square, {}, screen, {640, 640}},
      {"no size of its own, wide map", wide, {}, screen, {640, 512}},
      {"a large picture shrinks to the room", square, {5000, 5000}, screen, {800, 800}},
      {"a large wide picture", wide, {5000, 4000}, {1000, 700}, {875, 700}},
      {"a large tall one", tall, {1000, 2000}, {1100, 700}, {350, 700}},
      {"a tiny picture grows", wide, {50, 40}, screen, {320, 256}},
      {"the room wins over the minimum", square, {50, 50}, {200, 300}, {200, 200}},
      {"inverted spans", {25000, -25000, 20000, -20000}, {500, 400}, screen, {500, 400}},
      {"no extent", {3, 3, 0, 2000}, {500, 500}, screen, {}},
      {"no room", square, {500, 500}, {0, 700}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QSize size = MoveStageMapSize(c.map, c.picture, c.room);
    EXPECT_EQ(size, c.expected);
    // Only a non-empty result must fit the room and keep the same height that MoveStageMapHeight
    // gives for its width, so Size and Height cannot disagree about the aspect.
    if (!size.isEmpty()) {
      EXPECT_LE(size.width(), c.room.width());
      EXPECT_LE(size.height(), c.room.height());
      EXPECT_EQ(size.height(), MoveStageMapHeight(c.map, size.width()));
    }
  }
}

class StageMapTest : public test::ShellFixture {
 protected:
  // The order matters: the shell comes up first, the move engine is cleared and hooked, and then
  // the instrument is built and the recording driver is given X 100, Y -200, Z 10 and W 2 before
  // the instrument is enabled.
  void SetUp() override {
    ShellFixture::SetUp();
    resetMoveEngine();
    installSubsystemHooks();
    test::useDemoInterface();
    test::setUpInstrument(kInstrument);
    InstrumentState& st = instrumentState();
    st.MotorPosition[1] = 40000.0f;
    st.MotorPosition[2] = 30000.0f;
    test::allMotorsDone();
    test::placeStage(driver, 100.0f, -200.0f, 10.0f);
    driver.positions[kW] = 2.0f;
    test::enableInstrument(driver);
  }
  // The move engine is cleared before the shell goes down, so a request made in one test cannot
  // carry over into the next.
  void TearDown() override {
    resetMoveEngine();
    ShellFixture::TearDown();
  }
  // Map 1 as given.
  void configure(const QString& file, StageMapRect map) {
    Settings& s = settings();
    s.StageBitMapCount = 1;
    s.StageBitMapFile = QStringList{file};
    s.StageBitMapXmin = {map.Xmin};
    s.StageBitMapXmax = {map.Xmax};
    s.StageBitMapYmin = {map.Ymin};
    s.StageBitMapYmax = {map.Ymax};
  }

  // Records each call the code under test makes to the driver, and holds the positions it reports
  // back.
  test::RecordingDriver driver;
};

TEST_F(StageMapTest, AClickFlagsXAndYOnlyAndStartsANormalMove) {
  // The click position is already in stage units; the test gives it straight to the move request
  // without any window conversion.
  ASSERT_TRUE(MoveStageMapMove(1500.0f, -2500.0f));
  const MoveRequest& r = moveRequest();
  EXPECT_TRUE(runFlags().MoveInProgress);
  EXPECT_TRUE(r.MoveFlag[kX]);
  EXPECT_TRUE(r.MoveFlag[kY]);
  EXPECT_FLOAT_EQ(r.MoveTarget[kX], 1500.0f);
  EXPECT_FLOAT_EQ(r.MoveTarget[kY], -2500.0f);
  // Z and W keep the positions just read and take no part.
  EXPECT_FALSE(r.MoveFlag[kZ]);
  EXPECT_FALSE(r.MoveFlag[kW]);
  EXPECT_FLOAT_EQ(r.MoveTarget[kZ], 10.0f);
  EXPECT_FLOAT_EQ(r.MoveTarget[kW], 2.0f);
  // None of the tunable motors, numbered from 1 to Tunable, is flagged by a stage-map click.
  for (int m = 1; m <= kInstrument.Tunable; ++m) EXPECT_FALSE(r.MoveFlag[m]) << m;
}

TEST_F(StageMapTest, ClicksWaitWhileAMoveOrARunIsInProgress) {
  EXPECT_TRUE(MoveStageMapClickAllowed());
  // Pointers to the RunFlags members let one loop set each busy flag in turn. The flags are reset
  // on every pass, so each check runs with exactly one flag set.
  bool RunFlags::*const flags[] = {&RunFlags::MoveInProgress, &RunFlags::AutomateInProgress,
                                   &RunFlags::GridMineralsInProgress};
  for (bool RunFlags::*flag : flags) {
    resetRunFlags();
    runFlags().*flag = true;
    EXPECT_FALSE(MoveStageMapClickAllowed());
  }
}

// The marker comes from the positions held in instrumentState, not from the driver. On a map from
// -25000 to 25000 in a 400 by 400 client, X 12500 maps to (12500 + 25000) / 50000 * 400 = 300, and
// Y -12500 maps to (25000 + 12500) / 50000 * 400 = 300 from the top.
TEST_F(StageMapTest, TheMarkerConvertsTheLastKnownPositionWithoutAsking) {
  const StageMapRect map{-25000, 25000, -25000, 25000};
  instrumentState().MotorPosition[kX] = 12500.0f;
  instrumentState().MotorPosition[kY] = -12500.0f;
  driver.calls.clear();
  const std::optional<StageMapPoint> marker = MoveStageMapMarker(map, 400.0f, 400.0f);
  ASSERT_TRUE(marker);
  EXPECT_FLOAT_EQ(marker->x, 300.0f);
  EXPECT_FLOAT_EQ(marker->y, 300.0f);
  // The cleared call log stays empty, which shows that drawing the marker never asks the driver
  // anything.
  EXPECT_TRUE(driver.calls.isEmpty());
  // A zero client width gives no marker, just as it gives no point in the conversions.
  EXPECT_FALSE(MoveStageMapMarker(map, 0.0f, 400.0f));
}

TEST_F(StageMapTest, MapFileNamesMustBePlainNamesInTheApplicationDirectory) {
  // Relative, absolute and separator-bearing names are refused. A name that starts with two dots
  // is refused even though it has no separator.
  const char* refused[] = {"../HOLDER.WMF", "sub/HOLDER.WMF", "sub\\HOLDER.WMF", "/tmp/HOLDER.WMF",
                           "..HOLDER.WMF"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    op.boxes.clear();
    configure(QString::fromLatin1(name), {0, 1000, 0, 1000});
    EXPECT_FALSE(MoveStageMapCheck(1));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, "MoveLoadStageMap");
    EXPECT_TRUE(op.boxes[0].text.contains(QLatin1String(name))) << op.boxes[0].text.toStdString();
    EXPECT_TRUE(op.boxes[0].text.contains("only the actual file name"));
  }
  op.boxes.clear();
  configure(QStringLiteral("HOLDER.WMF"), {0, 1000, 0, 1000});
  // A plain name is accepted and resolved against the application directory, and no box is shown.
  EXPECT_EQ(MoveStageMapCheck(1), appPath("HOLDER.WMF"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(StageMapTest, AMapWithoutExtentIsRefusedWhenChosen) {
  // One rect has equal X values and the other has equal Y values; either alone makes the map
  // unusable.
  for (const StageMapRect map : {StageMapRect{5, 5, 0, 1000}, StageMapRect{0, 1000, -3, -3}}) {
    op.boxes.clear();
    configure(QStringLiteral("HOLDER.WMF"), map);
    EXPECT_FALSE(MoveStageMapCheck(1));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text,
              "Stage Bit Map  1 X or Y min and max values are equal for HOLDER.WMF");
  }
}

// The round holder whose header claims a largest record of 0x69540000 words.
QByteArray hugeRecord() {
  QByteArray bytes = kitRoundHolderMetafile();
  const char claim[] = {0x00, 0x00, 0x54, 0x69};
  bytes.replace(22 + 12, 4, claim, 4);
  return bytes;
}

TEST_F(StageMapTest, PicturesThatCannotBeDrawnAreReportedByName) {
  const struct {
    const char* file;
    QByteArray bytes;
    const char* why;
  } cases[] = {
      {"EMPTY.WMF", QByteArray(), "cannot be drawn"},
      {"TEXT.WMF", QByteArray("not a metafile at all, only some words of text"), "cannot be drawn"},
      {"TRUNCATED.WMF", kitRoundHolderMetafile().left(60), "cannot be drawn"},
      // A header claiming a record of gigabytes is refused before the
      // library allocates for it.
      {"HUGERECORD.WMF", hugeRecord(), "cannot be drawn: a damaged metafile"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    op.boxes.clear();
    writeFile(appPath(c.file), c.bytes);
    EXPECT_FALSE(MoveStageMapPicture(appPath(c.file)));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_TRUE(op.boxes[0].text.contains(c.why));
    EXPECT_TRUE(op.boxes[0].text.contains(c.file));
  }
  op.boxes.clear();
  // A file that does not exist is reported differently, with a message that ends in "was not
  // found".
  EXPECT_FALSE(MoveStageMapPicture(appPath("MISSING.WMF")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.endsWith("was not found"));
}

// The converter is a child process: its crash, a hang past the time limit,
// output past the limit and a failure it does not explain are each reported
// with the file's name, and the program carries on; a child that ends well
// hands its drawing back. The real converter, given a file it cannot
// convert, says why in its own words.
TEST_F(StageMapTest, AConverterThatFailsIsReportedWithTheFileAndTheProgramCarriesOn) {
  // The global converter settings are changed here for this test. The real program path is saved
  // first so it can be put back at the end.
  MetafileConverter& converter = metafileConverter();
  const QString real = converter.Program;
  converter.Program = QStringLiteral(ZALTO_METAFILE_FAULT_CHILD);
  // These limits show up in the messages as numbers: 300 ms is printed as 0.3 s, and 64 * 1024 =
  // 65536 bytes is printed as 65536 / 1048576 = 0.0625 MB.
  converter.TimeoutMs = 300;
  converter.OutputBytes = 64 * 1024;
  const struct {
    const char* file;
    const char* content;
    const char* why;
  } cases[] = {
      {"CRASH.WMF", "CRASH", "cannot be drawn: the metafile converter stopped abnormally on it"},
      {"HANG.WMF", "HANG",
       "cannot be drawn: the metafile converter took longer than 0.3 s on it and was stopped"},
      {"FLOOD.WMF", "FLOOD", "cannot be drawn: its drawing is longer than 0.0625 MB"},
      {"EXIT.WMF", "EXIT", "cannot be drawn: the metafile converter failed (exit code 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    op.boxes.clear();
    // The file's content is the word that tells the fault child which failure to act out.
    writeFile(appPath(c.file), c.content);
    EXPECT_FALSE(MoveStageMapPicture(appPath(c.file)));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].text, QStringLiteral("Stage Bit Map File ") + appPath(c.file) +
                                    QLatin1Char(' ') + QLatin1String(c.why));
    EXPECT_EQ(op.boxes[0].title, "MoveLoadStageMap");
  }
  op.boxes.clear();
  // A program path that does not exist gives its own message, which names that path.
  converter.Program = appPath("NO-SUCH-CONVERTER");
  EXPECT_FALSE(MoveStageMapPicture(appPath("EXIT.WMF")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.contains("the metafile converter " + appPath("NO-SUCH-CONVERTER") +
                                        " could not be started"));

  // A child that ends well hands back its drawing as it wrote it.
  converter.Program = QStringLiteral(ZALTO_METAFILE_FAULT_CHILD);
  op.boxes.clear();
  writeFile(appPath("GOOD.WMF"), "<svg/>");
  const std::optional<QByteArray> drawn = MoveStageMapPicture(appPath("GOOD.WMF"));
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn, QByteArray("<svg/>"));
  EXPECT_TRUE(op.boxes.empty());

  // The real converter says in its own words why it cannot convert a file.
  resetMetafileConverter();
  converter.Program = real;
  writeFile(appPath("TEXT.WMF"), "not a metafile at all, only some words of text");
  EXPECT_FALSE(MoveStageMapPicture(appPath("TEXT.WMF")));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_TRUE(op.boxes[0].text.startsWith("Stage Bit Map File " + appPath("TEXT.WMF") +
                                          " cannot be drawn: "));
  // The real converter gives its own reason for the failure, so the text must not be one of the
  // converter messages above.
  EXPECT_FALSE(op.boxes[0].text.contains("converter")) << op.boxes[0].text.toStdString();
}

TEST_F(StageMapTest, TheDemoDirectoryConfiguresBothHoldersOverTheStagesTravel) {
  // Writes the demo application directory and reads its settings, so both maps come from the demo
  // plan rather than from configure.
  ASSERT_TRUE(writeAppDirectory(dir->path(), demoPlan()));
  ASSERT_TRUE(InitINI());
  const Settings& s = settings();
  ASSERT_EQ(s.StageBitMapCount, 2);
  EXPECT_EQ(s.StageBitMapFile, QStringList({KitRoundHolderFile, KitThinSectionHolderFile}));
  for (int map = 1; map <= 2; ++map) {
    SCOPED_TRACE(map);
    const std::optional<QString> path = MoveStageMapCheck(map);
    ASSERT_TRUE(path);
    EXPECT_TRUE(MoveStageMapPicture(*path));
    const StageMapRect rect = *MoveStageMapRect(map);
    // Each map edge must lie within plus or minus 25000, the range the test takes as the stage's
    // travel.
    for (float edge : {rect.Xmin, rect.Xmax, rect.Ymin, rect.Ymax}) {
      EXPECT_GE(edge, -25000.0f);
      EXPECT_LE(edge, 25000.0f);
    }
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST(KitMetafile, TheDemoHoldersBecomeSvgFramedByTheirPlaceableBox) {
  const struct {
    QByteArray bytes;
    const char* shape;
    const char* size;
  } cases[] = {{kitRoundHolderMetafile(), "<ellipse", "width=\"1000\" height=\"1000\""},
               {kitThinSectionHolderMetafile(), "<rect", "width=\"1000\" height=\"800\""}};
  for (const auto& c : cases) {
    // metafileToSvg works on raw bytes and does not need a file or a child process.
    const MetafileSvg svg = metafileToSvg(
        reinterpret_cast<const unsigned char*>(c.bytes.constData()), size_t(c.bytes.size()));
    ASSERT_TRUE(svg.ok) << svg.error;
    EXPECT_NE(svg.svg.find(c.shape), std::string::npos);
    EXPECT_NE(svg.svg.find(c.size), std::string::npos);
  }
  // The header's object count and sizes are what a reader checks first.
  const QByteArray round = kitRoundHolderMetafile();
  EXPECT_EQ(quint8(round[0]), 0xD7);
  EXPECT_EQ(quint8(round[3]), 0x9A);
  // The length must be even: the picture is made of whole two-byte words.
  EXPECT_EQ(round.size() % 2, 0);
}

}  // namespace
}  // namespace zalto
