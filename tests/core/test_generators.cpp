// The point generators: the serpentine grid (whole and non-whole steps), the
// grid checks, the inside test, motor limits and the point cap, the polygon
// grid's Z, the traverse, the cluster over a scripted random source, storing
// in chunks with progress and Cancel, and Preview giving exactly what OK
// stores. The instrument is the recording driver, the operator is scripted,
// points go to a real position database.

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cmath>
#include <deque>

#include "base/eventpump.h"
#include "base/random.h"
#include "base/runflags.h"
#include "base/seams.h"
#include "config/motorlayout.h"
#include "config/tables.h"
#include "digitize/digitize.h"
#include "digitize/generators.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "instrumentfixture.h"
#include "positiondb/positions.h"
#include "recordingdriver.h"
#include "samplehelpers.h"
#include "shellfixture.h"

namespace zalto::test {
namespace {

// Answers from a script, over and over; counts what was drawn.
class ScriptedRandom final : public RandomSource {
 public:
  // Takes the script by value and keeps it; every call to uniform reads from it in order.
  explicit ScriptedRandom(std::vector<double> script) : m_script(std::move(script)) {}
  // Reads the script at draws modulo its length and then counts the draw, so a script of one value
  // answers that value every time and a script of four repeats every fourth call; tests compare
  // draws with an exact expected count.
  double uniform() override { return m_script[draws++ % m_script.size()]; }
  // The number of uniform calls made so far, read by the tests to prove how many candidates a
  // cluster tried.
  long long draws = 0;

 private:
  std::vector<double> m_script;
};

// A varied, repeatable sequence for clusters that must succeed.
class SequenceRandom final : public RandomSource {
 public:
  // Steps a 64-bit linear congruential state; unsigned arithmetic wraps modulo 2^64, so the
  // multiply and add never overflow in a way the language forbids.
  double uniform() override {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 53 bits of the state and scales them by 2^-53, so the result lies in [0, 1):
    // the largest possible value, (2^53 - 1) * 2^-53, is still below 1.
    return static_cast<double>(m_state >> 11) * 0x1.0p-53;
  }

 private:
  // A fixed seed, so each test that makes its own instance sees the same sequence every run and
  // its cluster results repeat.
  unsigned long long m_state = 12345;
};

// Stands in for the status line: keeps every text shown, tracks whether it is visible, and lets a
// test run code at the moment each progress text appears.
class RecordingStatus final : public StatusView {
 public:
  void showStatus(const QString& text) override {
    texts.push_back(text);
    visible = true;
    // The hook runs after the text is recorded, so inside it texts.size() already counts the
    // current text; the cancel test relies on this to act on exactly the third progress text.
    if (onShow) onShow(text);
  }
  void hideStatus() override { visible = false; }
  bool statusVisible() const override { return visible; }
  std::vector<QString> texts;
  bool visible = false;
  std::function<void(const QString&)> onShow;
};

// A plain pair for expected points and for boundary corners.
struct XY {
  float x, y;
};

// Each test gets a fresh position database, a recording instrument driver, a scripted operator,
// one stored sample row and the stage's X and Y motors at one micron per unit.
class GeneratorTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Sets up the position work on the fixture's temporary folder with the scripted operator and
    // the recording driver; if it fails, the test stops here.
    ASSERT_TRUE(setUpPositionWork(dir->path(), op, driver));
    // The layout is read before setMicrons, which looks up the X and Y stage motors through it.
    layout = MotorLayout::current();
    // At one micron per unit a stage distance equals its length in microns, so most tests can give
    // grid steps and corners in the same numbers; tests that need another scale call setMicrons
    // again.
    setMicrons(1.0f, 1.0f);
    setStatusView(&status);
    // The first hook counts hides and the second counts shows; the storing tests check that each
    // runs once per generation and in which order.
    generatorState().Hooks = {[this] { ++hidden; }, [this] { ++shown; }};
    PositionSample s = plainSample(SampleTypeUnknown, 1, QStringLiteral("Grid"));
    // A known beam centre, so tests can tell whether storing points recomputed it (changed) or
    // left it alone (still 1, 2, 3, 4).
    s.BeamCenter = {1.0f, 2.0f, 3.0f, 4.0f};
    row = storeSample(s);
    // Fills the automate model for this sample type; DigitizeGenerate later appends one row to its
    // grid per stored point.
    ASSERT_TRUE(PositionSelectOption(SampleTypeUnknown, automate));
    digitize.Type = SampleTypeUnknown;
  }
  void TearDown() override {
    // Detaches the status view and any installed random source before the fixture is torn down, so
    // no later test reaches objects this test owned.
    setStatusView(nullptr);
    installRandom(nullptr);
    ShellFixture::TearDown();
  }

  // Writes the microns-per-unit table entries for the stage's X and Y motors. Example: at 1000
  // microns a unit, a 10-micron step is 0.01 units.
  void setMicrons(float ux, float uy) {
    tables().MotMicronsPerUnit[static_cast<size_t>(layout.stageMotor(Axis::X))] = ux;
    tables().MotMicronsPerUnit[static_cast<size_t>(layout.stageMotor(Axis::Y))] = uy;
  }
  // Sets both motor limits for the stage motor of one axis; candidates beyond them are dropped or
  // refused by the code under test.
  void setLimits(Axis axis, float lo, float hi) {
    const auto m = static_cast<size_t>(layout.stageMotor(axis));
    tables().MotLoLimits[m] = lo;
    tables().MotHiLimits[m] = hi;
  }
  // The rectangular grid's corners and steps, as the window hands them over.
  void rectangle(float x0, float y0, float x1, float y1, float stepX, float stepY) {
    // Writes the grid parameters that DigitizeSaveGrid reads; Z and W of both corners are zero,
    // and a rectangular grid takes Z from the current stage position instead.
    GridParameters& g = generatorState().Grid;
    g.Start = {x0, y0, 0.0f, 0.0f};
    g.Stop = {x1, y1, 0.0f, 0.0f};
    g.StepX = stepX;
    g.StepY = stepY;
  }
  // Replaces the whole boundary; z, when given, must have at least one value per corner, and W is
  // always zero.
  void boundary(const std::vector<XY>& corners, const std::vector<float>& z = {}) {
    BoundaryPoints& b = generatorState().Boundary;
    b = BoundaryPoints{};
    for (size_t i = 0; i < corners.size(); ++i) {
      b.X.push_back(corners[i].x);
      b.Y.push_back(corners[i].y);
      // An empty z gives every corner Z = 0.
      b.Z.push_back(z.empty() ? 0.0f : z[i]);
      b.W.push_back(0.0f);
    }
  }
  // Counts the points a grid kind yields without going through DigitizeGenerate, with a sink made
  // for this call only.
  std::optional<int> count(GridKind kind) {
    GeneratorSink sink;
    return DigitizeCalculate(kind, sink);
  }
  // Reads the row's stored points back from the position database; on a failed read it records a
  // failed expectation and returns nothing.
  std::vector<StagePoint> storedPoints() {
    const std::optional<SamplePoints> p = PositionGetSampleDataOnly(row);
    EXPECT_TRUE(p.has_value());
    std::vector<StagePoint> out;
    if (!p) return out;
    for (int i = 0; i < p->count(); ++i) {
      const auto k = static_cast<size_t>(i);
      out.push_back(stagePoint(p->X[k], p->Y[k], p->Z[k], p->W[k]));
    }
    return out;
  }
  // Reads the whole sample record, for its beam centre.
  PositionSample sample() {
    PositionSample s;
    EXPECT_TRUE(PositionGetSample(row, s));
    return s;
  }

