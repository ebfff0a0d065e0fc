/*
 * Computes the affine map that carries three stored fiducial marks onto the same marks found
 * again, and applies it to single points. The linear part sends the old triangle's two edges and
 * their cross product onto the new ones, and the translation makes the centroids coincide. The
 * marks, both matrices and a scale, rotation and shear summary go to the log. M is kept
 * transposed, M[i][k] being coordinate k of the image of axis i.
 */
#include "transform/trans3d.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "base/failure.h"
#include "base/log.h"
#include "base/numberforms.h"
#include "base/settingvalues.h"

namespace zalto {

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<std::array<double, 3>, 3>;

Vec difference(const std::array<float, 4>& to, const std::array<float, 4>& from) {
  return {double(to[0]) - double(from[0]), double(to[1]) - double(from[1]),
          double(to[2]) - double(from[2])};
}

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One mark's line: its number with the sign blank, then X, Y (Z with three
// or more stage motors, W with four) in the automatic format.
QString markLine(int number, const std::array<float, 4>& p) {
  // At least X and Y, and at most the four coordinates a mark holds, whatever the setting says.
  const int axes = std::clamp<int>(settings().NumberOfStageMotors, 2, 4);
  QString line = signBlank(number);
  for (int a = 0; a < axes; ++a) line += QLatin1Char(' ') + MiscAutoFormat(p[a]);
  return line;
}

void logMarks(const QString& heading, const FiducialPoints& points) {
  IOWriteLog(heading);
  for (int i = 0; i < 3; ++i) IOWriteLog(markLine(i + 1, points[i]));
}

QString element(double value) {
  return formatText(formatPicture(value, u"#.00e+00"), u"@@@@@@@@@");
}

// What the in-plane part of the map does, in words an operator can check a
// mark against: scale, rotation and shear of the stage X-Y plane.
QString shapeText(const Trans3dTransform& t) {
  // The usual matrix A is the transpose of the stored M.
  const double a00 = t.M[0][0], a10 = t.M[0][1], a01 = t.M[1][0], a11 = t.M[1][1];
  // Read on the usual matrix, scale is the square root of the X-Y area factor. For a pure rotation
  // by theta, a00 = a11 = cos and a10 = -a01 = sin give atan2(2 sin, 2 cos) = theta, and shear,
  // the cosine between the images of the X and Y axes, is 0.
  const double scale = std::sqrt(std::fabs(a00 * a11 - a01 * a10));
  const double rotation = std::atan2(a10 - a01, a00 + a11) * 180.0 / 3.14159265358979323846;
  const double sx = std::hypot(a00, a10);
  const double sy = std::hypot(a01, a11);
  const double shear = (sx > 0.0 && sy > 0.0) ? (a00 * a01 + a10 * a11) / (sx * sy) : 0.0;
  return QStringLiteral("Fiducial transformation: scale %1, rotation %2 degrees, shear %3")
      .arg(QString::number(scale, 'f', 4), QString::number(rotation, 'f', 2),
           QString::number(shear, 'f', 4));
}

}  // namespace

Trans3dTransform trans3dIdentity() {
  Trans3dTransform t;
  for (int i = 0; i < 3; ++i) t.M[i][i] = 1.0;
  return t;
}

std::array<double, 3> Trans3dCrossProduct(const std::array<double, 3>& a,
                                          const std::array<double, 3>& b) {
  return {a[1] * b[2] - b[1] * a[2], b[0] * a[2] - a[0] * b[2], a[0] * b[1] - b[0] * a[1]};
}

std::array<double, 3> Trans3dMultiplyMatrix(const std::array<std::array<double, 3>, 3>& m,
                                            const std::array<double, 3>& v) {
  Vec r{};
  for (int j = 0; j < 3; ++j) r[j] = m[0][j] * v[0] + m[1][j] * v[1] + m[2][j] * v[2];
  return r;
}

