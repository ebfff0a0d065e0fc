/*
 * All three entry points end in runDue, which fires every callback due at or before now, earliest
 * first.
 */
#include "virtualpump.h"

namespace zalto::test {

// Far from zero, so "start minus something" never underflows.
VirtualPump::VirtualPump() : m_now(TimePoint{} + std::chrono::hours(1000)) {}

void VirtualPump::runDue() {
  while (!m_scheduled.empty() && m_scheduled.begin()->first <= m_now) {
    // Taken out and erased before it runs, so a callback may schedule others, and any of them
    // already due run in this same loop.
    auto cb = std::move(m_scheduled.begin()->second);
    m_scheduled.erase(m_scheduled.begin());
    cb();
  }
}

void VirtualPump::processEvents() {
  ++processEventsCalls;
  runDue();
}

void VirtualPump::waitForEvents(TimePoint deadline) {
  ++waitCalls;
  TimePoint target = deadline;
  if (!m_scheduled.empty() && m_scheduled.begin()->first < target)
    target = m_scheduled.begin()->first;
  // The clock never moves backwards: a deadline already past leaves it as it is.
  if (target > m_now) m_now = target;
  runDue();
}

void VirtualPump::scheduleAt(TimePoint at, std::function<void()> callback) {
  m_scheduled.emplace(at, std::move(callback));
}

void VirtualPump::advance(Duration by) {
  m_now += by;
  runDue();
}

}  // namespace zalto::test
