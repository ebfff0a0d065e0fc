#pragma once
// Process-wide state of the instrument interface layer.

#include <array>

#include "config/tables.h"

namespace zalto {

struct InstrumentState {
  bool InterfaceEnabled = false;
  bool InterfaceBusy = false;
  // Per motor, index = motor number.
  std::array<float, MaxMotors + 1> MotorPosition{};
  std::array<bool, MaxMotors + 1> MotorDone{};
  std::array<bool, MaxMotors + 1> SoftwareLimitBypass{};
  std::array<bool, MaxMotors + 1> HardwareLimitBypass{};
};

InstrumentState& instrumentState();
void resetInstrumentState();

}  // namespace zalto
