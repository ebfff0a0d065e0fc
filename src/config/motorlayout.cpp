/*
 * Derives the motor layout from the current settings, keeping the tunable count non-negative and
 * the stage count within 0 to MaxStageAxes.
 */
#include "config/motorlayout.h"

#include <algorithm>

#include "config/settingsreader.h"

namespace zalto {

MotorLayout MotorLayout::current() {
  const Settings& s = settings();
  return MotorLayout{std::max<int>(s.NumberOfTunableSpecs, 0),
                     std::clamp<int>(s.NumberOfStageMotors, 0, MaxStageAxes)};
}

int MotorLayout::motorCount() const { return std::clamp(Tunable + Stage, 0, MaxMotors); }

std::optional<Axis> MotorLayout::axisOf(int motor) const {
  if (!isStageMotor(motor)) return std::nullopt;
  // With 3 tunable motors and a stage of two or more axes, motor 5 gives Axis 2, Y.
  return static_cast<Axis>(motor - Tunable);
}

}  // namespace zalto