  RecordingDriver driver;
  MotorLayout layout;
  RecordingStatus status;
  SampleWindowModel automate;
  DigitizeModel digitize;
  // The sample row made in SetUp; every generation in these tests stores into it.
  int16_t row = 0;
  // Calls of the first generator hook.
  int hidden = 0;
  // Calls of the second generator hook.
  int shown = 0;
};

// Compares only X and Y; the size check stops first so the loop never indexes past the end of got,
// and points are numbered from 1 in messages.
void expectSequence(const std::vector<StagePoint>& got, const std::vector<XY>& want,
                    float tolerance, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].X, want[i].x, tolerance) << what << " point " << i + 1;
    EXPECT_NEAR(got[i].Y, want[i].y, tolerance) << what << " point " << i + 1;
  }
}

// Rows from y0 by dy, the columns given walked forwards on even rows and
// backwards on odd ones.
std::vector<XY> serpentine(const std::vector<float>& columns, float y0, float dy, int rows) {
  std::vector<XY> out;
  for (int r = 0; r < rows; ++r) {
    // Each row's Y is y0 plus r times dy rather than a running sum, so float error does not build
    // up across rows.
    const float y = y0 + static_cast<float>(r) * dy;
    for (size_t c = 0; c < columns.size(); ++c)
      out.push_back({r % 2 == 0 ? columns[c] : columns[columns.size() - 1 - c], y});
  }
  return out;
}

// ---- the rectangular grid ----

TEST_F(GeneratorTest, AHundredMicronGridInTenMicronStepsStores121PointsInSerpentineOrder) {
  // At 1000 microns a unit the 0.1-unit span is 100 microns and a 10-micron step is 0.01 units: 10
  // steps each way, 11 by 11 = 121 points.
  setMicrons(1000.0f, 1000.0f);
  // The stage is put at Z 12.5 and read back, and that Z is what every grid point must carry.
  placeStage(driver, 0.0f, 0.0f, 12.5f);
  ASSERT_TRUE(RealTimeGetAllPositions());
  rectangle(1.0f, 2.0f, 1.1f, 2.1f, 10.0f, 10.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  EXPECT_EQ(generatorState().Grid.StepsX, 10);
  EXPECT_EQ(generatorState().Grid.StepsY, 10);
  EXPECT_EQ(generatorState().Grid.IncrementX, 0.01f);

  ASSERT_TRUE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  std::vector<float> columns;
  // The expected columns 1.00 to 1.10; the 2e-6 tolerance allows for float rounding of 1 + 0.01 c.
  for (int c = 0; c <= 10; ++c) columns.push_back(1.0f + 0.01f * static_cast<float>(c));
  const std::vector<StagePoint> got = storedPoints();
  expectSequence(got, serpentine(columns, 2.0f, 0.01f, 11), 2e-6f, "100 / 10");
  // The backward rows start where the forward rows ended.
  EXPECT_EQ(got[11].X, got[10].X);
  for (const StagePoint& p : got) EXPECT_EQ(p.Z, 12.5f);  // the current Z, not the corners'
  // 121 points is below the count that asks the many-points question, and nothing was refused, so
  // no box was shown.
  EXPECT_TRUE(op.boxes.empty());
}

// 100 microns in steps of 30 is 3 whole steps: the backward rows walk the
// forward rows' columns (90, 60, 30, 0), not 100, 70, 40, 10.
TEST_F(GeneratorTest, ANonWholeStepGridKeepsEveryRowOnTheSameColumns) {
  // X: 100 / 30 is 3 whole steps, so columns 0 to 90; Y: 60 / 30 is 2 steps, so 3 rows at 0, 30
  // and 60.
  rectangle(0.0f, 0.0f, 100.0f, 60.0f, 30.0f, 30.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  const std::optional<std::vector<StagePoint>> points = DigitizePreview(Generator::RectangularGrid);
  ASSERT_TRUE(points.has_value());
  // A zero tolerance: the columns must be exact multiples of the step, not spread over the full
  // 100.
  expectSequence(*points, serpentine({0.0f, 30.0f, 60.0f, 90.0f}, 0.0f, 30.0f, 3), 0.0f,
                 "100 x 60 / 30");
}

TEST_F(GeneratorTest, AGridWalksFromTheStartCornerTowardsTheStopCorner) {
  // Start is the larger corner, so the grid steps downwards: columns 20, 10, 0 and rows at y 10
  // then 0.
  rectangle(20.0f, 10.0f, 0.0f, 0.0f, 10.0f, 10.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  const std::optional<std::vector<StagePoint>> points = DigitizePreview(Generator::RectangularGrid);
  ASSERT_TRUE(points.has_value());
  expectSequence(*points, serpentine({20.0f, 10.0f, 0.0f}, 10.0f, -10.0f, 2), 0.0f, "reversed");
}

// One parameterised case for DigitizeSaveGrid: corners, steps, X scale, the operator's scripted
// answers and the warning expected.
struct GridCheckCase {
  const char* what;
  XY start, stop;
  float stepX, stepY;
  float micronsX;
  std::deque<int> answers;  // to the many-points question
  QString warning;          // empty: accepted
  // Whether the many-points question must be asked.
  bool asked;
  // Names the case by its text in test output.
  friend void PrintTo(const GridCheckCase& c, std::ostream* os) { *os << c.what; }
};

class GridChecks : public GeneratorTest, public ::testing::WithParamInterface<GridCheckCase> {};

TEST_P(GridChecks, RefuseWithTheirWarningOrAskAboutManyPoints) {
  const GridCheckCase& c = GetParam();
  setMicrons(c.micronsX, 1.0f);
  rectangle(c.start.x, c.start.y, c.stop.x, c.stop.y, c.stepX, c.stepY);
  op.answers = c.answers;
  const bool accepted = DigitizeSaveGrid(GridKind::Rectangular);
  // Accepted only with no warning and, if asked, a first answer of Yes; answers.front() is read
  // only when asked, since the other cases script no answers and front() of an empty deque is
  // undefined.
  EXPECT_EQ(accepted, c.warning.isEmpty() && (!c.asked || c.answers.front() == Answer::Yes))
      << c.what;
  std::vector<RecordedBox> warnings, questions;
  // Flags masked with 112 equal to 32 mark the question boxes; any other box counts as a warning.
  for (const RecordedBox& b : op.boxes) ((b.flags & 112) == 32 ? questions : warnings).push_back(b);
  if (c.warning.isEmpty()) {
    EXPECT_TRUE(warnings.empty()) << c.what;
  } else {
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_EQ(warnings[0].text, c.warning) << c.what;
    EXPECT_EQ(warnings[0].title, QStringLiteral("DigitizeSaveGrid"));
    EXPECT_EQ(warnings[0].flags, 48);
  }
  ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.what;
  if (c.asked) {
    EXPECT_EQ(questions[0].flags, 4 + 32 + 256);
    EXPECT_TRUE(questions[0].text.endsWith(
        QStringLiteral(" points (assuming a rectangular grid) is a lot of points, are you sure "
                       "that you want to digitize this many points?")))
        << questions[0].text.toStdString();
  }
}

// The many-points question gives the number the window shows as "Total
// Points In Grid" and the grid then stores, not the product of the steps.
TEST_F(GeneratorTest, TheManyPointsQuestionGivesTheTotalTheWindowShowsAndTheGridStores) {
  struct Case {
    XY stop;
    float step;
    int total;
  };
  // Totals as the stored grid counts them, from whole steps plus one on each axis: 740 / 10 is 74
  // steps, so 75 by 75 = 5625 (not 74 by 74 = 5476); 41 by 31 = 1271; 120 / 2 and 40 / 2 give 61
  // by 21 = 1281.
  for (const Case& c :
       {Case{{740, 740}, 10, 5625}, Case{{40, 30}, 1, 1271}, Case{{120, 40}, 2, 1281}}) {
    SCOPED_TRACE(c.total);
    rectangle(0, 0, c.stop.x, c.stop.y, c.step, c.step);
    const GridReadout shown =
        DigitizeUpdateGrid(GridKind::Rectangular, 0, 0, c.stop.x, c.stop.y, c.step, c.step);
    EXPECT_EQ(shown.Total, QString::number(c.total));
    // Each round counts only its own question, answered Yes so the save goes through.
    op.boxes.clear();
    op.answers = {Answer::Yes};
    ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_TRUE(op.boxes[0].text.startsWith(" " + QString::number(c.total) + " points "))
        << op.boxes[0].text.toStdString();
    EXPECT_EQ(count(GridKind::Rectangular), c.total);
  }
}

const QString kTooMany = QStringLiteral("Too many X or Y steps for this grid");
// The smallest positive float, used as a distance too short for anything but a denormal.
const float kTiny = std::numeric_limits<float>::denorm_min();

// 2000 X steps passes the step check and only brings the many-points question, while 2001 is
// refused before asking; 0.4 and 0.5 of a step both give zero steps; in the last case a step of
// 1e-10 microns at 1e36 microns a unit is 1e-46 units, below kTiny, so the increment is zero while
// the distance is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridChecks,
    ::testing::Values(
        GridCheckCase{
            "zero X distance", {5, 0}, {5, 10}, 1, 1, 1, {}, "X or Y grid distance is zero", false},
        GridCheckCase{
            "zero Y distance", {0, 3}, {10, 3}, 1, 1, 1, {}, "X or Y grid distance is zero", false},
        GridCheckCase{
            "zero step", {0, 0}, {10, 10}, 0, 1, 1, {}, "X or Y step size is zero", false},
        GridCheckCase{"2000 steps", {0, 0}, {2000, 1}, 1, 1, 1, {Answer::Yes}, {}, true},
        GridCheckCase{"2001 steps", {0, 0}, {2001, 1}, 1, 1, 1, {}, kTooMany, false},
        GridCheckCase{"40 x 30 asked, Yes", {0, 0}, {40, 30}, 1, 1, 1, {Answer::Yes}, {}, true},
        GridCheckCase{"40 x 30 asked, No", {0, 0}, {40, 30}, 1, 1, 1, {Answer::No}, {}, true},
        GridCheckCase{"25 x 40 not asked", {0, 0}, {25, 40}, 1, 1, 1, {}, {}, false},
        GridCheckCase{"under half a step",
                      {0, 0},
                      {0.4f, 10},
                      1,
                      1,
                      1,
                      {},
                      "X or Y number of steps is zero",
                      false},
        GridCheckCase{"half a step rounds to even 0",
                      {0, 0},
                      {0.5f, 10},
                      1,
                      1,
                      1,
                      {},
                      "X or Y number of steps is zero",
                      false},
        GridCheckCase{"increment zero",
                      {0, 0},
                      {kTiny, 10},
                      1e-10f,
                      1,
                      1e36f,
                      {},
                      "X or Y increment is zero",
                      false}));

TEST_F(GeneratorTest, APolygonGridNeedsThreeBoundaryPoints) {
  boundary({{0, 0}, {10, 10}});
  // Steps are set so the only failing check is the number of corners.
  generatorState().Grid.StepX = generatorState().Grid.StepY = 1.0f;
  EXPECT_FALSE(DigitizeSaveGrid(GridKind::Polygon));
  EXPECT_EQ(op.texts(), (std::vector<QString>{QStringLiteral(
                            "You must have at least 3 points to define a polygon")}));
}

// ---- the inside test ----

struct CrossingCase {
  const char* what;
  float x1, y1, x2, y2, x3, y3, x4, y4;
  bool crosses;
  friend void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.what; }
};

class Crossing : public ::testing::TestWithParam<CrossingCase> {};

// Plan3dCRS takes two segments, (x1, y1) to (x2, y2) and (x3, y3) to (x4, y4), and reports whether
// they cross.
TEST_P(Crossing, FollowsTheHalfOpenRule) {
  const CrossingCase& c = GetParam();
  EXPECT_EQ(Plan3dCRS(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.crosses) << c.what;
}

// Parallel segments and two vertical ones never cross, a segment of zero length never crosses, a
// shared start point counts as a crossing, and a second segment ending on the first does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Crossing,
    ::testing::Values(CrossingCase{"sloped X", 0, 0, 2, 2, 0, 2, 2, 0, true},
                      CrossingCase{"parallel", 0, 0, 2, 2, 0, 1, 2, 3, false},
                      CrossingCase{"both vertical", 1, 0, 1, 5, 1, 1, 1, 3, false},
                      CrossingCase{"second vertical", 0, 0, 2, 2, 1, -1, 1, 3, true},
                      CrossingCase{"second vertical, missed", 0, 0, 2, 2, 3, -1, 3, 3, false},
                      CrossingCase{"second a point", 0, 0, 2, 2, 1, 1, 1, 1, false},
                      CrossingCase{"first vertical", 1, -1, 1, 3, 0, 0, 2, 2, true},
                      CrossingCase{"first a point", 1, 1, 1, 1, 0, 0, 2, 2, false},
                      CrossingCase{"start of both ends counts", 0, 0, 2, 2, 0, 0, 2, -2, true},
                      CrossingCase{"end of the second does not", 0, 0, 2, 2, 2, -2, 1, 1, false}));

struct InsideCase {
  const char* what;
  std::vector<XY> outline;
  XY at;
  bool outside;
  friend void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.what; }
};

