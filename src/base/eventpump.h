#pragma once
// The clock and event pump seam. Engines read the time and wait only through
// this interface, so tests run in virtual time and never sleep.

#include <chrono>
#include <cstdint>

namespace zalto {

// A point on the monotonic clock. Never a time of day: a wait across midnight
// works because nothing here wraps.
using MonoClock = std::chrono::steady_clock;
using TimePoint = MonoClock::time_point;
using Duration = MonoClock::duration;

// Whole milliseconds of a seconds setting, fraction of a millisecond dropped.
// Settings are single precision, so the product is formed in float: 0.7f
// seconds is 700 ms, not the 699 a double product would truncate to.
int secondsToWholeMilliseconds(float seconds);

Duration secondsToDuration(double seconds);

class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual TimePoint now() const = 0;
  // Handles the window events that are pending, without waiting.
  virtual void processEvents() = 0;
  // Blocks until at least one event has been handled or the deadline passed,
  // whichever comes first. Never spins.
  virtual void waitForEvents(TimePoint deadline) = 0;
};

}  // namespace zalto
