/*
 * Counts real socket and queued-call events through an application-wide filter, and runs scheduled
 * callbacks once the virtual clock reaches their time. In waitForEvents, any due callback or real
 * event ends the wait first; only a quiet real interval moves the clock, to the earlier of the
 * deadline and the first scheduled instant.
 */
#include "linkpump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace zalto::test {

// Far from zero, so "start minus something" never underflows.
LinkPump::LinkPump(int quietMs)
    : m_quietMs(quietMs), m_now(TimePoint{} + std::chrono::hours(1000)) {
  // The filter is installed on the application object, so it sees events for every object; the
  // destructor removes it.
  QCoreApplication::instance()->installEventFilter(this);
}

LinkPump::~LinkPump() { QCoreApplication::instance()->removeEventFilter(this); }

bool LinkPump::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::SockAct:
    case QEvent::SockClose:
    case QEvent::MetaCall:
      ++realEvents;
      break;
    default:
      break;
  }
  // Events are only counted, never swallowed.
  return QObject::eventFilter(watched, event);
}

bool LinkPump::runDue() {
  bool ran = false;
  // The multimap orders entries by time. Each callback is moved out and erased before it runs, so
  // it may schedule new entries, and one already due is run by this same loop.
  while (!m_scheduled.empty() && m_scheduled.begin()->first <= m_now) {
    auto callback = std::move(m_scheduled.begin()->second);
    m_scheduled.erase(m_scheduled.begin());
    callback();
    ran = true;
  }
  return ran;
}

void LinkPump::processEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  runDue();
}

void LinkPump::waitForEvents(TimePoint deadline) {
  // Due callbacks count as progress, so the clock stays where it is.
  if (runDue()) return;
  const int before = realEvents;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (realEvents != before || deadline <= m_now) return;
  // Sleep in the event loop for the quiet interval; any real event ends the
  // wait without moving the clock.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(m_quietMs);
  while (realEvents == before && wake.isActive())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (realEvents != before) return;
  // The clock jumps forward and never back. With now at 100 s, deadline 1100 s and a callback at
  // 105 s, the clock moves to 105 s and that callback runs.
  TimePoint target = deadline;
  if (!m_scheduled.empty() && m_scheduled.begin()->first < target)
    target = m_scheduled.begin()->first;
  if (target > m_now) m_now = target;
  runDue();
}

void LinkPump::scheduleAt(TimePoint at, std::function<void()> callback) {
  m_scheduled.emplace(at, std::move(callback));
}

}  // namespace zalto::test
