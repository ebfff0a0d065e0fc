#include "base/rounding.h"

#include <cmath>

namespace zalto {

double roundHalfEven(double value) {
  const double away = std::round(value);
  // A half exactly: the even one of the two neighbours, whatever the
  // floating-point rounding mode.
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return away;
}

float roundHalfUp(float value) {
  return static_cast<float>(std::floor(static_cast<double>(value) + 0.5));
}

double roundHalfAway(double value) { return std::round(value); }

}  // namespace zalto