class InsideTest : public GeneratorTest, public ::testing::WithParamInterface<InsideCase> {};

// The boundary's exterior point is the far end of the line whose crossings with the outline decide
// whether the point lies outside.
TEST_P(InsideTest, CountsCrossingsToTheExteriorPoint) {
  const InsideCase& c = GetParam();
  boundary(c.outline);
  const BoundaryPoints& b = generatorState().Boundary;
  const std::array<float, 2> e = Plan3dGetExteriorPoints(b);
  // Gives no value when the boundary has fewer than three points, as the next test shows.
  const std::optional<bool> got = Plan3dIsOutSide(c.at.x, c.at.y, b, e[0], e[1]);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, c.outside) << c.what;
}

const std::vector<XY> kUnitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// A U: the notch between x = 1 and 2 is open at the top.
// A pentagon entered on the simulated stage in 25-micron joystick pushes:
// rays from 10-micron grid points can meet its corners exactly.
const std::vector<XY> kPentagon{{0, 0}, {125, 0}, {175, 100}, {75, 175}, {-25, 75}};
const std::vector<XY> kU{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};

// In the U the notch spans x 1 to 2 above y = 1, so (1.5, 2) lies in the notch and (1.5, 0.5) in
// the base below it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsideTest,
    ::testing::Values(
        InsideCase{"unit square, centre (ray through a vertex)", kUnitSquare, {0.5f, 0.5f}, false},
        InsideCase{"unit square, beside it", kUnitSquare, {1.5f, 0.5f}, true},
        InsideCase{"ray through two vertices", kUnitSquare, {-1.0f, -1.0f}, true},
        InsideCase{"concave, left arm", kU, {0.5f, 2.0f}, false},
        InsideCase{"concave, in the notch", kU, {1.5f, 2.0f}, true},
        InsideCase{"concave, below the notch", kU, {1.5f, 0.5f}, false},
        InsideCase{"concave, right arm", kU, {2.5f, 2.5f}, false},
        // Kept as the rule is written: a ray that only touches a vertex where
        // two edges meet on the same side of it counts that vertex once, so
        // this point just outside the pentagon's upper-left edge reads inside.
        InsideCase{"ray grazing a vertex", kPentagon, {-15.0f, 100.0f}, false}));

