#pragma once
// The one wait of every driver that talks over a link. It sleeps in the event
// pump (events, the link's bytes and the window's Escape are processed
// meanwhile) until the predicate holds, the deadline passes, CancelFlag is
// raised or the watched link reports a fault, and says which of these ended
// it. It never spins and never reads the wall clock.

#include <functional>
#include <optional>

#include "base/eventpump.h"

namespace zalto {

class Link;

enum class WaitEnd {
  Satisfied,  // the predicate holds
  TimedOut,   // the deadline passed first
  Cancelled,  // CancelFlag was raised
  LinkDown,   // the watched link went down or reported an error
};

// "satisfied", "timed out", "cancelled", "link down".
const char* waitEndText(WaitEnd end);

// deadline: none waits without a bound (until Cancel or the link's fault).
// The predicate is asked first, so a reply already buffered ends the wait at
// once even when the deadline has passed or the link has just gone down.
WaitEnd waitUntil(const std::function<bool()>& done, std::optional<TimePoint> deadline,
                  const Link* watched = nullptr);

// A deadline seconds from now on the pump's clock; none for 0 or less.
std::optional<TimePoint> deadlineAfter(double seconds);

}  // namespace zalto
