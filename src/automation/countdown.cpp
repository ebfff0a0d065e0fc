#include "automation/countdown.h"

#include <cmath>

#include "base/numberforms.h"
#include "base/rounding.h"

namespace zalto {

namespace {

constexpr int kTickHundredths = Countdown::TickMilliseconds / 10;
// AutomateConfirmDelay is at most 100 s; anything larger is held here so the
// hundredths stay well inside an int.
constexpr float kLongestSeconds = 1.0e6f;

}  // namespace

Countdown::Countdown(float seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0f) return;
  const float held = std::fmin(seconds, kLongestSeconds);
  m_hundredths = static_cast<int>(roundHalfAway(double(held) * 100.0));
}

Countdown::Tick Countdown::tick() {
  if (m_paused) return Tick::Continue;
  m_hundredths -= kTickHundredths;
  return m_hundredths <= 0 ? Tick::Close : Tick::Continue;
}

QString Countdown::text() const {
  return formatText(formatPicture(double(m_hundredths) / 100.0, u"#####.00"), u"@@@@@@@@");
}

}  // namespace zalto