// An exterior point is given directly so only the corner count can fail.
TEST_F(GeneratorTest, TheInsideTestNeedsThreePoints) {
  boundary({{0, 0}, {1, 1}});
  EXPECT_FALSE(Plan3dIsOutSide(0.5f, 0.5f, generatorState().Boundary, 20, 20).has_value());
  EXPECT_EQ(
      op.texts(),
      (std::vector<QString>{QStringLiteral("Need more than two points to define a polygon")}));
}

// ---- limits, the cap, polygon Z ----

TEST_F(GeneratorTest, CandidatesOutsideTheMotorLimitsAreSkippedAndNotCounted) {
  // At one micron a unit the X columns are 0 to 40 in tens; 30 and 40 exceed 25, leaving 3 columns
  // by 3 rows (0, 10, 20) = 9.
  setLimits(Axis::X, -1000.0f, 25.0f);  // columns 0, 10, 20 of 0..40
  rectangle(0.0f, 0.0f, 40.0f, 20.0f, 10.0f, 10.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  EXPECT_EQ(count(GridKind::Rectangular), 9);

  placeStage(driver, 0.0f, 0.0f, 0.0f);
  // The outline covers the same rectangle; its Z values 1, 2, 3, 2 average to 2.
  boundary({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, {1, 2, 3, 2});
  generatorState().Grid.UseAveragedZ = true;
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Polygon));
  const std::optional<int> polygon = count(GridKind::Polygon);
  ASSERT_TRUE(polygon.has_value());
  EXPECT_LT(*polygon, 9);           // the outline's own edges fall outside on two sides
  setLimits(Axis::Z, 5.0f, 10.0f);  // the averaged Z, 2, is outside the Z motor's limits
  // The X limit still applies, and with the Z limit as well no candidate is left.
  EXPECT_EQ(count(GridKind::Polygon), 0);
  // Candidates beyond the limits are dropped without any box.
  EXPECT_TRUE(op.boxes.empty());
}

// 101 by 101 = 10,201 candidates at one micron steps; storing stops at 6001 with a refusal, and
// those points stay stored.
TEST_F(GeneratorTest, AGridStopsAfter6001PointsWithThoseStored) {
  rectangle(0.0f, 0.0f, 100.0f, 100.0f, 1.0f, 1.0f);
  // The many-points question is answered Yes at save time; the boxes are then cleared so only the
  // generation's refusal is checked.
  op.answers = {Answer::Yes};
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  op.boxes.clear();
  EXPECT_FALSE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  EXPECT_EQ(op.texts(), (std::vector<QString>{QStringLiteral("Too many points in grid")}));
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCalculate"));
  const std::vector<StagePoint> got = storedPoints();
  ASSERT_EQ(got.size(), 6001u);
  // The automate model gets one row per stored point, numbered from 1.
  EXPECT_EQ(automate.Grid.Rows.size(), 6001u);
  EXPECT_EQ(automate.Grid.Rows.back().Number, 6001);
  // The stored points still centre the beam.
  EXPECT_EQ(sample().BeamCenter[0], 50.0f);
}

TEST_F(GeneratorTest, APolygonGridTakesZFromTheAverageOrThePlane) {
  // A plane z = 1 + 0.1 x + 0.2 y through a pentagon.
  const std::vector<XY> pentagon{{0, 0}, {40, 0}, {50, 30}, {20, 50}, {-10, 30}};
  std::vector<float> z;
  for (const XY& p : pentagon) z.push_back(1.0f + 0.1f * p.x + 0.2f * p.y);
  boundary(pentagon, z);
  GridParameters& g = generatorState().Grid;
  g.StepX = g.StepY = 10.0f;
  for (const bool averaged : {true, false}) {
    g.UseAveragedZ = averaged;
    ASSERT_TRUE(DigitizeSaveGrid(GridKind::Polygon));
    // Saving a polygon grid sets the grid corners to the outline's bounding box: X from -10, Y up
    // to 50.
    EXPECT_EQ(g.Start[0], -10.0f);
    EXPECT_EQ(g.Stop[1], 50.0f);
    const std::optional<std::vector<StagePoint>> points = DigitizePreview(Generator::PolygonGrid);
    ASSERT_TRUE(points.has_value());
    ASSERT_FALSE(points->empty());
    for (const StagePoint& p : *points) {
      const float want =
          averaged ? (z[0] + z[1] + z[2] + z[3] + z[4]) / 5.0f : 1.0f + 0.1f * p.X + 0.2f * p.Y;
      EXPECT_NEAR(p.Z, want, 1e-4f) << averaged << " at " << p.X << ", " << p.Y;
    }
  }
}

TEST_F(GeneratorTest, TheBoundaryComesFromTest3dDat) {
  QFile::remove(DigitizeTestPolygonPath());  // the kit writes one
  EXPECT_FALSE(DigitizeTestPolygon());
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Test file ") + DigitizeTestPolygonPath() +
                                  QStringLiteral(" was not found")}));
  // Separators may be spaces or commas and lines may end in CRLF or LF; the third record's Z sits
  // on the next line, so values are read three at a time regardless of line breaks.
  writeFile(DigitizeTestPolygonPath(), "0 0 1\r\n10, 0, 2\n10 10\n3\n0 10 4\n");
  ASSERT_TRUE(DigitizeTestPolygon());
  const BoundaryPoints& b = generatorState().Boundary;
  EXPECT_EQ(b.X, (std::vector<float>{0, 10, 10, 0}));
  EXPECT_EQ(b.Y, (std::vector<float>{0, 0, 10, 10}));
  EXPECT_EQ(b.Z, (std::vector<float>{1, 2, 3, 4}));

  // One record more than a boundary holds: refused, naming the file, and
  // the boundary read before stays.
  op.boxes.clear();
  QByteArray full;
  // X cycles through 0 to 99, so the last X tells which record was read last.
  for (int i = 0; i < MaxBoundaryPoints; ++i) full += QByteArray::number(i % 100) + " 1 2\r\n";
  writeFile(DigitizeTestPolygonPath(), full);
  ASSERT_TRUE(DigitizeTestPolygon());
  EXPECT_EQ(generatorState().Boundary.count(), MaxBoundaryPoints);
  // One record past MaxBoundaryPoints must refuse the whole file.
  writeFile(DigitizeTestPolygonPath(), full + "5 6 7\r\n");
  EXPECT_FALSE(DigitizeTestPolygon());
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Test file ") + DigitizeTestPolygonPath() +
                                  QStringLiteral(" holds more than 32000 points, the "
                                                 "most a boundary can have. It was "
                                                 "not loaded.")}));
  // The refused file leaves the boundary loaded before it, full and in order.
  EXPECT_EQ(generatorState().Boundary.count(), MaxBoundaryPoints);
  EXPECT_EQ(generatorState().Boundary.X.back(), float((MaxBoundaryPoints - 1) % 100));
}

