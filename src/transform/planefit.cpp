#include "transform/planefit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/failure.h"
#include "base/numberforms.h"
#include "base/operator.h"
#include "base/seams.h"

namespace zalto {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Below this in magnitude a determinant counts as zero. For the plane fit it
// is in stage units to the fourth power, times the count.
constexpr double kMinDeterminant = 1e-10;

// What a zero pivot becomes, so that the factors stay solvable.
constexpr double kTinyPivot = 1e-20;

// pi/180 rounded to single precision: the reported degrees are defined with
// this value, not with the exact one.
constexpr double kRadiansPerDegree = 0.01745329238474369;

constexpr double kTiltWarningDegrees = 0.5;

std::size_t pointCount(std::span<const float> x, std::span<const float> y,
                       std::span<const float> z) {
  return std::min({x.size(), y.size(), z.size()});
}

// The refusal of inverting a matrix whose determinant is negligible.
bool refuseDeterminant(double determinant) {
  return failWarning(QStringLiteral("Bad determinant = ") + plainForm(determinant),
                     QStringLiteral("Plan3dInvertMatrix"));
}

}  // namespace

double LuFactors::determinant() const {
  double det = parity;
  for (Eigen::Index i = 0; i < lu.rows(); ++i) det *= lu(i, i);
  return det;
}

std::optional<LuFactors> Plan3dLUDCMP(const Eigen::MatrixXd& a) {
  const QString title = QStringLiteral("Plan3dLUDCMP");
  Q_ASSERT(a.rows() == a.cols());
  // A row of zeros is singular whatever the pivoting: refused before factoring.
  for (Eigen::Index i = 0; i < a.rows(); ++i) {
    if ((a.row(i).array() == 0.0).all()) {
      (void)failWarning(QStringLiteral("Singular matrix"), title);
      return std::nullopt;
    }
  }

  const Eigen::PartialPivLU<Eigen::MatrixXd> plu(a);
  LuFactors factors;
  factors.lu = plu.matrixLU();
  // A zero pivot leaves only zeros below it; a tiny one in its place keeps
  // back substitution finite and the determinant small enough to refuse.
  for (Eigen::Index i = 0; i < factors.lu.rows(); ++i) {
    if (factors.lu(i, i) == 0.0) factors.lu(i, i) = kTinyPivot;
  }
  // P A = L U: P sends row j of A to row indices(j) of the factors.
  const auto& indices = plu.permutationP().indices();
  factors.permutation.resize(indices.size());
  for (Eigen::Index j = 0; j < indices.size(); ++j) factors.permutation(indices(j)) = int(j);
  factors.parity = plu.permutationP().determinant() < 0 ? -1 : 1;
  return factors;
}

Eigen::VectorXd Plan3dLUBKSB(const LuFactors& factors, const Eigen::VectorXd& b) {
  const Eigen::Index n = factors.lu.rows();
  Q_ASSERT(b.size() == n);
  Eigen::VectorXd x(n);
  for (Eigen::Index i = 0; i < n; ++i) x(i) = b(factors.permutation(i));
  factors.lu.triangularView<Eigen::UnitLower>().solveInPlace(x);
  factors.lu.triangularView<Eigen::Upper>().solveInPlace(x);
  return x;
}

std::optional<MatrixInverse> Plan3dInvertMatrix(const Eigen::MatrixXd& a) {
  const auto factors = Plan3dLUDCMP(a);
  if (!factors) return std::nullopt;

  MatrixInverse result;
  result.determinant = factors->determinant();
  // Written so that a NaN determinant is refused as well.
  if (!(std::abs(result.determinant) >= kMinDeterminant)) {
    (void)refuseDeterminant(result.determinant);
    return std::nullopt;
  }

  const Eigen::Index n = a.rows();
  result.inverse.resize(n, n);
  for (Eigen::Index j = 0; j < n; ++j)
    result.inverse.col(j) = Plan3dLUBKSB(*factors, Eigen::VectorXd::Unit(n, j));
  return result;
}

