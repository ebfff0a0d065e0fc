// Opening and closing the interface, the default state, the beam and the
// process-flags file shared with the suite.

#include "app/failure.h"
#include "app/misc.h"
#include "app/seams.h"
#include "config/settings.h"
#include "instrument/frame.h"
#include "instrument/instrumentstate.h"
#include "instrument/realtime.h"
#include "motion/runflags.h"

namespace zalto {

using layer::Op;

bool RealTimeFaraday(int mode) {
  layer::pace(Op::Faraday);
  layer::debug(mode == 1 ? QStringLiteral("Inserting faraday or blanking beam")
                         : QStringLiteral("Removing faraday or unblanking beam"));
  const DriverResult r =
      layer::callDriver(Op::Faraday, [mode](InstrumentDriver& d) { return d.Faraday(mode); });
  if (r == DriverResult::Failed) return false;
  // The beam state is recorded as soon as the cup has moved, before the
  // settling wait: a cancelled wait must not leave it stale.
  runFlags().BeamOn = mode != 1;
  const float wait = mode == 1 ? settings().FaradayWaitInTime : settings().FaradayWaitOutTime;
  if (!MiscDelay(wait, thePump().now())) return false;
  return true;
}

}  // namespace zalto
