#include "base/qteventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace zalto {

TimePoint QtEventPump::now() const { return MonoClock::now(); }

void QtEventPump::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::waitForEvents(TimePoint deadline) {
  const auto remaining = deadline - now();
  if (remaining <= Duration::zero()) {
    processEvents();
    return;
  }
  // Round up so the wake-up lands at or after the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
  // WaitForMoreEvents sleeps in the platform's event wait until something
  // arrives: the wake timer at the latest.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace zalto
