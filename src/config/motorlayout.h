#pragma once
// Where the motors stand: the tunable spectrometers take motors 1 to T, the
// stage axes follow as X = T + 1, Y = T + 2, Z = T + 3 and the rotation
// W = T + 4, as many of them as the stage has (two to four). Every question of
// the form "which motor is stage X" or "is motor m on the stage" is answered
// here, from the current settings.

#include <optional>

#include "config/tables.h"

namespace zalto {

// The stage axes, numbered as the system numbers them.
enum class Axis : int { X = 1, Y = 2, Z = 3, W = 4 };

inline constexpr int MaxStageAxes = 4;

struct MotorLayout {
  int Tunable = 0;  // tunable spectrometers, motors 1 to Tunable
  int Stage = 0;    // stage axes present, 0 to 4

  // The layout the settings describe now (counts clamped to what exists).
  static MotorLayout current();

  // Motors in use: tunable plus stage, never beyond the motor tables.
  [[nodiscard]] int motorCount() const;
  // The motor number of a stage axis (whether or not the stage has it).
  [[nodiscard]] int stageMotor(Axis axis) const { return Tunable + static_cast<int>(axis); }
  // The motor of the k-th stage axis counted from 0 (X = 0 ... W = 3).
  [[nodiscard]] int stageMotorAt(int index) const { return Tunable + 1 + index; }
  [[nodiscard]] bool hasAxis(Axis axis) const { return static_cast<int>(axis) <= Stage; }
  [[nodiscard]] bool isTunableMotor(int motor) const { return motor >= 1 && motor <= Tunable; }
  [[nodiscard]] bool isStageMotor(int motor) const {
    return motor > Tunable && motor <= Tunable + Stage && motor <= MaxMotors;
  }
  // The stage axis a motor drives, if it drives one.
  [[nodiscard]] std::optional<Axis> axisOf(int motor) const;
  // The rotation motor, or 0 when the stage has no W (or it would fall
  // beyond the motor tables).
  [[nodiscard]] int rotationMotor() const {
    return hasAxis(Axis::W) && stageMotor(Axis::W) <= MaxMotors ? stageMotor(Axis::W) : 0;
  }
  [[nodiscard]] bool isRotationMotor(int motor) const {
    return motor >= 1 && motor == rotationMotor();
  }
};

}  // namespace zalto
