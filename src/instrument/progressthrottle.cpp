/*
 * show stamps the time of the last display, due measures pump time since that stamp against
 * kPeriod, and cancelled consumes CancelFlag.
 */
#include "instrument/progressthrottle.h"

#include "base/runflags.h"
#include "base/seams.h"
#include "instrument/realtime.h"

namespace zalto {

ProgressThrottle::ProgressThrottle() { runFlags().CancelFlag = false; }

bool ProgressThrottle::due(Duration ahead) const {
  // Text shown 60 ms ago with ahead of 50 ms gives 110 ≥ 100, so it is due.
  return !m_shown || thePump().now() - m_last + ahead >= kPeriod;
}

void ProgressThrottle::show(const QString& text) {
  statusShow(text);
  thePump().processEvents();
  m_last = thePump().now();
  m_shown = true;
}

bool ProgressThrottle::cancelled() {
  if (!runFlags().CancelFlag) return false;
  runFlags().CancelFlag = false;
  return true;
}

}  // namespace zalto
