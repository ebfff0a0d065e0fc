#pragma once
// Simple statistics of a set of values, and the polynomial least-squares fit
// of the calibration curves.
//
// The fit solves the normal equations of y = a1 + a2 x + ... + a(m) x^(m-1)
// in double by Gaussian elimination with complete pivoting and stores the
// coefficients as float. Routines that can refuse show a warning box titled
// with their own name and return an empty result (app/failure.h).

#include <Eigen/Dense>
#include <optional>
#include <span>
#include <vector>

namespace zalto {

struct SimpleStatistics {
  float mean = 0.0f;
  float sd = 0.0f;             // divides by n - 1; 0 for fewer than 2 values
  float countingSd = 0.0f;     // sqrt(|mean|), the deviation of a count
  float standardError = 0.0f;  // sd / sqrt(n)
  float relativeSd = 0.0f;     // sd / mean; 0 when the mean is 0
  // The running minimum and maximum start from 1e10 and -1e10.
  float min = 0.0f;
  float max = 0.0f;
};

// All zero for no values.
SimpleStatistics MathSimpleAverage(std::span<const float> values);

// The highest polynomial order LeastSquares accepts.
inline constexpr int kMaxFitOrder = 9;

// Fits a polynomial of the given order (0 to 9) through the points; the count
// is the size of x (y holds at least as many). The order is lowered to n - 1
// when there are too few points; the result always holds order + 1
// coefficients of the requested order, those above the lowered order being 0.
// One point gives (y1, 0, 0, ...). Refuses no points ("No data points to
// fit"), an order out of range ("Polynomial fit order is out of range"), and
// what LeastGauss refuses.
[[nodiscard]] std::optional<std::vector<float>> LeastSquares(int order, std::span<const float> x,
                                                             std::span<const float> y);

// Fits `terms` coefficients (1 to 10) through at least one point by the normal
// equations sum of x^(r+c) a_c = sum of y x^r (r, c from 0).
[[nodiscard]] std::optional<std::vector<float>> LeastMathFit(int terms, std::span<const float> x,
                                                             std::span<const float> y);

// Solves the square system m s = rhs by Gaussian elimination with complete
// pivoting. A pivot below 1e-100 in magnitude is refused ("Singular matrix").
[[nodiscard]] std::optional<Eigen::VectorXd> LeastGauss(const Eigen::MatrixXd& m,
                                                        const Eigen::VectorXd& rhs);

}  // namespace zalto
