#pragma once
// A timer tick that processes events (a box, a wait) can be reached again by
// its own timer; the guard makes the inner tick return at once.

namespace zalto {

class TickGuard {
 public:
  explicit TickGuard(bool& inTick) : m_inTick(inTick), m_entered(!inTick) {
    if (m_entered) m_inTick = true;
  }
  ~TickGuard() {
    if (m_entered) m_inTick = false;
  }
  TickGuard(const TickGuard&) = delete;
  TickGuard& operator=(const TickGuard&) = delete;
  // False when the tick is already running.
  explicit operator bool() const { return m_entered; }

 private:
  bool& m_inTick;
  bool m_entered;
};

}  // namespace zalto
