// The three-point transformation against maps built independently here: for
// each case the test makes the new marks from the old ones with its own
// matrix and offset, then checks that the computed transformation carries
// the marks, and other points of their plane, where that map does.

#include <gtest/gtest.h>

#include <cmath>

#include "base/log.h"
#include "capturelog.h"
#include "config/settingsreader.h"
#include "shellfixture.h"
#include "transform/trans3d.h"

namespace zalto::test {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;  // usual convention: row r, column c
using Vec = std::array<double, 3>;

// One case of the parameterised test: an affine map x' = a x + t built here, and the old marks it
// is applied to; name labels both the instantiated test and each failure message.
struct MapCase {
  const char* name;
  Mat a;  // x' = a x + t
  Vec t;
  FiducialPoints marks;  // old marks
};

// Row r of a is dotted with the first three components of p in double, t[r] is added, and the sum
// is rounded to float; the fourth component is copied unchanged. Example: rotationZ(90) with t = 0
// takes (1000, 2000, 10) to (-2000, 1000, 10).
std::array<float, 4> apply(const Mat& a, const Vec& t, const std::array<float, 4>& p) {
  std::array<float, 4> r{};
  for (int row = 0; row < 3; ++row) {
    r[row] = static_cast<float>(a[row][0] * p[0] + a[row][1] * p[1] + a[row][2] * p[2] + t[row]);
  }
  r[3] = p[3];
  return r;
}

constexpr double kPi = 3.14159265358979323846;
// Counterclockwise rotation in the x-y plane with that block multiplied by scale. The z row stays
// (0, 0, 1), so scale never stretches heights.
Mat rotationZ(double degrees, double scale = 1.0) {
  const double c = std::cos(degrees * kPi / 180.0) * scale,
               s = std::sin(degrees * kPi / 180.0) * scale;
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
const Mat kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Three marks that are not in line, at heights 10, 12 and 11, so their plane is tilted.
const FiducialPoints kMarks{{{1000.0f, 2000.0f, 10.0f, 0.0f},
                             {21000.0f, 2500.0f, 12.0f, 0.0f},
                             {9000.0f, 18000.0f, 11.0f, 0.0f}}};
// All three marks lie at z = 0, and one has a negative x.
const FiducialPoints kFlatMarks{{{-5000.0f, 4000.0f, 0.0f, 0.0f},
                                 {15000.0f, 4200.0f, 0.0f, 0.0f},
                                 {2000.0f, 22000.0f, 0.0f, 0.0f}}};

class Trans3dTest : public ShellFixture, public ::testing::WithParamInterface<MapCase> {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // Set after the shell fixture's own SetUp, so every test here runs with this value, not the
    // one that SetUp left.
    settings().NumberOfStageMotors = 3;
  }
};

TEST_P(Trans3dTest, CarriesTheMarksAndTheirPlaneWhereTheMapDoes) {
  const MapCase& c = GetParam();
  FiducialPoints found{};
  // The new marks come only from the map built in this file, never from the code under test.
  for (int i = 0; i < 3; ++i) found[i] = apply(c.a, c.t, c.marks[i]);

  const auto t = Trans3dCalculateMatrixVector(c.marks, found);
  ASSERT_TRUE(t.has_value());
  // A successful calculation raises no message box.
  EXPECT_TRUE(op.boxes.empty());

  // The marks themselves, and points inside their triangle (same plane).
  std::vector<std::array<float, 4>> probes(c.marks.begin(), c.marks.end());
  // Each weight triple sums to one, so each probe lies in the marks' plane; the last one, with
  // weights 1.5 and -0.25, lies outside the triangle and tests extrapolation.
  for (const auto& w :
       {std::array<double, 3>{0.2, 0.3, 0.5}, {0.6, 0.2, 0.2}, {1.5, -0.25, -0.25}}) {
    std::array<float, 4> p{};
    for (int k = 0; k < 4; ++k)
      p[k] = static_cast<float>(w[0] * c.marks[0][k] + w[1] * c.marks[1][k] + w[2] * c.marks[2][k]);
    p[3] = 37.0f;
    probes.push_back(p);
  }
  for (const auto& p : probes) {
    const auto expected = apply(c.a, c.t, p);
    float x = p[0], y = p[1], z = p[2];
    ASSERT_TRUE(Trans3dTransformPositionVector(*t, x, y, z));
    // Relative bound scaled by the x and y sizes of the expected point, also for z. For (21000,
    // 2500) it is 1e-6 × 23501 ≈ 0.0235.
    const double tolerance = 1e-6 * (1.0 + std::fabs(expected[0]) + std::fabs(expected[1]));
    EXPECT_NEAR(x, expected[0], tolerance) << c.name;
    EXPECT_NEAR(y, expected[1], tolerance) << c.name;
    EXPECT_NEAR(z, expected[2], tolerance) << c.name;
  }
}

// The mirrored case has determinant -1, and the shear case is not a rotation, so the calculation
// must recover a general linear map. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Maps, Trans3dTest,
    ::testing::Values(MapCase{"identity", kIdentity, {0, 0, 0}, kMarks},
                      MapCase{"translation", kIdentity, {150.5, -2200.25, 3.5}, kMarks},
                      MapCase{"rotation90", rotationZ(90), {500, 100, 0}, kMarks},
                      MapCase{"rotationAndScale", rotationZ(1.3, 1.0004), {-40, 75, 0}, kMarks},
                      MapCase{"twoMotorStage", rotationZ(-2.0), {12, 34, 0}, kFlatMarks},
                      MapCase{
                          "mirrored", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, kFlatMarks},
                      MapCase{"shear", {{{1, 0.002, 0}, {0, 1, 0}, {0, 0, 1}}}, {5, 5, 0}, kMarks}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored M is the transpose of a: a[1][0] = 1 (x goes to y) appears as M[0][1]. So row i of M
// is the image of axis i.
TEST_F(Trans3dTest, ARotationAboutZPrintsTheImageOfEachAxisAsItsRow) {
  FiducialPoints found{};
  for (int i = 0; i < 3; ++i) found[i] = apply(rotationZ(90), {0, 0, 0}, kMarks[i]);
  const auto t = Trans3dCalculateMatrixVector(kMarks, found);
  ASSERT_TRUE(t.has_value());
  // X goes to Y: the first printed row is (0, 1, 0).
  EXPECT_NEAR(t->M[0][1], 1.0, 1e-9);
  // The image of y under a 90-degree turn is (-1, 0, 0), which lands in row 1.
  EXPECT_NEAR(t->M[1][0], -1.0, 1e-9);
  const QStringList rows = trans3dMatrixText(*t).split(QStringLiteral("\r\n"));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], QStringLiteral("  .00e+00  1.00e+00   .00e+00"));
  EXPECT_TRUE(rows[1].startsWith(QStringLiteral("-1.00e+00"))) << rows[1].toStdString();
  EXPECT_EQ(rows[2], QStringLiteral("  .00e+00   .00e+00  1.00e+00"));
  // Rows end in CR LF, so splitting leaves a fourth, empty piece after the last row; zeros print
  // without a leading digit.
  EXPECT_EQ(rows[3], QString());
}

