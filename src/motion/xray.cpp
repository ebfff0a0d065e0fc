/*
 * Reads an element line's energy from a binary line file and turns a wavelength into a
 * spectrometer position, optionally offset by peak calibration coefficients. XrayGetKevLambda
 * opens the configured file, and XrayGetKevLambdaFrom seeks to one 4-byte little-endian float per
 * element and line and converts it to keV and ångströms. XrayCalculatePositions scales such a
 * wavelength by motor units, crystal 2d, order checks and refraction into a position.
 * XrayCalculateActualPosition then subtracts a quadratic calibration offset when enabled. Bad
 * input warns and yields nullopt, or leaves the position unchanged.
 */
#include "motion/xray.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "base/numberforms.h"
#include "config/datafiles.h"
#include "config/elements.h"
#include "config/filenames.h"
#include "config/settingsreader.h"
#include "config/tables.h"

namespace zalto {

namespace {

// 188 bytes per record, room for 47 floats.
constexpr qint64 kRecordSize = 188;
// Angstrom keV: lambda = 12398.54 / E(eV).
constexpr double kHcEv = 12398.54;

// Element z's record is record z + 2, counting records from 1.
qint64 recordOffset(int z) { return qint64(z + 1) * kRecordSize; }

}  // namespace

std::optional<KevLambda> XrayGetKevLambda(const QString& element, const QString& line) {
  QFile file(fileNames().XLineFile);
  return XrayGetKevLambdaFrom(file, fileNames().XLineFile, element, line);
}

std::optional<KevLambda> XrayGetKevLambdaFrom(QIODevice& file, const QString& path,
                                              const QString& element, const QString& line) {
  const QString title = QStringLiteral("XrayGetKevLambda");
  const int z = elementNumberOf(element);
  if (z == 0) {
    (void)failWarning(QStringLiteral("Invalid element symbol"), title);
    return std::nullopt;
  }
  QString symbol = line.trimmed();
  // A blank line falls back to the element's default line from the tables.
  if (symbol.isEmpty()) symbol = tables().ElementDefaultXrays[z].trimmed();
  const int l = xrayLineIndex(symbol);
  if (l == 0) {
    (void)failWarning(QStringLiteral("Invalid xray symbol"), title);
    return std::nullopt;
  }

  if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
    (void)failError(file.errorString() + QStringLiteral(" (") + path + QStringLiteral(")"), title);
    return std::nullopt;
  }
  // A record past the end of a short file holds no line.
  float energy = 0.0f;
  // The line's float is slot l - 1 of the record: iron's second line is read at 5076 + 4 = 5080.
  const qint64 at = recordOffset(z) + qint64(l - 1) * 4;
  if (file.seek(at)) {
    const QByteArray bytes = file.read(4);
    if (bytes.size() == 4) {
      // The bits are read as little-endian and copied into the float, so the result does not
      // depend on the host's byte order.
      const quint32 bits = qFromLittleEndian<quint32>(bytes.constData());
      std::memcpy(&energy, &bits, sizeof energy);
    }
  }
  // The negated test also refuses NaN, negative values and the zero left by a failed seek or short
  // read.
  if (!(energy > 0.0f)) {
    (void)failWarning(QStringLiteral("No x-ray data found in ") + path + QStringLiteral(" for ") +
                          element + QStringLiteral(" ") + symbol,
                      title);
    return std::nullopt;
  }
  // 6400 eV gives 6.4 keV and 12398.54 / 6400 ≈ 1.937 Å.
  return KevLambda{energy / 1000.0f, static_cast<float>(kHcEv / energy)};
}

std::optional<float> XrayCalculatePositions(int mode, int motor, int order, float twoD, float k,
                                            float lambda) {
  const QString title = QStringLiteral("XrayCalculatePositions");
  const auto refuse = [&title](const QString& text) -> std::optional<float> {
    (void)failWarning(text, title);
    return std::nullopt;
  };
  // Only mode 0 is accepted.
  if (mode != 0) return refuse(QStringLiteral("Invalid mode") + signBlank(mode));
  if (motor == 0) return refuse(QStringLiteral("No spectrometer number specified"));
  // Valid motors run from 1 to MaxMotors.
  if (motor < 0 || motor > MaxMotors)
    return refuse(QStringLiteral("Invalid spectrometer number") + signBlank(motor));
  if (lambda == 0.0f) return refuse(QStringLiteral("Lambda position is zero"));
  if (order == 0) return refuse(QStringLiteral("Crystal order is zero"));
  if (twoD == 0.0f) return refuse(QStringLiteral("Crystal 2d is zero"));
  // 1 - K is a divisor: a refraction constant of 1 or more has no position.
  if (k >= 1.0f)
    return refuse(QStringLiteral("Crystal refraction constant K") + signBlank(k) +
                  QStringLiteral(" is 1 or more, so no position can be calculated"));
  const float u = tables().MotMicronsPerUnit[motor];
  if (u == 0.0f)
    return refuse(QStringLiteral("Microns per unit of motor") + signBlank(motor) +
                  QStringLiteral(" is zero, so no position can be calculated"));
  // Every position is scaled by the 2d of the third crystal record; a short
  // or blank-named table has none to scale by.
  const float reference2d = tables().Crystal2ds[ReferenceCrystal];
  // The negated test also refuses NaN.
  if (!(reference2d > 1.0f))
    return refuse(QStringLiteral("The reference crystal (record") + signBlank(ReferenceCrystal) +
                  QStringLiteral(") of ") + fileNames().CrystalsFile +
                  QStringLiteral(" has no 2d spacing, so no position can be calculated"));
  // With lambda 2, 1 micron per unit, reference 2d 10, crystal 2d 20 and K 0, the position is 2 /
  // 1 × 10 / 20 = 1.
  return lambda / u * reference2d / (twoD * (1.0f - k));
}

float XrayCalculateActualPosition(int lineIndex, int motor, const QString& crystal,
                                  float position) {
  const Settings& s = settings();
  // Each guard below returns the position unchanged, so no offset is the default.
  if (!s.UseMultiplePeakCalibrationOffset) return position;
  if (motor < 1 || motor > s.NumberOfTunableSpecs || motor > MaxMotors) return position;
  // Only ka, kb and la have calibration files; lb, ma and mb are never
  // offset, whatever their slots hold.
  if (lineIndex < 0 || lineIndex > 2) return position;
  // Fixed spectrometers take the first scaler slots: with 2 fixed, motor 1 uses scaler 3.
  const int scaler = s.NumberOfFixedSpecs + motor;
  if (scaler < 1 || scaler > MaxScalers) return position;
  const Tables& t = tables();
  const QStringList& names = t.ScalCrystalNames[scaler];
  // Only entries present in every one of the three limits are searched.
  const int count =
      std::min<int>({int(t.ScalNumberOfCrystals[scaler]), int(names.size()), MaxCrystalsPerScaler});
  const QString wanted = crystal.trimmed();
  for (int c = 1; c <= count; ++c) {
    // Names match trimmed and case-insensitively, and the first match decides; c counts crystals
    // from 1.
    if (names[c - 1].trimmed().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    const auto& a = peakCalibration().coefficients[motor][c][lineIndex];
    // All-zero coefficients mean the crystal has no calibration for this line.
    if (a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f) return position;
    // With coefficients 0.1, 0.01, 0 and position 100, the offset is 0.1 + 1 = 1.1, giving 98.9.
    return position - (a[0] + a[1] * position + a[2] * position * position);
  }
  return position;
}

}  // namespace zalto
