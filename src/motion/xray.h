#pragma once
// From an element and X-ray line to a spectrometer position: the line's
// energy and wavelength from XLINE.DAT, the on-peak position for a crystal,
// and the optional per-line peak-calibration offset.

#include <QIODevice>
#include <QString>
#include <optional>

namespace zalto {

struct KevLambda {
  float keV = 0.0f;
  float lambda = 0.0f;  // angstroms
};

// The energy (keV) and wavelength (angstroms) of an element's line; an empty
// line is the element's default line. One record of XLINE.DAT is read per
// call. Unknown element or line, or a line without data: a warning, nullopt.
[[nodiscard]] std::optional<KevLambda> XrayGetKevLambda(const QString& element,
                                                        const QString& line);
// The same over XLINE.DAT's records in file, opened here for reading when it
// is not open yet; messages name path.
[[nodiscard]] std::optional<KevLambda> XrayGetKevLambdaFrom(QIODevice& file, const QString& path,
                                                            const QString& element,
                                                            const QString& line);

// The on-peak position of spectrometer motor for a crystal of the given 2d
// and refraction constant K at wavelength lambda (mode 0; order 1 as the move
// window uses it). A zero motor, lambda, order or 2d, a K of 1 or more and a
// motor without a wavelength conversion are refused with a warning.
[[nodiscard]] std::optional<float> XrayCalculatePositions(int mode, int motor, int order,
                                                          float twoD, float k, float lambda);

// The calibrated position: when multiple peak-calibration offsets are in use,
// motor is a tunable spectrometer and crystal is in its list, the quadratic
// offset of (motor, crystal, lineIndex) is taken off; otherwise the position
// as given. lineIndex counts from 0 (ka).
float XrayCalculateActualPosition(int lineIndex, int motor, const QString& crystal, float position);

}  // namespace zalto