// A pure shift of 10 in x, so mark 1 moves from 1000.00 to 1010.00 and the matrices print as
// identity and (10, 0, 0). CapturedLog also returns the pending text, so nothing needs to be
// flushed first.
TEST_F(Trans3dTest, WritesTheMarksTheMatricesAndTheShapeToTheLog) {
  FiducialPoints found{};
  for (int i = 0; i < 3; ++i) found[i] = apply(kIdentity, {10, 0, 0}, kMarks[i]);
  CapturedLog captured;
  ASSERT_TRUE(Trans3dCalculateMatrixVector(kMarks, found).has_value());
  const QString log = captured.all();
  EXPECT_TRUE(log.startsWith(
      QStringLiteral("Old Fiducial Coordinates:\r\n 1  1000.00  2000.00  10.0000\r\n")))
      << log.left(120).toStdString();
  EXPECT_TRUE(log.contains(
      QStringLiteral("New Fiducial Coordinates:\r\n 1  1010.00  2000.00  10.0000\r\n")));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Fiducial Rotation Matrix:\r\n 1.00e+00   .00e+00   .00e+00\r\n  .00e+00  1.00e+00   "
      ".00e+00\r\n"
      "  .00e+00   .00e+00  1.00e+00\r\n\r\nFiducial Translation Matrix:\r\n 1.00e+01")));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Fiducial transformation: scale 1.0000, rotation 0.00 degrees, shear 0.0000")));
}

TEST_F(Trans3dTest, MarksInLineAreRefused) {
  const FiducialPoints inLine{{{0, 0, 0, 0}, {1000, 1000, 0, 0}, {3000, 3000, 0, 0}}};
  const FiducialPoints twoEqual{{{0, 0, 0, 0}, {0, 0, 0, 0}, {3000, 100, 0, 0}}};
  // Off the line by far less than the marks can be found: the map would
  // amplify every error enormously.
  const FiducialPoints nearlyInLine{
      {{0, 0, 0, 0}, {10000, 10000, 0, 0}, {30000, 30000.00001f, 0, 0}}};
  // Ten units off the line over a span of 30000 is enough to be accepted.
  const FiducialPoints slightlyOff{{{0, 0, 0, 0}, {10000, 10000, 0, 0}, {30000, 30010, 0, 0}}};
  // Each set is passed as both old and new marks. The boxes are cleared per case, so the count of
  // 1 shows one message per refusal.
  for (const auto& marks : {inLine, twoEqual, nearlyInLine}) {
    op.boxes.clear();
    EXPECT_FALSE(Trans3dCalculateMatrixVector(marks, marks).has_value());
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(
        op.boxes[0].text,
        QStringLiteral("Fiducial points are in line. Cannot calculate matrix transformation."));
    EXPECT_EQ(op.boxes[0].title, QStringLiteral("Trans3dCalculateMatrixVector"));
  }
  op.boxes.clear();
  EXPECT_TRUE(Trans3dCalculateMatrixVector(slightlyOff, slightlyOff).has_value());
}

// 1e36 × 1e4 = 1e40 is beyond the float range, so the call reports failure and leaves x and y as
// they were.
TEST_F(Trans3dTest, AResultBeyondSinglePrecisionChangesNothing) {
  Trans3dTransform t = trans3dIdentity();
  t.M[0][0] = 1e36;
  float x = 1e4f, y = 2.0f, z = 3.0f;
  EXPECT_FALSE(Trans3dTransformPositionVector(t, x, y, z));
  EXPECT_EQ(x, 1e4f);
  EXPECT_EQ(y, 2.0f);
}

// x × y = z. The product treats v as a row vector: v = (1, 0, 0) picks row 0 of M, and v = (0, 0,
// 1) picks row 2.
TEST_F(Trans3dTest, CrossProductAndMatrixProductFollowTheStoredConvention) {
  EXPECT_EQ(Trans3dCrossProduct({1, 0, 0}, {0, 1, 0}), (std::array<double, 3>{0, 0, 1}));
  Trans3dTransform t;
  t.M = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  // r(j) = sum over i of M(i, j) v(i)
  EXPECT_EQ(Trans3dMultiplyMatrix(t.M, {1, 0, 0}), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(Trans3dMultiplyMatrix(t.M, {0, 0, 1}), (std::array<double, 3>{7, 8, 9}));
}

}  // namespace
}  // namespace zalto::test
