#pragma once
// The least-squares plane z = c1 + c2 x + c3 y through stage points (the Z of
// polygon-grid points, the tilt of a fiducial set), the small dense
// linear-algebra routines it rests on, and the fit and tilt reports.
//
// Points come as parallel spans X, Y, Z of single-precision stage
// coordinates; the count is the size of X (Y and Z hold at least as many).
// Internal arithmetic is double; coefficients are stored as float.
//
// Every routine that can refuse shows a warning box titled with its own name
// and returns an empty result (the failure convention of app/failure.h).

#include <Eigen/Dense>
#include <QString>
#include <array>
#include <optional>
#include <span>

namespace zalto {

// c1, c2, c3 of z = c1 + c2 x + c3 y.
using PlaneCoefficients = std::array<float, 3>;

struct PlaneFit {
  PlaneCoefficients c{};
  // Determinant of the normal matrix N = sum over points of [1 x y]^T [1 x y],
  // the figure the fit report shows and the refusal threshold is applied to.
  double determinant = 0.0;
};

// Least-squares plane through the points. Refuses fewer than 3 points ("Too
// few points to calculate a plane fit") and points whose X, Y lie on one
// line, as inverting the normal matrix refuses it (Plan3dInvertMatrix: "Bad
// determinant = "; Plan3dLUDCMP: "Singular matrix" when every X or every Y
// is 0, which leaves a zero row).
[[nodiscard]] std::optional<PlaneFit> Plan3dCalculate(std::span<const float> x,
                                                      std::span<const float> y,
                                                      std::span<const float> z);

// LU factors of a square matrix with row pivoting: P A = L U, L unit lower
// triangular (stored below the diagonal), U upper (on and above it).
struct LuFactors {
  Eigen::MatrixXd lu;
  // Row i of the factors comes from row permutation[i] of A.
  Eigen::VectorXi permutation;
  // +1 or -1: the sign of the row permutation.
  int parity = 1;

  // parity times the product of U's diagonal.
  double determinant() const;
};

// Factors a square matrix. A row of zeros is refused ("Singular matrix"). A
// zero pivot is replaced by 1e-20, so the factors can always be solved with.
[[nodiscard]] std::optional<LuFactors> Plan3dLUDCMP(const Eigen::MatrixXd& a);

// Solves A x = b with the factors of A.
Eigen::VectorXd Plan3dLUBKSB(const LuFactors& factors, const Eigen::VectorXd& b);

struct MatrixInverse {
  Eigen::MatrixXd inverse;
  double determinant = 0.0;
};

// Inverse and determinant of a square matrix. Refuses what Plan3dLUDCMP
// refuses, and a determinant below 1e-10 in magnitude ("Bad determinant = "
// followed by the determinant in plain form).
[[nodiscard]] std::optional<MatrixInverse> Plan3dInvertMatrix(const Eigen::MatrixXd& a);

// The fit report: "Determinate: " det, "Fit Coefficients: " c1 c2 c3 and
// "Standard deviation: " s on three lines (CR LF between them), numbers in
// plain form. s divides the squared residuals by n - 1; it is 0 for fewer
// than 2 points.
QString Plan3dCalculateSD(std::span<const float> x, std::span<const float> y,
                          std::span<const float> z, const PlaneCoefficients& c, double determinant);

// The tilt report of a plane in radians and degrees, numbers in plain form,
// with a closing warning line when the tilt exceeds half a degree. A slope c2
// or c3 outside [-1, 1] shows a warning box titled "Plan3dCalculateTilt" and
// gives empty text; that is a notice, not a failure.
QString Plan3dCalculateTilt(const PlaneCoefficients& c);

}  // namespace zalto