// Candidates on the outline fall inside or outside by the half-open crossing
// rule as single precision computes it; those well inside always count and
// those beyond the hypotenuse never do.
TEST_F(GeneratorTest, CountingThePolygonCountsWhatOkStoresAndReportsThePlaneFit) {
  // A right triangle with legs of 40 and steps of 10; all corners share Z 1.
  boundary({{0, 0}, {40, 0}, {0, 40}}, {1, 1, 1});
  GridParameters& g = generatorState().Grid;
  g.StepX = g.StepY = 10.0f;
  g.UseAveragedZ = true;
  const std::optional<PolygonCount> counted = DigitizeCalculatePoints();
  ASSERT_TRUE(counted.has_value());
  const std::optional<std::vector<StagePoint>> points = DigitizePreview(Generator::PolygonGrid);
  ASSERT_TRUE(points.has_value());
  // The count reported and the points Preview yields must agree.
  EXPECT_EQ(counted->Points, static_cast<int>(points->size()));
  int wellInside = 0;
  for (const StagePoint& p : *points) {
    EXPECT_LE(p.X + p.Y, 40.0f) << p.X << ", " << p.Y;
    if (p.X > 0.0f && p.Y > 0.0f && p.X + p.Y < 40.0f) ++wellInside;
  }
  // The grid points strictly inside are (10, 10), (10, 20) and (20, 10): three.
  EXPECT_EQ(wellInside, 3);
  EXPECT_TRUE(counted->Report.startsWith(QStringLiteral("Determinate: ")))
      << counted->Report.toStdString();
  EXPECT_TRUE(counted->Report.contains(QStringLiteral("Fit Coefficients: ")));
  EXPECT_TRUE(op.boxes.empty());
}

// ---- storing: chunks, progress, Cancel ----

// Every reading of the clock costs a millisecond of virtual time: a walk
// over many candidates takes long enough to be stored in several chunks.
class TickingPump final : public EventPump {
 public:
  // The clock is mutable so a const now() can advance it; every reading moves it one millisecond.
  TimePoint now() const override {
    m_now += std::chrono::milliseconds(1);
    return m_now;
  }
  void processEvents() override { ++processed; }
  // Jumps straight to the deadline instead of waiting, but never moves time backwards.
  void waitForEvents(TimePoint deadline) override { m_now = std::max(m_now, deadline); }
  // Calls to processEvents; the slow-walk test expects one per progress text.
  int processed = 0;

 private:
  mutable TimePoint m_now{};
};

// The candidate numbers the progress texts show.
std::vector<int> progressIndices(const std::vector<QString>& texts, int total) {
  std::vector<int> indices;
  for (const QString& t : texts) {
    const QStringList words = t.split(QLatin1Char(' '));
    EXPECT_EQ(words.size(), 5) << t.toStdString();
    if (words.size() != 5) continue;
    EXPECT_EQ(words[0] + QLatin1Char(' ') + words[1], QStringLiteral("Digitizing position"));
    EXPECT_EQ(words[4].toInt(), total);
    indices.push_back(words[2].toInt());
  }
  return indices;
}

// Before anything is stored a store is taken to cost a millisecond a point,
// so the first chunk holds a hundred points; a store that then costs nothing
// takes the rest in one chunk.
TEST_F(GeneratorTest, AQuickStoreTakesTheRestInOneChunkAfterTheFirst) {
  // 61 columns by 10 rows = 610 points.
  rectangle(0.0f, 0.0f, 60.0f, 9.0f, 1.0f, 1.0f);  // 61 x 10 = 610 points
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  // Each time a progress text appears, the first hook must already have run and the second not
  // yet.
  status.onShow = [this](const QString&) { EXPECT_EQ(hidden - shown, 1); };
  ASSERT_TRUE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  EXPECT_EQ(storedPoints().size(), 610u);
  // With the first chunk guessed at 100 points, the second progress text starts at 101 and,
  // storing taking no time, covers the remaining 510.
  EXPECT_EQ(status.texts, (std::vector<QString>{QStringLiteral("Digitizing position 1 of 610"),
                                                QStringLiteral("Digitizing position 101 of 610")}));
  EXPECT_FALSE(status.visible);
  // Each hook runs once per generation, not once per chunk.
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(automate.Grid.Rows.size(), 610u);
  EXPECT_EQ(automate.Grid.Rows.back().Number, 610);
}

TEST_F(GeneratorTest, ASlowWalkIsStoredInChunksOfAboutATenthOfASecond) {
  TickingPump ticking;
  // Installs the ticking clock for this generation; the fixture's pump is put back before the
  // checks.
  seams().pump = &ticking;
  rectangle(0.0f, 0.0f, 60.0f, 9.0f, 1.0f, 1.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  ASSERT_TRUE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  seams().pump = &pump;
  EXPECT_EQ(storedPoints().size(), 610u);
  const std::vector<int> at = progressIndices(status.texts, 610);
  // 610 points at about a hundred a chunk needs at least five chunks.
  ASSERT_GE(at.size(), 5u);
  EXPECT_EQ(at[0], 1);
  // The first chunk's store is a guess; the others are measured.
  EXPECT_LE(at[1] - at[0], 101);
  for (size_t i = 2; i < at.size(); ++i) {
    // A clock reading a candidate: about a hundred candidates a chunk.
    EXPECT_GE(at[i] - at[i - 1], 90);
    EXPECT_LE(at[i] - at[i - 1], 101);
  }
  EXPECT_EQ(ticking.processed, static_cast<int>(at.size()));
}

// The progress counts the points that will be stored (a capped grid's cap,
// not its candidates) and moves with every chunk when walking the grid takes
// no time and only storing does.
TEST_F(GeneratorTest, ProgressCountsThePointsStoredAndMovesWithEachChunk) {
  // 101 by 101 candidates, but only 6001 will be stored, so every progress text must show of 6001.
  rectangle(0.0f, 0.0f, 100.0f, 100.0f, 1.0f, 1.0f);  // 10,201 candidates
  op.answers = {Answer::Yes};
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  op.boxes.clear();
  // Storing a chunk and showing it cost a millisecond a point.
  int storedBefore = 0;
  // Advances the virtual clock one millisecond for each point stored since the last text; for
  // Digitizing position 101 of 6001, 100 points are stored and 100 - 0 = 100 ms pass.
  status.onShow = [&](const QString& text) {
    const int stored = text.section(QLatin1Char(' '), 2, 2).toInt() - 1;
    pump.advance(std::chrono::milliseconds(stored - storedBefore));
    storedBefore = stored;
  };
  EXPECT_FALSE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  EXPECT_EQ(op.texts(), (std::vector<QString>{QStringLiteral("Too many points in grid")}));
  EXPECT_EQ(storedPoints().size(), 6001u);
  const std::vector<int> at = progressIndices(status.texts, 6001);
  // 6001 points in chunks of about a hundred gives around sixty texts, so at least fifty.
  ASSERT_GE(at.size(), 50u);
  EXPECT_EQ(at.front(), 1);
  // The last chunk starts no earlier than 5901, within a chunk of the cap.
  EXPECT_GE(at.back(), 5901);
  for (size_t i = 1; i < at.size(); ++i) {
    // A tenth of a second's store: about a hundred points a chunk.
    EXPECT_GE(at[i] - at[i - 1], 90);
    EXPECT_LE(at[i] - at[i - 1], 101);
  }
}

TEST_F(GeneratorTest, CancelKeepsThePointsStoredBeforeItAndIsNoFailure) {
  TickingPump ticking;
  seams().pump = &ticking;
  rectangle(0.0f, 0.0f, 60.0f, 9.0f, 1.0f, 1.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  runFlags().CancelFlag = true;  // left over from before: not for this generation
  status.onShow = [this](const QString&) {
    // texts already holds the current text when this runs, so the cancel is raised as the third
    // progress text appears.
    if (status.texts.size() == 3) runFlags().CancelFlag = true;
  };
  ASSERT_TRUE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  seams().pump = &pump;
  const std::vector<int> at = progressIndices(status.texts, 610);
  ASSERT_EQ(at.size(), 3u);
  // Everything before the candidate the cancel was seen at.
  EXPECT_EQ(storedPoints().size(), static_cast<size_t>(at[2] - 1));
  // Generation clears the cancel flag once it has stopped.
  EXPECT_FALSE(runFlags().CancelFlag);
  EXPECT_TRUE(op.boxes.empty());
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(status.visible);
  EXPECT_NE(sample().BeamCenter[0], 1.0f);  // recomputed over the stored points
}

TEST_F(GeneratorTest, ACancelBeforeTheFirstPointLeavesTheBeamCentre) {
  rectangle(0.0f, 0.0f, 10.0f, 10.0f, 1.0f, 1.0f);
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
  // The cancel is raised at the very first progress text, before any point is stored.
  status.onShow = [](const QString&) { runFlags().CancelFlag = true; };
  ASSERT_TRUE(DigitizeGenerate(Generator::RectangularGrid, row, digitize, automate));
  EXPECT_TRUE(storedPoints().empty());
  // With nothing stored the beam centre is not recomputed and keeps the values from SetUp.
  EXPECT_EQ(sample().BeamCenter, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  EXPECT_EQ(shown, 1);
}

// ---- traverse ----

TEST_F(GeneratorTest, ATraverseOfAHundredMicronsInStepsOfThirtyHasFourPoints) {
  // At 1000 microns a unit the 0.1-unit traverse is 100 microns: 3 whole steps of 30 with 10
  // microns, a third of a step, left over, so 4 points.
  setMicrons(1000.0f, 1000.0f);
  TraverseParameters& t = generatorState().Traverse;
  // W of the start, 2, is carried to every point.
  t.Start = {1.0f, 1.0f, 0.0f, 2.0f};
  t.Stop = {1.1f, 1.0f, 0.0f, 0.0f};
  t.StepMode = true;
  t.Step = 30.0f;
  const TraverseReadout r = DigitizeUpdateTraverse(t);
  EXPECT_EQ(r.Points, 4);
  EXPECT_NEAR(r.Microns, 100.0f, 1e-3f);
  EXPECT_NEAR(r.Fraction, 1.0f / 3.0f, 1e-4f);
  EXPECT_NEAR(r.MicronsRemaining, 10.0f, 1e-3f);
  // The step is widened to spread the points from end to end: the readout
  // gives the spacing they are stored at.
  EXPECT_NEAR(r.StoredSpacing, 100.0f / 3.0f, 1e-3f);

  ASSERT_TRUE(DigitizeSaveTraverse());
  ASSERT_TRUE(DigitizeGenerate(Generator::Traverse, row, digitize, automate));
  const std::vector<StagePoint> got = storedPoints();
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].X, 1.0f + 0.1f / 3.0f * static_cast<float>(i), 1e-6f);
    EXPECT_EQ(got[i].W, 2.0f);  // W never changes
    if (i > 0) {
      // Differences in units times 1000 give microns, matching the readout's widened spacing of
      // 33.33.
      EXPECT_NEAR((got[i].X - got[i - 1].X) * 1000.0f, r.StoredSpacing, 1e-2f);
    }
  }
}

