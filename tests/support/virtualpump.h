#pragma once
// Virtual time for tests: waits advance the clock instead of sleeping, and
// callbacks scheduled at virtual instants stand in for events and timers.

#include <functional>
#include <map>

#include "base/eventpump.h"

namespace zalto::test {

class VirtualPump final : public EventPump {
 public:
  VirtualPump();
  TimePoint now() const override { return m_now; }
  void processEvents() override;
  void waitForEvents(TimePoint deadline) override;

  // Runs callback when virtual time reaches at (during a wait or a pump).
  void scheduleAt(TimePoint at, std::function<void()> callback);
  void scheduleAfter(Duration after, std::function<void()> callback) {
    scheduleAt(m_now + after, std::move(callback));
  }
  void advance(Duration by);

  int processEventsCalls = 0;
  int waitCalls = 0;

 private:
  void runDue();
  TimePoint m_now;
  std::multimap<TimePoint, std::function<void()>> m_scheduled;
};

}  // namespace zalto::test
