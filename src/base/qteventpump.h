#pragma once
// The event pump of the running program: Qt's event loop and steady clock.

#include "base/eventpump.h"

namespace zalto {

class QtEventPump final : public EventPump {
 public:
  TimePoint now() const override;
  void processEvents() override;
  // Runs the event loop until it has handled events or the deadline passed.
  // A single-shot timer at the deadline wakes it; timers keep firing meanwhile.
  void waitForEvents(TimePoint deadline) override;
};

}  // namespace zalto