// From (0, 1) to (1, 0) is sqrt 2 long; 5 points make 4 intervals of sqrt 2 / 4.
TEST_F(GeneratorTest, ATraverseCountsPointsAcrossADiagonalAndRefusesZeroLength) {
  TraverseParameters& t = generatorState().Traverse;
  t.Start = {0.0f, 1.0f, 0.0f, 0.0f};
  t.Stop = {1.0f, 0.0f, 0.0f, 0.0f};
  t.Points = 5;
  const TraverseReadout r = DigitizeUpdateTraverse(t);
  EXPECT_NEAR(r.Step, std::sqrt(2.0f) / 4.0f, 1e-6f);
  ASSERT_TRUE(DigitizeSaveTraverse());
  const std::optional<std::vector<StagePoint>> points = DigitizePreview(Generator::Traverse);
  ASSERT_TRUE(points.has_value());
  expectSequence(*points, {{0, 1}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.75f, 0.25f}, {1, 0}}, 1e-6f,
                 "diagonal");

  // Start equals Stop: zero length is refused.
  t.Stop = t.Start;
  EXPECT_FALSE(DigitizeSaveTraverse());
  // One point is refused; the two refusals come in the order they were made.
  t.Stop = {0.0f, 2.0f, 0.0f, 0.0f};
  t.Points = 1;
  EXPECT_FALSE(DigitizeSaveTraverse());
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral("Traverse is zero distance in length"),
                                  QStringLiteral("Must have at least two points in a traverse")}));
}

TEST_F(GeneratorTest, ATraversePointOutsideTheLimitsStopsItWithTheAddsRefusal) {
  // At one micron a unit, points 0, 10, 20, 30 and 40 are made; 30 is beyond the 25 limit and
  // stops the traverse with a refusal, unlike a grid, which drops such points silently.
  setLimits(Axis::X, -100.0f, 25.0f);
  TraverseParameters& t = generatorState().Traverse;
  t.Start = {0.0f, 0.0f, 0.0f, 0.0f};
  t.Stop = {40.0f, 0.0f, 0.0f, 0.0f};
  t.Points = 5;
  ASSERT_TRUE(DigitizeSaveTraverse());
  EXPECT_FALSE(DigitizeGenerate(Generator::Traverse, row, digitize, automate));
  EXPECT_EQ(storedPoints().size(), 3u);  // 0, 10, 20
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("PositionAddPosition"));
  EXPECT_TRUE(op.boxes[0].text.contains(QStringLiteral("out of bounds")));
}

// ---- cluster ----

TEST_F(GeneratorTest, AClusterGivesUpAfterExactly20000Candidates) {
  // Every candidate lands on the centre, on top of the first point, so none is ever far enough
  // away.
  ScriptedRandom constant({0.5});  // every candidate at the centre
  installRandom(&constant);
  ClusterParameters c;
  c.Points = 2;
  c.SaveBoundary = true;
  ASSERT_TRUE(DigitizeClusterSave(c));
  EXPECT_FALSE(DigitizeGenerate(Generator::Cluster, row, digitize, automate));
  // Two draws for the first point, then two for each of exactly 20,000 refused candidates.
  EXPECT_EQ(constant.draws, 2 + 2 * 20000);
  EXPECT_EQ(op.texts(),
            (std::vector<QString>{QStringLiteral(
                "The minimum distance parameter is too large or the cluster diameter/width is "
                "too small for this many cluster points")}));
  // The first point was stored before the search failed.
  EXPECT_EQ(storedPoints().size(), 1u);  // the first point stays
  BoundaryPoints outline;
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Read, row, outline));
  EXPECT_EQ(outline.count(), 0);  // a failed cluster stores no outline
}

// Draws outside the unit circle are drawn again and are not candidates.
TEST_F(GeneratorTest, DrawsOutsideTheCircleAreNotCountedAsCandidates) {
  // The first pair of each candidate is refused and drawn again, so each candidate costs four
  // draws.
  ScriptedRandom script({0.99, 0.99, 0.5, 0.5});
  installRandom(&script);
  ClusterParameters c;
  c.Points = 2;
  ASSERT_TRUE(DigitizeClusterSave(c));
  GeneratorSink sink;
  EXPECT_FALSE(DigitizeClusterCalculate(sink).has_value());
  // Four draws for the first point and four for each of 20,000 candidates: the refused pairs add
  // draws but not candidates.
  EXPECT_EQ(script.draws, 4 + 4 * 20000);
}

