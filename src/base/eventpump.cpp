/*
 * Converts seconds settings into whole milliseconds and into the monotonic clock's duration.
 */
#include "base/eventpump.h"

#include <cmath>

namespace zalto {

int secondsToWholeMilliseconds(float seconds) {
  const float ms = seconds * 1000.0f;
  return static_cast<int>(std::trunc(ms));
}

Duration secondsToDuration(double seconds) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace zalto
