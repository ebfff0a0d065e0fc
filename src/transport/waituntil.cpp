#include "transport/waituntil.h"

#include <chrono>

#include "base/runflags.h"
#include "base/seams.h"
#include "transport/link.h"

namespace zalto {

const char* waitEndText(WaitEnd end) {
  switch (end) {
    case WaitEnd::Satisfied:
      return "satisfied";
    case WaitEnd::TimedOut:
      return "timed out";
    case WaitEnd::Cancelled:
      return "cancelled";
    case WaitEnd::LinkDown:
      return "link down";
  }
  return "";
}

std::optional<TimePoint> deadlineAfter(double seconds) {
  if (seconds <= 0.0) return std::nullopt;
  return thePump().now() + secondsToDuration(seconds);
}

WaitEnd waitUntil(const std::function<bool()>& done, std::optional<TimePoint> deadline,
                  const Link* watched) {
  EventPump& pump = thePump();
  // Without a deadline the pump still needs one to sleep towards; an hour is
  // as good as for ever, since every event wakes it anyway.
  constexpr auto unboundedStep = std::chrono::hours(1);
  for (;;) {
    if (done()) return WaitEnd::Satisfied;
    if (watched && watched->faulted()) return WaitEnd::LinkDown;
    if (runFlags().CancelFlag) return WaitEnd::Cancelled;
    const TimePoint now = pump.now();
    if (deadline && now >= *deadline) return WaitEnd::TimedOut;
    pump.waitForEvents(deadline ? *deadline : now + unboundedStep);
  }
}

}  // namespace zalto