TEST_F(GeneratorTest, AFreshClusterIgnoresAnEarlierClustersPoints) {
  ScriptedRandom constant({0.5});
  installRandom(&constant);
  // The cluster is centred on this stage position, and with draws of 0.5 each point falls exactly
  // on it.
  placeStage(driver, 10.0f, 20.0f, 3.0f);
  ClusterParameters c;
  c.Points = 1;
  c.SaveBoundary = false;
  ASSERT_TRUE(DigitizeClusterSave(c));
  ASSERT_TRUE(DigitizeGenerate(Generator::Cluster, row, digitize, automate));
  // A second generation on the same sample must not refuse its point for lying on the first
  // generation's point.
  ASSERT_TRUE(DigitizeGenerate(Generator::Cluster, row, digitize, automate));
  const std::vector<StagePoint> got = storedPoints();
  ASSERT_EQ(got.size(), 2u);
  for (const StagePoint& p : got) {
    EXPECT_EQ(p.X, 10.0f);
    EXPECT_EQ(p.Y, 20.0f);
    EXPECT_EQ(p.Z, 3.0f);
  }
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(GeneratorTest, AClusterKeepsItsPointsApartAndInsideItsOutline) {
  SequenceRandom random;
  installRandom(&random);
  // At 1000 microns a unit, offsets times 1000 are microns from the stage position at 5, 6.
  setMicrons(1000.0f, 1000.0f);
  placeStage(driver, 5.0f, 6.0f, 0.0f);
  for (const bool square : {false, true}) {
    ClusterParameters c;
    c.Points = 200;
    c.MinimumDistance = 5.0f;
    c.Square = square;
    ASSERT_TRUE(DigitizeClusterSave(c));
    GeneratorSink sink;
    sink.Mode = GenerateMode::Preview;
    ASSERT_EQ(DigitizeClusterCalculate(sink), 200);
    for (size_t i = 0; i < sink.Points.size(); ++i) {
      const float u = (sink.Points[i].X - 5.0f) * 1000.0f;
      const float v = (sink.Points[i].Y - 6.0f) * 1000.0f;
      // The checks allow 100 microns from the centre in each direction plus 0.01 for rounding.
      if (square)
        EXPECT_TRUE(std::fabs(u) <= 100.01f && std::fabs(v) <= 100.01f);
      else
        EXPECT_LE(std::sqrt(u * u + v * v), 100.01f);
      for (size_t j = 0; j < i; ++j) {
        const float dx = sink.Points[i].X - sink.Points[j].X;
        const float dy = sink.Points[i].Y - sink.Points[j].Y;
        // Every pair of points at least the 5-micron minimum distance apart.
        EXPECT_GE(std::sqrt(dx * dx + dy * dy) * 1000.0f, 5.0f);
      }
    }
  }
}

// Kept as the cluster has always measured: a Y offset counts in X's
// microns, so with 10 microns a Y unit a point 7 microns away in Y is "0.7
// microns" away and refused, and one 9.8 microns away in X is taken.
TEST_F(GeneratorTest, TheClusterMeasuresBothAxesWithTheXScale) {
  // X at 1 micron a unit and Y at 10 microns a unit.
  setMicrons(1.0f, 10.0f);
  // Width 20 gives offsets of (draw - 0.5) * 20 microns: 0.5, 0.5 is the first point at the
  // centre; 0.5, 0.85 is 7 microns in Y, 0.7 Y units, measured as 0.7 microns and refused; 0.99,
  // 0.5 is 9.8 microns in X and taken.
  ScriptedRandom script({0.5, 0.5, 0.5, 0.85, 0.99, 0.5});
  installRandom(&script);
  ClusterParameters c;
  c.Points = 2;
  c.Square = true;
  c.Width = 20.0f;
  c.MinimumDistance = 5.0f;
  ASSERT_TRUE(DigitizeClusterSave(c));
  GeneratorSink sink;
  sink.Mode = GenerateMode::Preview;
  ASSERT_EQ(DigitizeClusterCalculate(sink), 2);
  // Two draws each for three candidates: exactly six.
  EXPECT_EQ(script.draws, 6);
  ASSERT_EQ(sink.Points.size(), 2u);
  EXPECT_NEAR(sink.Points[1].X, 9.8f, 1e-5f);
  EXPECT_EQ(sink.Points[1].Y, 0.0f);
}

TEST_F(GeneratorTest, TheClusterOutlineHasItsCornersOrAnglesInOrder) {
  // X at 1000 and Y at 500 microns a unit, so a 200-micron square's half-width of 100 microns is
  // 0.1 units in X and 0.2 in Y.
  setMicrons(1000.0f, 500.0f);
  ClusterParameters c;
  c.Width = 200.0f;
  c.Square = true;
  const BoundaryPoints square = DigitizeClusterBoundary(c, 1.0f, 2.0f, 3.0f, 4.0f);
  // Corners in the order (+, +), (+, -), (-, -), (-, +) around the centre.
  EXPECT_EQ(square.X, (std::vector<float>{1.1f, 1.1f, 0.9f, 0.9f}));
  EXPECT_EQ(square.Y, (std::vector<float>{2.2f, 1.8f, 1.8f, 2.2f}));
  // Every corner takes Z and W from the centre passed in.
  EXPECT_EQ(square.Z, (std::vector<float>(4, 3.0f)));
  EXPECT_EQ(square.W, (std::vector<float>(4, 4.0f)));

  c.Square = false;
  // A 100-micron diameter is a 50-micron radius: 0.05 units in X and 0.1 in Y.
  c.Diameter = 100.0f;
  c.BoundaryPoints = 4;
  const BoundaryPoints round = DigitizeClusterBoundary(c, 0.0f, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(round.count(), 4);
  // Angles 90, 180, 270 and 360 degrees: sin for X, cos for Y.
  const XY want[] = {{0.05f, 0.0f}, {0.0f, -0.1f}, {-0.05f, 0.0f}, {0.0f, 0.1f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(round.X[static_cast<size_t>(i)], want[i].x, 1e-6f) << i;
    EXPECT_NEAR(round.Y[static_cast<size_t>(i)], want[i].y, 1e-6f) << i;
  }
}

struct ClusterCheckCase {
  const char* what;
  // Changes the default parameters into the values under test.
  std::function<void(ClusterParameters&)> change;
  QString warning;
  friend void PrintTo(const ClusterCheckCase& c, std::ostream* os) { *os << c.what; }
};

class ClusterChecks : public GeneratorTest,
                      public ::testing::WithParamInterface<ClusterCheckCase> {};

TEST_P(ClusterChecks, RefuseValuesOutOfRange) {
  const ClusterCheckCase& c = GetParam();
  ClusterParameters values;
  c.change(values);
  // Saving succeeds only when no warning is expected.
  EXPECT_EQ(DigitizeClusterSave(values), c.warning.isEmpty()) << c.what;
  if (c.warning.isEmpty()) {
    EXPECT_TRUE(op.boxes.empty()) << c.what;
    return;
  }
  ASSERT_EQ(op.boxes.size(), 1u) << c.what;
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("DigitizeCluster"));
  EXPECT_EQ(op.boxes[0].text, c.warning) << c.what;
}

// 10000 points is accepted as the top of the range; each other case breaks one bound and expects
// its own warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClusterChecks,
    ::testing::Values(
        ClusterCheckCase{"defaults", [](ClusterParameters&) {}, {}},
        ClusterCheckCase{"10000 points", [](ClusterParameters& c) { c.Points = 10000; }, {}},
        ClusterCheckCase{"no points", [](ClusterParameters& c) { c.Points = 0; },
                         "Number of Cluster Points are out of range (must be between 1 and 10000)"},
        ClusterCheckCase{
            "distance", [](ClusterParameters& c) { c.MinimumDistance = 0.005f; },
            "Cluster Minimum Distance is out of range (must be between 0.01 and 1000)"},
        ClusterCheckCase{"outline", [](ClusterParameters& c) { c.BoundaryPoints = 2; },
                         "Number of Boundary Points are out of range (must be between 3 and 1000)"},
        ClusterCheckCase{
            "diameter", [](ClusterParameters& c) { c.Diameter = 10001.0f; },
            "Diameter of Cluster is out of range (must be between 0.1 and 10,000 microns)"},
        ClusterCheckCase{
            "width", [](ClusterParameters& c) { c.Width = 0.05f; },
            "Width of Cluster is out of range (must be between 0.1 and 10,000 microns)"}));

// ---- Preview is what OK stores ----

struct PreviewCase {
  const char* what;
  Generator generator;
  friend void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.what; }
};

