#pragma once
// The three-point stage transformation: the affine map that carries three
// stored fiducial marks onto the same marks found again, and its application
// to stored points.
//
// Storage convention: M(i, k) is the k-th coordinate of the image of axis i
// (the transpose of the usual matrix), so a point x becomes
//   x'(k) = M(1, k) x(1) + M(2, k) x(2) + M(3, k) x(3) + T(k),  k = 1..3,
// summed in that order, in double, and stored as float. W is never changed.
// Indices in the code are 0-based: M[i][k] with i, k in 0..2.

#include <QString>
#include <array>
#include <optional>

namespace zalto {

// Three marks, each X, Y, Z, W.
using FiducialPoints = std::array<std::array<float, 4>, 3>;

struct Trans3dTransform {
  std::array<std::array<double, 3>, 3> M{};  // M[i][k]
  std::array<double, 3> T{};
};

// The identity transformation.
Trans3dTransform trans3dIdentity();

// Computes the transformation from the old marks to the new ones and writes
// the log block (old and new coordinates, rotation and translation matrices,
// and the scale, rotation and shear it implies). Refuses marks in line
// ("Fiducial points are in line. Cannot calculate matrix transformation.",
// title "Trans3dCalculateMatrixVector").
[[nodiscard]] std::optional<Trans3dTransform> Trans3dCalculateMatrixVector(
    const FiducialPoints& oldPoints, const FiducialPoints& newPoints);

// X, Y, Z of one point in place; W untouched. False (nothing changed) when a
// result does not fit a float.
[[nodiscard]] bool Trans3dTransformPositionVector(const Trans3dTransform& t, float& x, float& y,
                                                  float& z);

// r(j) = sum over i of M(i, j) v(i).
std::array<double, 3> Trans3dMultiplyMatrix(const std::array<std::array<double, 3>, 3>& m,
                                            const std::array<double, 3>& v);
std::array<double, 3> Trans3dCrossProduct(const std::array<double, 3>& a,
                                          const std::array<double, 3>& b);

// The log text of the two matrices ("Fiducial Rotation Matrix:" ...).
QString trans3dMatrixText(const Trans3dTransform& t);

}  // namespace zalto