QString trans3dMatrixText(const Trans3dTransform& t) {
  QString rows;
  for (int i = 0; i < 3; ++i) {
    rows += element(t.M[i][0]) + QLatin1Char(' ') + element(t.M[i][1]) + QLatin1Char(' ') +
            element(t.M[i][2]) + QStringLiteral("\r\n");
  }
  return rows;
}

std::optional<Trans3dTransform> Trans3dCalculateMatrixVector(const FiducialPoints& oldPoints,
                                                             const FiducialPoints& newPoints) {
  const QString title = QStringLiteral("Trans3dCalculateMatrixVector");
  logMarks(QStringLiteral("Old Fiducial Coordinates:"), oldPoints);
  logMarks(QStringLiteral("New Fiducial Coordinates:"), newPoints);

  const Vec a = difference(oldPoints[1], oldPoints[0]);
  const Vec b = difference(oldPoints[2], oldPoints[1]);
  const Vec c = Trans3dCrossProduct(a, b);
  const Vec a2 = difference(newPoints[1], newPoints[0]);
  const Vec b2 = difference(newPoints[2], newPoints[1]);
  const Vec c2 = Trans3dCrossProduct(a2, b2);

  // |a x b|^2 = |a|^2 |b|^2 sin^2: marks nearly in line give a tiny value
  // against the edges, and a map that would blow every error up.
  const double s = dot(c, c);
  // Coincident marks zero an edge and the right side with it, so only the s == 0 test catches
  // them. The relative test refuses edges whose angle has a sine below 1e-6.
  if (s == 0.0 || s < 1e-12 * dot(a, a) * dot(b, b)) {
    (void)failWarning(
        QStringLiteral("Fiducial points are in line. Cannot calculate matrix transformation."),
        title);
    return std::nullopt;
  }

  // These are the rows of the inverse of the matrix with columns a, b, c, each scaled by its
  // determinant a . (b x c) = c . c = s. M is that inverse transposed times the new edges, so a
  // maps to a2, b to b2 and c to c2.
  const std::array<Vec, 3> u{Trans3dCrossProduct(b, c), Trans3dCrossProduct(c, a), c};
  const std::array<Vec, 3> v{a2, b2, c2};
  Trans3dTransform t;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      t.M[i][k] = (u[0][i] * v[0][k] + u[1][i] * v[1][k] + u[2][i] * v[2][k]) / s;
    }
  }
  // T is the new centroid less the image of the old one. Marks (0,0,0), (1,0,0), (1,1,0) moved 10
  // in X give M the identity and T[0] = (32 - 2) / 3 = 10.
  for (int k = 0; k < 3; ++k) {
    double oldSum = 0.0;
    for (int i = 0; i < 3; ++i) {
      oldSum +=
          t.M[i][k] * (double(oldPoints[0][i]) + double(oldPoints[1][i]) + double(oldPoints[2][i]));
    }
    const double newSum =
        double(newPoints[0][k]) + double(newPoints[1][k]) + double(newPoints[2][k]);
    t.T[k] = (newSum - oldSum) * 0.3333333333333333;
  }

  IOWriteLog(QStringLiteral("Fiducial Rotation Matrix:"));
  IOWriteLog(trans3dMatrixText(t));
  IOWriteLog(QStringLiteral("Fiducial Translation Matrix:"));
  IOWriteLog(element(t.T[0]) + QLatin1Char(' ') + element(t.T[1]) + QLatin1Char(' ') +
             element(t.T[2]) + QStringLiteral("\r\n"));
  IOWriteLog(shapeText(t));
  return t;
}

bool Trans3dTransformPositionVector(const Trans3dTransform& t, float& x, float& y, float& z) {
  const Vec r = Trans3dMultiplyMatrix(t.M, {double(x), double(y), double(z)});
  std::array<float, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const double v = r[k] + t.T[k];
    // Every coordinate is checked before any is written back, so a false return leaves x, y and z
    // unchanged.
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return false;
    out[k] = static_cast<float>(v);
  }
  x = out[0];
  y = out[1];
  z = out[2];
  return true;
}

}  // namespace zalto