class PreviewIsOk : public GeneratorTest, public ::testing::WithParamInterface<PreviewCase> {};

// Each generator's Preview must match what DigitizeGenerate stores, bit for bit.
TEST_P(PreviewIsOk, StoresExactlyThePreviewedPoints) {
  SequenceRandom random;
  installRandom(&random);
  // The stage is read so the rectangular grid takes Z 1 from it.
  placeStage(driver, 30.0f, 20.0f, 1.0f);
  ASSERT_TRUE(RealTimeGetAllPositions());
  GeneratorState& s = generatorState();
  // Parameters for all four generators are set; only the one under test is saved.
  rectangle(0.0f, 0.0f, 70.0f, 45.0f, 10.0f, 10.0f);
  boundary({{0, 0}, {60, 5}, {70, 40}, {30, 25}, {5, 45}}, {1, 2, 3, 2, 1});
  s.Traverse.Start = {0.0f, 0.0f, 0.0f, 1.0f};
  s.Traverse.Stop = {50.0f, 20.0f, 5.0f, 1.0f};
  s.Traverse.Points = 7;
  ClusterParameters c;
  c.Points = 60;
  switch (GetParam().generator) {
    case Generator::RectangularGrid:
      ASSERT_TRUE(DigitizeSaveGrid(GridKind::Rectangular));
      break;
    case Generator::PolygonGrid:
      ASSERT_TRUE(DigitizeSaveGrid(GridKind::Polygon));
      break;
    case Generator::Traverse:
      ASSERT_TRUE(DigitizeSaveTraverse());
      break;
    case Generator::Cluster:
      ASSERT_TRUE(DigitizeClusterSave(c));
      break;
  }
  const std::optional<std::vector<StagePoint>> preview = DigitizePreview(GetParam().generator);
  ASSERT_TRUE(preview.has_value());
  ASSERT_FALSE(preview->empty());
  EXPECT_TRUE(storedPoints().empty());  // a preview stores nothing
  ASSERT_TRUE(DigitizeGenerate(GetParam().generator, row, digitize, automate));
  const std::vector<StagePoint> got = storedPoints();
  ASSERT_EQ(got.size(), preview->size()) << GetParam().what;
  for (size_t i = 0; i < got.size(); ++i) {
    // Exact equality: for the cluster this means generation reuses the previewed points rather
    // than drawing new ones.
    EXPECT_EQ(got[i].X, (*preview)[i].X) << GetParam().what << " " << i;
    EXPECT_EQ(got[i].Y, (*preview)[i].Y) << GetParam().what << " " << i;
    EXPECT_EQ(got[i].Z, (*preview)[i].Z) << GetParam().what << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewIsOk,
                         ::testing::Values(PreviewCase{"rectangle", Generator::RectangularGrid},
                                           PreviewCase{"polygon", Generator::PolygonGrid},
                                           PreviewCase{"traverse", Generator::Traverse},
                                           PreviewCase{"cluster", Generator::Cluster}));

TEST_F(GeneratorTest, AChangedClusterDrawsAfreshInsteadOfReplayingThePreview) {
  SequenceRandom random;
  installRandom(&random);
  ClusterParameters c;
  c.Points = 5;
  ASSERT_TRUE(DigitizeClusterSave(c));
  const std::optional<std::vector<StagePoint>> preview = DigitizePreview(Generator::Cluster);
  ASSERT_TRUE(preview.has_value());
  // Saving changed parameters after the preview must make generation draw again.
  c.MinimumDistance = 6.0f;
  ASSERT_TRUE(DigitizeClusterSave(c));
  ASSERT_TRUE(DigitizeGenerate(Generator::Cluster, row, digitize, automate));
  const std::vector<StagePoint> got = storedPoints();
  ASSERT_EQ(got.size(), 5u);
  // The fresh draws continue the random sequence, so the first point differs from the preview's.
  EXPECT_NE(got[0].X, (*preview)[0].X);
}

TEST_F(GeneratorTest, APolygonGridReplacesTheSamplesBoundary) {
  // A 30-micron square with steps of 10 and all Z equal to 1.
  boundary({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {1, 1, 1, 1});
  GridParameters& g = generatorState().Grid;
  g.StepX = g.StepY = 10.0f;
  g.UseAveragedZ = true;
  ASSERT_TRUE(DigitizeSaveGrid(GridKind::Polygon));
  ASSERT_TRUE(DigitizeGenerate(Generator::PolygonGrid, row, digitize, automate));
  BoundaryPoints stored;
  ASSERT_TRUE(PositionDigitize(BoundaryMode::Read, row, stored));
  // The sample's stored boundary is the outline used for the grid.
  EXPECT_EQ(stored.X, (std::vector<float>{0, 30, 30, 0}));
  int wellInside = 0;
  for (const StagePoint& p : storedPoints()) {
    EXPECT_TRUE(p.X >= 0.0f && p.X <= 30.0f && p.Y >= 0.0f && p.Y <= 30.0f);
    if (p.X > 0.0f && p.X < 30.0f && p.Y > 0.0f && p.Y < 30.0f) ++wellInside;
  }
  // The strictly interior grid points are (10, 10), (10, 20), (20, 10) and (20, 20): four.
  EXPECT_EQ(wellInside, 4);

  const std::optional<std::vector<BoundaryListEntry>> list = DigitizeBoundaryList();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Text, QStringLiteral("Un    1 Fid  0 Grid"));
  EXPECT_EQ((*list)[0].Row, row);
  // The boundary is emptied first so the load can only have come from the stored row.
  generatorState().Boundary = BoundaryPoints{};
  ASSERT_TRUE(DigitizeImportPolygonLoad(row));
  EXPECT_EQ(generatorState().Boundary.Y, (std::vector<float>{0, 0, 30, 30}));
}

TEST_F(GeneratorTest, AddingABoundaryPointReadsTheStageAndBeeps) {
  placeStage(driver, 7.0f, 8.0f, 9.0f);
  // The new boundary point is the stage's current X, Y and Z, and one beep confirms it.
  ASSERT_TRUE(DigitizeAddPolygonPosition());
  const BoundaryPoints& b = generatorState().Boundary;
  ASSERT_EQ(b.count(), 1);
  EXPECT_EQ(b.X[0], 7.0f);
  EXPECT_EQ(b.Y[0], 8.0f);
  EXPECT_EQ(b.Z[0], 9.0f);
  EXPECT_EQ(op.beeps, 1);
}

}  // namespace
}  // namespace zalto::test
