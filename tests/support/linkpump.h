#pragma once
// Virtual time for tests over real links (pseudo-terminals, loopback
// sockets): the pump delivers the real descriptor events as they come, and
// moves its virtual clock only when no event arrived within a short real
// interval. A 1000-second time-out then costs milliseconds, and a reply that
// arrives costs no virtual time at all. Callbacks scheduled at virtual
// instants stand in for timers, as with VirtualPump.

#include <QObject>
#include <functional>
#include <map>

#include "base/eventpump.h"

namespace zalto::test {

class LinkPump final : public QObject, public EventPump {
 public:
  // quietMs: the real interval without events after which the clock moves.
  explicit LinkPump(int quietMs = 10);
  ~LinkPump() override;

  TimePoint now() const override { return m_now; }
  void processEvents() override;
  void waitForEvents(TimePoint deadline) override;

  void scheduleAt(TimePoint at, std::function<void()> callback);
  void scheduleAfter(Duration after, std::function<void()> callback) {
    scheduleAt(m_now + after, std::move(callback));
  }
  // The scheduler a Peer takes, on this pump's clock.
  std::function<void(Duration, std::function<void()>)> scheduler() {
    return [this](Duration after, std::function<void()> callback) {
      scheduleAfter(after, std::move(callback));
    };
  }

  // Real events seen (descriptor activity and queued calls).
  int realEvents = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool runDue();
  int m_quietMs;
  TimePoint m_now;
  std::multimap<TimePoint, std::function<void()>> m_scheduled;
};

}  // namespace zalto::test
