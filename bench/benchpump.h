#pragma once
// Virtual time for benchmarks: a wait jumps the clock to its deadline and
// nothing is ever pending, so a benchmark measures work, never sleeps.

#include <algorithm>

#include "base/eventpump.h"

namespace zalto::bench {

class JumpingPump final : public EventPump {
 public:
  TimePoint now() const override { return m_now; }
  void processEvents() override {}
  void waitForEvents(TimePoint deadline) override { m_now = std::max(m_now, deadline); }
  void advance(Duration by) { m_now += by; }

 private:
  TimePoint m_now{};
};

}  // namespace zalto::bench
