#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

#include "base/operator.h"
#include "shellfixture.h"
#include "transform/planefit.h"

// Expected values are worked out independently of the code under test: by
// hand, in closed form, or by Cramer's rule in long double from raw sums.

namespace zalto {
namespace {

struct Points {
  std::vector<float> x, y, z;
  void add(double px, double py, double pz) {
    x.push_back(float(px));
    y.push_back(float(py));
    z.push_back(float(pz));
  }
};

// The least-squares plane by Cramer's rule on the raw normal equations, in
// long double; fine for points near the origin.
struct Reference {
  long double c1, c2, c3, determinant, sd;
};

Reference referenceFit(const Points& p) {
  long double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sz = 0, sxz = 0, syz = 0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    const long double x = p.x[i], y = p.y[i], z = p.z[i];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sz += z;
    sxz += x * z;
    syz += y * z;
  }
  const auto det3 = [](long double a, long double b, long double c, long double d, long double e,
                       long double f, long double g, long double h, long double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  Reference r{};
  r.determinant = det3(n, sx, sy, sx, sxx, sxy, sy, sxy, syy);
  r.c1 = det3(sz, sx, sy, sxz, sxx, sxy, syz, sxy, syy) / r.determinant;
  r.c2 = det3(n, sz, sy, sx, sxz, sxy, sy, syz, syy) / r.determinant;
  r.c3 = det3(n, sx, sz, sx, sxx, sxz, sy, sxy, syz) / r.determinant;
  long double squares = 0;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    const long double e = p.z[i] - (r.c1 + r.c2 * p.x[i] + r.c3 * p.y[i]);
    squares += e * e;
  }
  r.sd = std::sqrt(squares / (n - 1));
  return r;
}

// The numbers of a fit report, in order: determinant, c1, c2, c3, sd.
std::vector<double> reportNumbers(const QString& report) {
  std::vector<double> numbers;
  const QStringList lines = report.split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.size(), 3) << report.toStdString();
  for (const QString& line : lines) {
    const QString values = line.section(QStringLiteral(": "), 1);
    for (const QString& word : values.split(QLatin1Char(' '))) {
      bool ok = false;
      numbers.push_back(word.toDouble(&ok));
      EXPECT_TRUE(ok) << word.toStdString();
    }
  }
  return numbers;
}

using test::RecordedBox;

class PlaneFitTest : public test::ShellFixture {};

// ---------------------------------------------------------------------------
// Plane fits that succeed

TEST_F(PlaneFitTest, ExactPlaneThroughThreePointsGivesItsReportExactly) {
  Points p;
  p.add(0, 0, 1);
  p.add(1, 0, 1);
  p.add(0, 1, 1);
  const auto fit = Plan3dCalculate(p.x, p.y, p.z);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->c, (PlaneCoefficients{1.0f, 0.0f, 0.0f}));
  // N = [[3,1,1],[1,1,0],[1,0,1]] has determinant 1.
  EXPECT_NEAR(fit->determinant, 1.0, 1e-12);
  EXPECT_EQ(Plan3dCalculateSD(p.x, p.y, p.z, fit->c, fit->determinant),
            QStringLiteral("Determinate: 1\r\nFit Coefficients: 1 0 0\r\nStandard deviation: 0"));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PlaneFitTest, TiltedPlaneThroughFourPointsIsExact) {
  // z = 2 + 0.5 x - 0.25 y at the corners of a 4 x 2 rectangle.
  Points p;
  for (const auto& [x, y] : {std::pair{0, 0}, {4, 0}, {0, 2}, {4, 2}})
    p.add(x, y, 2 + 0.5 * x - 0.25 * y);
  const auto fit = Plan3dCalculate(p.x, p.y, p.z);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->c, (PlaneCoefficients{2.0f, 0.5f, -0.25f}));
  // n * det(centred scatter) = 4 * (16 * 4 - 0).
  EXPECT_NEAR(fit->determinant, 256.0, 1e-9);
  EXPECT_EQ(
      Plan3dCalculateSD(p.x, p.y, p.z, fit->c, fit->determinant),
      QStringLiteral("Determinate: 256\r\nFit Coefficients: 2 0.5 -0.25\r\nStandard deviation: 0"));
}

