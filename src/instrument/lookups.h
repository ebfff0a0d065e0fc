#pragma once
// The instrument questions every layer above asks of the configured motors
// and scalers: is a position inside a motor's limits, and where a crystal,
// slit or detector mode stands in a scaler's lists.

#include <QString>
#include <optional>

namespace zalto {

// Bounds rule: true when the motor's software-limit bypass is set, when motor
// is 0, or low <= position <= high. An invalid motor number warns
// "Invalid motor number" and answers false.
[[nodiscard]] bool MiscMotorInBounds(int motor, float position);

// Index of name in the scaler's lists, after trimming and without regard to
// case; the last occurrence wins; 0 when absent. nullopt (after the warning
// "Invalid scaler number") for a scaler outside 1 to F+T.
std::optional<int> MiscGetCrystalIndex(int scaler, const QString& name);
std::optional<int> MiscGetSlitSizeIndex(int scaler, const QString& name);
std::optional<int> MiscGetSlitPositionIndex(int scaler, const QString& name);
std::optional<int> MiscGetDetectorModeIndex(int scaler, const QString& name);

}  // namespace zalto
