#include "transform/leastsquares.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/failure.h"

namespace zalto {

namespace {

// A pivot this small means the normal equations have no unique solution.
constexpr double kMinPivot = 1e-100;

// Where the running minimum and maximum start.
constexpr float kStatisticsStart = 1e10f;

}  // namespace

SimpleStatistics MathSimpleAverage(std::span<const float> values) {
  SimpleStatistics s;
  const std::size_t n = values.size();
  if (n == 0) return s;

  float lowest = kStatisticsStart;
  float highest = -kStatisticsStart;
  double sum = 0.0;
  for (const float v : values) {
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    sum += v;
  }
  const double mean = sum / double(n);
  s.mean = float(mean);
  s.countingSd = float(std::sqrt(std::abs(double(s.mean))));
  s.min = lowest;
  s.max = highest;
  if (n < 2) return s;

  double squares = 0.0;
  for (const float v : values) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / double(n - 1));
  s.sd = float(sd);
  s.standardError = float(sd / std::sqrt(double(n)));
  s.relativeSd = s.mean == 0.0f ? 0.0f : float(sd / double(s.mean));
  return s;
}

std::optional<Eigen::VectorXd> LeastGauss(const Eigen::MatrixXd& m, const Eigen::VectorXd& rhs) {
  Q_ASSERT(m.rows() == m.cols() && m.rows() == rhs.size());
  // Complete pivoting: P m Q = L U, the largest remaining element taken as
  // each pivot, so the pivots only shrink along the diagonal.
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(m);
  const Eigen::MatrixXd& factors = lu.matrixLU();
  for (Eigen::Index i = 0; i < factors.rows(); ++i) {
    // Written so that a NaN pivot is refused as well.
    if (!(std::abs(factors(i, i)) >= kMinPivot)) {
      (void)failWarning(QStringLiteral("Singular matrix"), QStringLiteral("LeastGauss"));
      return std::nullopt;
    }
  }
  // Solved through the factors rather than FullPivLU::solve, which would
  // zero the unknowns of pivots it deems negligible by its own threshold;
  // here every pivot above the limit takes part, as in plain elimination.
  Eigen::VectorXd s = lu.permutationP() * rhs;
  factors.triangularView<Eigen::UnitLower>().solveInPlace(s);
  factors.triangularView<Eigen::Upper>().solveInPlace(s);
  return Eigen::VectorXd(lu.permutationQ() * s);
}

std::optional<std::vector<float>> LeastMathFit(int terms, std::span<const float> x,
                                               std::span<const float> y) {
  const QString title = QStringLiteral("LeastMathFit");
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) {
    (void)failWarning(QStringLiteral("No data points to fit"), title);
    return std::nullopt;
  }
  if (terms < 1 || terms > kMaxFitOrder + 1) {
    (void)failWarning(QStringLiteral("Polynomial fit order is out of range"), title);
    return std::nullopt;
  }

  // Power sums of x up to x^(2 (terms - 1)) fill the Hankel normal matrix.
  const int powers = 2 * terms - 1;
  std::vector<double> xSums(std::size_t(powers), 0.0);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(terms);
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const double yi = y[i];
    double power = 1.0;
    for (int k = 0; k < powers; ++k) {
      xSums[std::size_t(k)] += power;
      if (k < terms) rhs(k) += yi * power;
      power *= xi;
    }
  }
  Eigen::MatrixXd normal(terms, terms);
  for (int r = 0; r < terms; ++r)
    for (int c = 0; c < terms; ++c) normal(r, c) = xSums[std::size_t(r + c)];

  const auto solution = LeastGauss(normal, rhs);
  if (!solution) return std::nullopt;
  std::vector<float> coefficients(static_cast<std::size_t>(terms));
  for (int k = 0; k < terms; ++k) coefficients[std::size_t(k)] = float((*solution)(k));
  return coefficients;
}

std::optional<std::vector<float>> LeastSquares(int order, std::span<const float> x,
                                               std::span<const float> y) {
  const QString title = QStringLiteral("LeastSquares");
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) {
    (void)failWarning(QStringLiteral("No data points to fit"), title);
    return std::nullopt;
  }
  if (order < 0 || order > kMaxFitOrder) {
    (void)failWarning(QStringLiteral("Polynomial fit order is out of range"), title);
    return std::nullopt;
  }

  // Sized to the order asked for, so order 9 has its ten terms; the caller
  // always gets that many, zero above what the points could support.
  std::vector<float> coefficients(std::size_t(order) + 1, 0.0f);
  if (n == 1) {
    coefficients[0] = y[0];
    return coefficients;
  }
  const int fitted = std::min(order, int(n) - 1);
  const auto fit = LeastMathFit(fitted + 1, x, y);
  if (!fit) return std::nullopt;
  std::copy(fit->begin(), fit->end(), coefficients.begin());
  return coefficients;
}

}  // namespace zalto