TEST_F(PlaneFitTest, ThousandNoisyPointsRecoverTheirPlane) {
  constexpr double c1 = 5.0, c2 = 0.02, c3 = -0.03, noise = 0.05;
  std::mt19937 random(20261213u);
  std::uniform_real_distribution<double> where(0.0, 200.0);
  std::normal_distribution<double> error(0.0, noise);
  Points p;
  for (int i = 0; i < 1000; ++i) {
    const double x = where(random), y = where(random);
    p.add(x, y, c1 + c2 * x + c3 * y + error(random));
  }
  const Reference ref = referenceFit(p);

  const auto fit = Plan3dCalculate(p.x, p.y, p.z);
  ASSERT_TRUE(fit);
  // The least-squares solution itself, to single precision...
  EXPECT_NEAR(fit->c[0], double(ref.c1), 1e-6 * std::abs(double(ref.c1)));
  EXPECT_NEAR(fit->c[1], double(ref.c2), 1e-6 * std::abs(double(ref.c2)));
  EXPECT_NEAR(fit->c[2], double(ref.c3), 1e-6 * std::abs(double(ref.c3)));
  EXPECT_NEAR(fit->determinant, double(ref.determinant), 1e-9 * double(ref.determinant));
  // ...and the plane the points were drawn from, within the noise (the
  // slopes' standard errors are about 3e-5, the intercept's about 5e-3).
  EXPECT_NEAR(fit->c[0], c1, 0.03);
  EXPECT_NEAR(fit->c[1], c2, 2e-4);
  EXPECT_NEAR(fit->c[2], c3, 2e-4);

  const std::vector<double> numbers =
      reportNumbers(Plan3dCalculateSD(p.x, p.y, p.z, fit->c, fit->determinant));
  ASSERT_EQ(numbers.size(), 5u);
  EXPECT_NEAR(numbers[0], double(ref.determinant), 1e-9 * double(ref.determinant));
  // Seven digits, which may fall a unit short of telling floats apart.
  EXPECT_FLOAT_EQ(float(numbers[1]), fit->c[0]);
  EXPECT_FLOAT_EQ(float(numbers[2]), fit->c[1]);
  EXPECT_FLOAT_EQ(float(numbers[3]), fit->c[2]);
  EXPECT_NEAR(numbers[4], double(ref.sd), 1e-5 * double(ref.sd));
  EXPECT_NEAR(numbers[4], noise, 0.1 * noise);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PlaneFitTest, LargeStageOffsetKeepsSinglePrecision) {
  // A 41 x 25 grid spanning 100 by 96 units at (50000, -30000). Slopes and
  // intercept are powers of two, so every z is exact in single precision and
  // the exact answer is known.
  constexpr double c1 = 1.5, c2 = 0.0078125, c3 = -0.00390625;
  Points p;
  for (int i = 0; i <= 40; ++i)
    for (int j = 0; j <= 24; ++j) {
      const double x = 50000.0 + 2.5 * i, y = -30000.0 + 4.0 * j;
      p.add(x, y, c1 + c2 * x + c3 * y);
    }
  ASSERT_EQ(p.z[1], float(c1 + c2 * 50000.0 + c3 * -29996.0));

  const auto fit = Plan3dCalculate(p.x, p.y, p.z);
  ASSERT_TRUE(fit);
  EXPECT_FLOAT_EQ(fit->c[0], float(c1));
  EXPECT_FLOAT_EQ(fit->c[1], float(c2));
  EXPECT_FLOAT_EQ(fit->c[2], float(c3));

  // The determinant is still that of the raw normal matrix: n times the
  // centred scatter determinant, here n * Sxx * Syy with
  // Sxx = 25 * 2.5^2 * sum k^2 (k = -20..20), Syy = 41 * 4^2 * sum k^2 (k = -12..12).
  const double sumK2x = 2.0 * 20 * 21 * 41 / 6, sumK2y = 2.0 * 12 * 13 * 25 / 6;
  const double expectedDet = 1025.0 * (25 * 6.25 * sumK2x) * (41 * 16.0 * sumK2y);
  EXPECT_NEAR(fit->determinant, expectedDet, 1e-9 * expectedDet);

  const std::vector<double> numbers =
      reportNumbers(Plan3dCalculateSD(p.x, p.y, p.z, fit->c, fit->determinant));
  ASSERT_EQ(numbers.size(), 5u);
  EXPECT_LT(numbers[4], 1e-4);
}