std::optional<PlaneFit> Plan3dCalculate(std::span<const float> x, std::span<const float> y,
                                        std::span<const float> z) {
  const std::size_t n = pointCount(x, y, z);
  if (n < 3) {
    (void)failWarning(QStringLiteral("Too few points to calculate a plane fit"),
                      QStringLiteral("Plan3dCalculate"));
    return std::nullopt;
  }

  // Stage coordinates sit far from the origin (tens of thousands of units)
  // while a sample spans a few hundred, so the raw sums of x^2 would cancel
  // away most of the digits. The normal equations are therefore formed about
  // the centroid. Centring is a unit-triangular change of variables, so the
  // centred normal matrix has exactly the determinant of the raw one: the
  // threshold and the report keep their meaning, with the digits intact.
  double sx = 0.0, sy = 0.0, sz = 0.0, sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double xi = x[i], yi = y[i];
    sx += xi;
    sy += yi;
    sz += z[i];
    sxx += xi * xi;
    sxy += xi * yi;
    syy += yi * yi;
  }
  const double count = double(n);
  const double mx = sx / count, my = sy / count, mz = sz / count;

  Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(3, 3);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(3);
  normal(0, 0) = count;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x[i] - mx, dy = y[i] - my, dz = z[i] - mz;
    normal(1, 1) += dx * dx;
    normal(1, 2) += dx * dy;
    normal(2, 2) += dy * dy;
    rhs(0) += dz;
    rhs(1) += dx * dz;
    rhs(2) += dy * dz;
  }
  normal(2, 1) = normal(1, 2);

  // Points sharing one X (or one Y), a single spot included, leave the
  // centred matrix a row of zeros that the raw one has only when that shared
  // value is 0. The raw matrix is then exactly singular: it is refused as
  // inverting it refuses it, "Singular matrix" for its zero row, otherwise
  // its determinant of 0.
  if (normal(1, 1) == 0.0 || normal(2, 2) == 0.0) {
    if (sxx == 0.0 || syy == 0.0) {
      Eigen::MatrixXd raw(3, 3);
      raw << count, sx, sy, sx, sxx, sxy, sy, sxy, syy;
      (void)Plan3dLUDCMP(raw);
    } else {
      (void)refuseDeterminant(0.0);
    }
    return std::nullopt;
  }

  const auto inverted = Plan3dInvertMatrix(normal);
  if (!inverted) return std::nullopt;
  const Eigen::Vector3d centred = inverted->inverse * rhs;

  PlaneFit fit;
  fit.determinant = inverted->determinant;
  fit.c[0] = float(mz + centred(0) - centred(1) * mx - centred(2) * my);
  fit.c[1] = float(centred(1));
  fit.c[2] = float(centred(2));
  return fit;
}

QString Plan3dCalculateSD(std::span<const float> x, std::span<const float> y,
                          std::span<const float> z, const PlaneCoefficients& c,
                          double determinant) {
  const std::size_t n = pointCount(x, y, z);
  float sd = 0.0f;
  if (n >= 2) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double residual =
          double(z[i]) - (double(c[0]) + double(c[1]) * double(x[i]) + double(c[2]) * double(y[i]));
      sum += residual * residual;
    }
    sd = float(std::sqrt(sum / double(n - 1)));
  }
  return QStringLiteral("Determinate: ") + plainForm(determinant) + kCrLf +
         QStringLiteral("Fit Coefficients: ") + plainForm(c[0]) + QStringLiteral(" ") +
         plainForm(c[1]) + QStringLiteral(" ") + plainForm(c[2]) + kCrLf +
         QStringLiteral("Standard deviation: ") + plainForm(sd);
}

QString Plan3dCalculateTilt(const PlaneCoefficients& c) {
  // A slope steeper than 45 degrees is no specimen tilt this report can
  // describe. Written so that NaN slopes take this path too.
  const auto inRange = [](float v) { return v >= -1.0f && v <= 1.0f; };
  if (!inRange(c[1]) || !inRange(c[2])) {
    // A notice only: the caller carries on without a report.
    theOperator().msgBox(
        QStringLiteral(
            "Warning: Zero or infinite tilt, cannot calculate specimen tilt for given equation"),
        Mb::Exclamation, QStringLiteral("Plan3dCalculateTilt"));
    return {};
  }

  const float tx = float(std::sin(double(c[1])));
  const float ty = float(std::sin(double(c[2])));
  const float t = float(std::sqrt(double(tx) * double(tx) + double(ty) * double(ty)));
  const float dx = float(double(tx) / kRadiansPerDegree);
  const float dy = float(double(ty) / kRadiansPerDegree);
  const float d = float(double(t) / kRadiansPerDegree);

  QString text = QStringLiteral("Specimen tilt in radians: ") + kCrLf +
                 QStringLiteral("ThetaX = ") + plainForm(tx) + QStringLiteral(" ThetaY= ") +
                 plainForm(ty) + QStringLiteral(" Theta= ") + plainForm(t) + kCrLf +
                 QStringLiteral("Specimen tilt in degrees: ") + kCrLf +
                 QStringLiteral("ThetaX = ") + plainForm(dx) + QStringLiteral(" ThetaY= ") +
                 plainForm(dy) + QStringLiteral(" Theta= ") + plainForm(d);
  if (std::abs(d) > kTiltWarningDegrees)
    text += kCrLf + QStringLiteral("WARNING: Specimen tilt exceeds 0.5 degree");
  return text;
}

}  // namespace zalto
