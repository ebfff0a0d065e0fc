/*
 * Checks the fitting and statistics routines against hand-worked or generated data:
 * MathSimpleAverage on parameterized value sets, LeastSquares and LeastMathFit polynomial fits,
 * and LeastGauss elimination on small Eigen systems. Fit coefficients come back lowest power
 * first, and evaluate reads them that way to compare a fitted curve with the points it came from.
 * Refusals are checked through the shell fixture's recorded message boxes: each refused call must
 * leave exactly one warning under the refusing routine's own title, while several accepting tests
 * require that no box appeared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "base/operator.h"
#include "shellfixture.h"
#include "transform/leastsquares.h"

// Expected values are worked out by hand or evaluated directly from the
// polynomial the points were drawn from.

namespace zalto {
namespace {

class LeastSquaresTest : public test::ShellFixture {
 protected:
  // Asserts exactly one box before indexing it, so a missing warning fails the test instead of
  // reading an empty list; title and text are compared as Latin-1 strings and the flags must be
  // Mb::Exclamation.
  void expectOneWarning(const char* title, const char* text) {
    ASSERT_EQ(op.boxes.size(), 1u);
    EXPECT_EQ(op.boxes[0].title, QString::fromLatin1(title));
    EXPECT_EQ(op.boxes[0].text, QString::fromLatin1(text));
    EXPECT_EQ(op.boxes[0].flags, Mb::Exclamation);
  }
};

// Horner's rule over coefficients stored lowest power first, walking from the highest: for a = {1,
// 2, 3} and x = 2 it goes 3, then 3*2+2 = 8, then 8*2+1 = 17, matching 1 + 2*2 + 3*4. An empty
// vector gives 0.
double evaluate(const std::vector<double>& a, double x) {
  double y = 0.0;
  for (auto it = a.rbegin(); it != a.rend(); ++it) y = y * x + *it;
  return y;
}

// ---------------------------------------------------------------------------
// Simple statistics

struct AverageCase {
  // Serves both as the printed parameter and as the generated test name, so it must be a valid
  // identifier and unique within the suite.
  const char* name;
  std::vector<float> values;
  SimpleStatistics expected;
};

void PrintTo(const AverageCase& c, std::ostream* os) { *os << c.name; }

class MathSimpleAverageTest : public ::testing::TestWithParam<AverageCase> {};

// The expected figures are double square roots cast to float, so they are compared with
// EXPECT_FLOAT_EQ's few-ULP tolerance; min and max are picked from the inputs, so they are
// compared exactly.
TEST_P(MathSimpleAverageTest, GivesEveryFigure) {
  const AverageCase& c = GetParam();
  const SimpleStatistics s = MathSimpleAverage(c.values);
  EXPECT_FLOAT_EQ(s.mean, c.expected.mean);
  EXPECT_FLOAT_EQ(s.sd, c.expected.sd);
  EXPECT_FLOAT_EQ(s.countingSd, c.expected.countingSd);
  EXPECT_FLOAT_EQ(s.standardError, c.expected.standardError);
  EXPECT_FLOAT_EQ(s.relativeSd, c.expected.relativeSd);
  EXPECT_EQ(s.min, c.expected.min);
  EXPECT_EQ(s.max, c.expected.max);
}

// Fields in order: mean, sd, countingSd, standardError, relativeSd, min, max.
INSTANTIATE_TEST_SUITE_P(
    Cases, MathSimpleAverageTest,
    ::testing::Values(AverageCase{"NoValues", {}, {0, 0, 0, 0, 0, 0, 0}},
                      // One value: its own mean, minimum and maximum, no spread.
                      AverageCase{"OneValue", {4.0f}, {4, 0, 2, 0, 0, 4, 4}},
                      // Squared deviations 9+1+1+1+0+0+4+16 = 32 over 7.
                      AverageCase{"KnownSet",
                                  {2, 4, 4, 4, 5, 5, 7, 9},
                                  {5, float(std::sqrt(32.0 / 7)), float(std::sqrt(5.0)),
                                   float(std::sqrt(32.0 / 7) / std::sqrt(8.0)),
                                   float(std::sqrt(32.0 / 7) / 5), 2, 9}},
                      // A zero mean leaves the relative deviation at 0.
                      AverageCase{"ZeroMean", {-2, 2}, {0, float(std::sqrt(8.0)), 0, 2, 0, -2, 2}},
                      // The counting deviation takes the mean's magnitude.
                      AverageCase{"NegativeMean",
                                  {-1, -3},
                                  {-2, float(std::sqrt(2.0)), float(std::sqrt(2.0)), 1,
                                   float(-std::sqrt(2.0) / 2), -3, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Polynomial fits

TEST_F(LeastSquaresTest, OrderTwoThroughTwoPointsIsLoweredToTheirLine) {
  // The points (1, 3) and (3, 7) lie on y = 1 + 2x. Two points cannot fix a quadratic, so the fit
  // drops to order one but still returns three coefficients, with the x squared term exactly zero
  // rather than merely small.
  const std::vector<float> x{1, 3}, y{3, 7};
  const auto a = LeastSquares(2, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 3u);
  EXPECT_NEAR((*a)[0], 1.0, 1e-5);
  EXPECT_NEAR((*a)[1], 2.0, 1e-5);
  EXPECT_EQ((*a)[2], 0.0f);
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LeastSquaresTest, OnePointGivesItsValue) {
  const std::vector<float> x{2.5f}, y{-7.25f};
  // A single point lowers the fit all the way to order zero: the constant is the point's value and
  // the padding terms are exact zeros, so the whole vector compares exactly.
  const auto a = LeastSquares(2, x, y);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, (std::vector<float>{-7.25f, 0.0f, 0.0f}));

  const auto constant = LeastSquares(0, x, y);
  ASSERT_TRUE(constant);
  EXPECT_EQ(*constant, (std::vector<float>{-7.25f}));
}

TEST_F(LeastSquaresTest, ConstantFitIsTheMean) {
  const std::vector<float> x{1, 2, 3, 4}, y{1, 2, 4, 9};
  // An order-zero fit minimizes squared distance to a constant, which is the mean: (1 + 2 + 4 + 9)
  // / 4 = 4.
  const auto a = LeastSquares(0, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 1u);
  EXPECT_FLOAT_EQ((*a)[0], 4.0f);
}

TEST_F(LeastSquaresTest, LineThroughScatteredPoints) {
  // Points (0,1), (1,3), (2,2), (3,5): by hand, slope = Sxy/Sxx = 5.5/5 = 1.1
  // and intercept = 2.75 - 1.1 * 1.5 = 1.1.
  const std::vector<float> x{0, 1, 2, 3}, y{1, 3, 2, 5};
  // Intercept and slope both come out as 1.1, so this case cannot tell the coefficient order
  // apart; the cubic test does.
  const auto a = LeastSquares(1, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 2u);
  EXPECT_NEAR((*a)[0], 1.1, 1e-6);
  EXPECT_NEAR((*a)[1], 1.1, 1e-6);
}

TEST_F(LeastSquaresTest, RecoversACubic) {
  const std::vector<double> cubic{1.0, -2.0, 0.5, 0.25};
  std::vector<float> x, y;
  // Fifteen points at x = -2, -1.5, ..., 5 (the last is -2 + 0.5 * 14). Each y is computed in
  // double and rounded to float, so the fit works on float data and the tolerances allow for that.
  for (int i = 0; i <= 14; ++i) {
    x.push_back(-2.0f + 0.5f * float(i));
    y.push_back(float(evaluate(cubic, x.back())));
  }
  const auto a = LeastSquares(3, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*a)[k], cubic[k], 1e-5) << k;

  // A higher order finds no use for the extra terms.
  const auto higher = LeastSquares(5, x, y);
  // Fifteen points still overdetermine an order-five fit, so nothing is lowered and six terms come
  // back. The two extra terms should fit to about zero, and the looser 1e-4 tolerance covers them.
  ASSERT_TRUE(higher);
  ASSERT_EQ(higher->size(), 6u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR((*higher)[k], cubic[k], 1e-4) << k;
  EXPECT_NEAR((*higher)[4], 0.0, 1e-4);
  EXPECT_NEAR((*higher)[5], 0.0, 1e-4);
}

TEST_F(LeastSquaresTest, OrderNineHasTenTerms) {
  // Twelve points on [-1, 1] from a ninth-order polynomial.
  const std::vector<double> poly{0.5, -1.0, 2.0, 0.25, -0.75, 1.0, 0.1, -0.2, 0.3, -0.4};
  std::vector<float> x, y;
  // Twelve evenly spaced x from -1 to 1, each step being 2/11 of the width. Twelve points for ten
  // terms keep the fit overdetermined, so the order is not lowered.
  for (int i = 0; i < 12; ++i) {
    x.push_back(float(-1.0 + 2.0 * i / 11));
    y.push_back(float(evaluate(poly, x.back())));
  }
  const auto a = LeastSquares(9, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 10u);
  const std::vector<double> fitted(a->begin(), a->end());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(evaluate(fitted, x[i]), y[i], 1e-4) << i;
  // The curve must pass each point within 1e-4, but each coefficient only within 0.05, since at
  // order nine on float data the coefficients are far less tightly fixed than the fitted values.
  for (std::size_t k = 0; k < poly.size(); ++k) EXPECT_NEAR(fitted[k], poly[k], 0.05) << k;
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LeastSquaresTest, OrderNineThroughFivePointsInterpolatesThem) {
  // Five points for ten terms: the fit is lowered to the quartic through all five and pads terms
  // five to nine with exact zeros. That quartic then reproduces each y within 1e-5.
  const std::vector<float> x{-2, -1, 0, 1, 2}, y{3, -1, 2, 0, 5};
  const auto a = LeastSquares(9, x, y);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 10u);
  for (std::size_t k = 5; k < 10; ++k) EXPECT_EQ((*a)[k], 0.0f) << k;
  const std::vector<double> fitted(a->begin(), a->end());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(evaluate(fitted, x[i]), y[i], 1e-5) << i;
}

// One refused call: the order and points passed in, plus the title and text of the single warning
// it must raise.
struct PolyRefusal {
  const char* name;
  int order;
  std::vector<float> x, y;
  const char* title;
  const char* text;
};

void PrintTo(const PolyRefusal& c, std::ostream* os) { *os << c.name; }

class LeastSquaresRefusalTest : public LeastSquaresTest,
                                public ::testing::WithParamInterface<PolyRefusal> {};

// A refused fit returns an empty result. The cases show the order of the checks: no points is
// reported first (even with an out-of-range order), then the order range (ten is refused while
// nine is accepted above). A singular system is reported by LeastGauss under its own title.
TEST_P(LeastSquaresRefusalTest, WarnsOnceAndGivesNothing) {
  const PolyRefusal& c = GetParam();
  EXPECT_FALSE(LeastSquares(c.order, c.x, c.y));
  expectOneWarning(c.title, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeastSquaresRefusalTest,
    ::testing::Values(
        PolyRefusal{"NoPoints", 2, {}, {}, "LeastSquares", "No data points to fit"},
        PolyRefusal{"NoPointsChecksFirst", 10, {}, {}, "LeastSquares", "No data points to fit"},
        PolyRefusal{
            "OrderTen", 10, {1, 2}, {1, 2}, "LeastSquares", "Polynomial fit order is out of range"},
        PolyRefusal{"NegativeOrder",
                    -1,
                    {1, 2},
                    {1, 2},
                    "LeastSquares",
                    "Polynomial fit order is out of range"},
        // Three points at one x cannot fix a slope.
        PolyRefusal{"RepeatedX", 1, {2, 2, 2}, {1, 2, 3}, "LeastGauss", "Singular matrix"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LeastSquaresTest, MathFitRefusesATermCountOutOfRange) {
  const std::vector<float> x{1, 2}, y{1, 2};
  // LeastMathFit refuses a count of 11 under its own title, with the same wording LeastSquares
  // uses.
  EXPECT_FALSE(LeastMathFit(11, x, y));
  expectOneWarning("LeastMathFit", "Polynomial fit order is out of range");
}

// ---------------------------------------------------------------------------
// Gaussian elimination

TEST_F(LeastSquaresTest, CompletePivotingPassesATinyCorner) {
  // Without pivoting the first pivot would be 1e-120; with it the system
  // x1 + x2 = 2, 1e-120 x1 + x2 = 1 gives x2 = 1, x1 = 1 to double precision.
  Eigen::MatrixXd m(2, 2);
  // Comma initialization fills row by row, so the first row is (1e-120, 1) and the second is (1,
  // 1).
  m << 1e-120, 1, 1, 1;
  const auto s = LeastGauss(m, Eigen::Vector2d(1, 2));
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ((*s)(0), 1.0);
  EXPECT_DOUBLE_EQ((*s)(1), 1.0);
}

TEST_F(LeastSquaresTest, SolvesWithRowAndColumnExchanges) {
  // x = (2, -1, 0.5) through a matrix whose largest element is off the corner.
  Eigen::MatrixXd m(3, 3);
  // The rows are (1, 2, 10), (3, -1, 0) and (0, 4, 1). The largest entry, 10, sits in the first
  // row's last column, so choosing it as the first pivot takes a column exchange as well as a row
  // exchange.
  m << 1, 2, 10, 3, -1, 0, 0, 4, 1;
  const Eigen::Vector3d expected(2, -1, 0.5);
  Eigen::Vector3d rhs;
  // The right-hand side is m times the expected solution, worked by hand: 2 - 2 + 5 = 5, 6 + 1 + 0
  // = 7, and 0 - 4 + 0.5 = -3.5.
  rhs << 1 * 2 + 2 * -1 + 10 * 0.5, 3 * 2 + -1 * -1 + 0, 0 + 4 * -1 + 1 * 0.5;
  const auto s = LeastGauss(m, rhs);
  ASSERT_TRUE(s);
  // isApprox is relative to the vector norms, so 1e-14 asks for agreement close to double
  // precision.
  EXPECT_TRUE(s->isApprox(Eigen::VectorXd(expected), 1e-14));
  EXPECT_TRUE(op.boxes.empty());
}

TEST_F(LeastSquaresTest, PivotBelowTheLimitIsSingular) {
  Eigen::MatrixXd m(2, 2);
  // The diagonal entries are 1e-101 and 1e-150, and even the larger is refused as a pivot. The
  // singular limit therefore lies above 1e-101, while the pivots of 1 in the tests above pass.
  m << 1e-101, 0, 0, 1e-150;
  EXPECT_FALSE(LeastGauss(m, Eigen::Vector2d(1, 1)));
  expectOneWarning("LeastGauss", "Singular matrix");
}

}  // namespace
}  // namespace zalto