// ---------------------------------------------------------------------------
// Plane fits that are refused

struct RefusalCase {
  const char* name;
  std::vector<std::array<double, 3>> points;
  const char* title;
  const char* text;  // the whole text, or its start when prefix
  bool prefix;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PlaneFitRefusalTest : public PlaneFitTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PlaneFitRefusalTest, ShowsOneWarningAndGivesNoFit) {
  const RefusalCase& c = GetParam();
  Points p;
  for (const auto& [x, y, z] : c.points) p.add(x, y, z);
  EXPECT_FALSE(Plan3dCalculate(p.x, p.y, p.z));
  ASSERT_EQ(op.boxes.size(), 1u);
  const RecordedBox& box = op.boxes[0];
  EXPECT_EQ(box.flags, Mb::Exclamation);
  EXPECT_EQ(box.title, QString::fromLatin1(c.title));
  if (c.prefix) {
    const QString start = QString::fromLatin1(c.text);
    ASSERT_TRUE(box.text.startsWith(start)) << box.text.toStdString();
    // The determinant that follows is a number, and a negligible one.
    bool ok = false;
    const double det = box.text.mid(start.size()).toDouble(&ok);
    EXPECT_TRUE(ok) << box.text.toStdString();
    EXPECT_LT(std::abs(det), 1e-10);
  } else {
    EXPECT_EQ(box.text, QString::fromLatin1(c.text));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneFitRefusalTest,
    ::testing::Values(
        RefusalCase{
            "NoPoints", {}, "Plan3dCalculate", "Too few points to calculate a plane fit", false},
        RefusalCase{"TwoPoints",
                    {{0, 0, 1}, {1, 1, 2}},
                    "Plan3dCalculate",
                    "Too few points to calculate a plane fit",
                    false},
        RefusalCase{"CollinearXY",
                    {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 5}},
                    "Plan3dInvertMatrix",
                    "Bad determinant = ",
                    true},
        // At stage offsets the same line must still be seen as a line.
        RefusalCase{
            "CollinearXYFarFromOrigin",
            {{50000, -30000, 1}, {50000.5, -29999, 2}, {50001.5, -29997, 3}, {50003, -29994, 4}},
            "Plan3dInvertMatrix",
            "Bad determinant = ",
            true},
        RefusalCase{"OnePointRepeated",
                    {{7, 8, 1}, {7, 8, 2}, {7, 8, 3}},
                    "Plan3dInvertMatrix",
                    "Bad determinant = ",
                    true},
        RefusalCase{"AllXEqual",
                    {{5, 0, 1}, {5, 1, 2}, {5, 2, 3}},
                    "Plan3dInvertMatrix",
                    "Bad determinant = ",
                    true},
        RefusalCase{"AllYEqualFarFromOrigin",
                    {{50000, -30000.5f, 1}, {50040, -30000.5f, 2}, {50100, -30000.5f, 3}},
                    "Plan3dInvertMatrix",
                    "Bad determinant = ",
                    true},
        // Every X at 0 leaves the normal matrix a zero row.
        RefusalCase{"AllXZero",
                    {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}},
                    "Plan3dLUDCMP",
                    "Singular matrix",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The linear-algebra routines

TEST_F(PlaneFitTest, FactorsNeedingRowExchangesSolveAndInvert) {
  // A zero in the corner forces a row exchange; det by cofactors along the
  // first row: 0 - 2 (1 - 0) + 1 (0 - 3) = -5.
  Eigen::MatrixXd a(3, 3);
  a << 0, 2, 1, 1, 1, 0, 3, 0, 1;
  const auto factors = Plan3dLUDCMP(a);
  ASSERT_TRUE(factors);
  EXPECT_NEAR(factors->determinant(), -5.0, 1e-12);

  // L U holds the rows of A in the recorded order, with the recorded parity.
  const Eigen::MatrixXd l = factors->lu.triangularView<Eigen::UnitLower>();
  const Eigen::MatrixXd u = factors->lu.triangularView<Eigen::Upper>();
  const Eigen::MatrixXd product = l * u;
  int exchanges = 0;
  std::vector<int> order(factors->permutation.data(), factors->permutation.data() + 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(product.row(i).isApprox(a.row(order[std::size_t(i)]), 1e-14)) << i;
    for (int j = i + 1; j < 3; ++j) exchanges += order[std::size_t(i)] > order[std::size_t(j)];
  }
  EXPECT_EQ(factors->parity, exchanges % 2 == 0 ? 1 : -1);

  // A x = b for x = (1, -2, 3): b = (-1, -1, 6).
  Eigen::VectorXd b(3);
  b << -1, -1, 6;
  const Eigen::VectorXd x = Plan3dLUBKSB(*factors, b);
  EXPECT_NEAR(x(0), 1.0, 1e-14);
  EXPECT_NEAR(x(1), -2.0, 1e-14);
  EXPECT_NEAR(x(2), 3.0, 1e-14);

  const auto inverted = Plan3dInvertMatrix(a);
  ASSERT_TRUE(inverted);
  EXPECT_NEAR(inverted->determinant, -5.0, 1e-12);
  // The adjugate over -5, worked by hand.
  Eigen::MatrixXd expected(3, 3);
  expected << 1, -2, -1, -1, -3, 1, -3, 6, -2;
  expected /= -5.0;
  EXPECT_TRUE(inverted->inverse.isApprox(expected, 1e-14));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(PlaneFitTest, ZeroPivotIsReplacedSoSolvingStaysFinite) {
  Eigen::MatrixXd a(2, 2);
  a << 1, 2, 2, 4;
  const auto factors = Plan3dLUDCMP(a);
  ASSERT_TRUE(factors);
  EXPECT_EQ(std::abs(factors->lu(1, 1)), 1e-20);
  EXPECT_TRUE(Plan3dLUBKSB(*factors, Eigen::Vector2d(1, 2)).allFinite());
  EXPECT_TRUE(op.boxes.empty());

  // Inverting it is refused on the determinant.
  EXPECT_FALSE(Plan3dInvertMatrix(a));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Plan3dInvertMatrix"));
  EXPECT_TRUE(op.boxes[0].text.startsWith(QStringLiteral("Bad determinant = ")));
}

TEST_F(PlaneFitTest, DeterminantJustAboveTheLimitIsAccepted) {
  Eigen::MatrixXd a = Eigen::MatrixXd::Identity(2, 2);
  a(1, 1) = 2e-10;
  const auto inverted = Plan3dInvertMatrix(a);
  ASSERT_TRUE(inverted);
  EXPECT_NEAR(inverted->inverse(1, 1), 5e9, 1.0);

  a(1, 1) = 5e-11;
  EXPECT_FALSE(Plan3dInvertMatrix(a));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Bad determinant = 5E-11"));
}

TEST_F(PlaneFitTest, ZeroRowIsRefusedBeforeFactoring) {
  Eigen::MatrixXd a(3, 3);
  a << 1, 2, 3, 0, 0, 0, 4, 5, 6;
  EXPECT_FALSE(Plan3dInvertMatrix(a));
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Plan3dLUDCMP"));
  EXPECT_EQ(op.boxes[0].text, QStringLiteral("Singular matrix"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
}

TEST_F(PlaneFitTest, ReportStandardDeviationDividesByNMinusOne) {
  // Residuals of z = 0 against the plane z = 0 are the z values themselves:
  // 1, -1, 1, -1 give sqrt(4 / 3).
  Points p;
  p.add(0, 0, 1);
  p.add(1, 0, -1);
  p.add(0, 1, 1);
  p.add(1, 1, -1);
  EXPECT_EQ(
      Plan3dCalculateSD(p.x, p.y, p.z, {0, 0, 0}, 4.0),
      QStringLiteral("Determinate: 4\r\nFit Coefficients: 0 0 0\r\nStandard deviation: 1.154701"));
  // A single point has no spread.
  EXPECT_EQ(Plan3dCalculateSD(std::span(p.x).first(1), p.y, p.z, {1, 0, 0}, 0.5),
            QStringLiteral("Determinate: 0.5\r\nFit Coefficients: 1 0 0\r\nStandard deviation: 0"));
}

// ---------------------------------------------------------------------------
// Tilt report

// Each number was worked out as sin() of the single-precision slope in
// double, rounded to single; degrees divide that by 0.01745329238474369 and
// round to single again; the text is the shortest digits of at most 7.
struct TiltCase {
  const char* name;
  float c2, c3;
  const char* text;
};

void PrintTo(const TiltCase& c, std::ostream* os) { *os << c.name; }

class PlaneTiltTest : public PlaneFitTest, public ::testing::WithParamInterface<TiltCase> {};

TEST_P(PlaneTiltTest, ReportsTheTilt) {
  const TiltCase& c = GetParam();
  EXPECT_EQ(Plan3dCalculateTilt({123.0f, c.c2, c.c3}), QString::fromLatin1(c.text));
  EXPECT_TRUE(op.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneTiltTest,
    ::testing::Values(TiltCase{"Flat", 0.0f, 0.0f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = 0 ThetaY= 0 Theta= 0\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = 0 ThetaY= 0 Theta= 0"},
                      TiltCase{"SlopeOneHundredthInX", 0.01f, 0.0f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = 0.009999833 ThetaY= 0 Theta= 0.009999833\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = 0.5729482 ThetaY= 0 Theta= 0.5729482\r\n"
                               "WARNING: Specimen tilt exceeds 0.5 degree"},
                      TiltCase{"SmallTiltBothWays", 0.003f, -0.004f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = 0.002999996 ThetaY= -0.003999989 Theta= 0.004999989\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = 0.1718871 ThetaY= -0.2291825 Theta= 0.2864783"},
                      TiltCase{"JustUnderHalfDegree", 0.005f, 0.0061f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = 0.004999979 ThetaY= 0.006099962 Theta= 0.007887289\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = 0.2864777 ThetaY= 0.3495021 Theta= 0.4519084"},
                      TiltCase{"SteepNegative", -0.5f, 0.25f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = -0.4794255 ThetaY= 0.247404 Theta= 0.5394976\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = -27.46906 ThetaY= 14.1752 Theta= 30.91093\r\n"
                               "WARNING: Specimen tilt exceeds 0.5 degree"},
                      TiltCase{"SlopesAtTheirLimits", 1.0f, -1.0f,
                               "Specimen tilt in radians: \r\n"
                               "ThetaX = 0.841471 ThetaY= -0.841471 Theta= 1.19002\r\n"
                               "Specimen tilt in degrees: \r\n"
                               "ThetaX = 48.21273 ThetaY= -48.21273 Theta= 68.1831\r\n"
                               "WARNING: Specimen tilt exceeds 0.5 degree"}),
    [](const auto& info) { return std::string(info.param.name); });

class PlaneTiltRefusalTest : public PlaneFitTest,
                             public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(PlaneTiltRefusalTest, WarnsAndGivesEmptyText) {
  const auto [c2, c3] = GetParam();
  EXPECT_TRUE(Plan3dCalculateTilt({0.0f, c2, c3}).isEmpty());
  ASSERT_EQ(op.boxes.size(), 1u);
  EXPECT_EQ(op.boxes[0].title, QStringLiteral("Plan3dCalculateTilt"));
  EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  EXPECT_EQ(op.boxes[0].text,
            QStringLiteral("Warning: Zero or infinite tilt, cannot calculate specimen tilt for "
                           "given equation"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneTiltRefusalTest,
                         ::testing::Values(std::pair{0.0f, 1.5f}, std::pair{-1.0001f, 0.0f},
                                           std::pair{0.0f, std::nanf("")}));

}  // namespace
}  // namespace zalto
